#include "engine/render/vrenderer.h"

#include <utility>

#include "compat/win32/win32_time.h"
#include "engine/base/vinputobj.h"
#include "engine/world/vworld_services.h"

namespace VGE {

VRenderer::VRenderer( bool mainContext ) : mainContext( mainContext ) {
}

VRenderer::~VRenderer() {
	contexts.Clear();
}

VString VRenderer::GetName() {
	return VString( "none" );
}

// The reference is the caller's to drop: the material class is not whole in this folder.
uint64_t VRenderer::GetMaterialKey( VStrongRef<VMaterialObj> ) {
	return kNoMaterialKey;
}

uint64_t VRenderer::GetContextCount() {
	VReadLock hold( contextLock );
	return contexts.GetCount();
}

VRenderer::ContextRef VRenderer::CreateRenderingContext( void *parentWindow, VWeakRef<VWorld> world ) {
	ContextRef context = NewRenderingContext( parentWindow, world );
	if ( !context.IsValid() ) {
		return context;
	}
	{
		VWriteLock hold( contextLock );
		contexts.PushBack( context );
	}
	context->Initialize();
	if ( const VStrongRef<VWorld_Services> live = VWorld_Services::Of( world ); live.IsValid() ) {
		live->GetInput().OnMsg0( VWeakRef<VGeneralObj>( context ) );
	}
	return context;
}

// Every GPU object of the context is taken out of its record and detached, so no new step of it
// starts; each is then unregistered as soon as the step it has queued or running is over. The
// queued registration steps run here on the main thread; pre-registrations finish on the
// world's workers (or here, when the world runs without worker threads). Once the world is
// gone its queues are gone too: an object whose step waits in them is unregistered at once,
// and only a step that a thread is in is waited for.
void VRenderer::ReleaseRenderingContext( ContextRef context ) {
	if ( !context.IsValid() ) {
		return;
	}
	VList<VStrongRef<VLinkRecord>> records;
	VList<VStrongRef<VRenderingObj>> pending;
	{
		VWriteLock hold( contextLock );
		contexts.Remove( context );
		context->CollectRecords( records );
		for ( auto *node = records.GetFirst(); node != nullptr; node = node->next ) {
			VStrongRef<VRenderingObj> object = node->value->TakeObjFor( context->IsMainContext(), context.Get() );
			if ( object.IsValid() ) {
				object->MarkDetached();
				pending.PushBack( std::move( object ) );
			}
		}
	}
	if ( const VStrongRef<VWorld_Services> world = context->GetWorldServices(); world.IsValid() ) {
		world->GetInput().OnMsg2( VWeakRef<VGeneralObj>( context ) );
	}
	const auto unregister = [&pending, &context]( bool orphaned ) {
		for ( auto *node = pending.GetFirst(); node != nullptr; ) {
			auto *next = node->next;
			if ( orphaned ? node->value->UnregisterOrphan( context ) : node->value->UnregisterNow( context ) ) {
				pending.Erase( node );
			}
			node = next;
		}
		return pending.GetCount() == 0;
	};
	while ( !unregister( false ) ) {
		bool served = false;
		if ( const VStrongRef<VWorld_Services> world = context->GetWorldServices(); world.IsValid() ) {
			world->RunMainTasks();
			if ( !world->IsCreated() ) {
				// No worker thread serves the queue: its tasks run here, up to one per object
				// still waited for (a task that queues another leaves it for the next round).
				for ( size_t n = pending.GetCount(); n != 0 && world->RunWorkerTask(); --n ) {
					served = true;
				}
			}
		} else if ( unregister( true ) ) {
			break;
		}
		if ( !served ) {
			Sleep( 1 );
		}
	}
	pending.Clear();
	records.Clear();
	ReleaseObject( std::move( context ) );
}

void VRenderer::UpdateRenderingObjs( const VStrongRef<VLinkRecord> &record ) {
	if ( !record.IsValid() ) {
		return;
	}
	ForEachContext( [&record]( VRenderingContext &context ) { context.ReleaseRenderingObj( record ); } );
}

} // namespace VGE
