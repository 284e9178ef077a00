/*
 * Caches Direct3D input layouts per render pass, keyed by the mesh's element table, along with the
 * pass's topology. PrepareVertexLayout looks for a matching table and creates a layout only on a
 * miss; the getters just read what it left. The lists own one reference to each layout while the
 * current array borrows the same pointers, so both have to be cleared together, as ReleaseLayouts
 * does.
 */
#include "ren_layout.h"

#include <cstring>
#include <utility>

#include "engine/render/vrenderingcontext.h"
#include "ren_deviceowner.h"
#include "ren_shaders.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const LayoutSource = "src\\ren_layout";

// Equal pointers settle the usual case and also two nulls. The comparison is case-sensitive
// although Direct3D semantics are not, so names differing in case only cost an extra layout.
bool SameName( const char *a, const char *b ) {
	return a == b || ( a != nullptr && b != nullptr && std::strcmp( a, b ) == 0 );
}

// Compares field by field, because a raw memory compare would treat equal names at different
// addresses as different.
bool SameElement( const D3D11_INPUT_ELEMENT_DESC &a, const D3D11_INPUT_ELEMENT_DESC &b ) {
	return SameName( a.SemanticName, b.SemanticName ) && a.SemanticIndex == b.SemanticIndex && a.Format == b.Format &&
		   a.InputSlot == b.InputSlot && a.AlignedByteOffset == b.AlignedByteOffset && a.InputSlotClass == b.InputSlotClass &&
		   a.InstanceDataStepRate == b.InstanceDataStepRate;
}

} // namespace

VStrongRef<DX11_Layout> DynamicCastLayout( const VStrongRef<VRenderingObj> &object ) {
	return VStrongRef<DX11_Layout>( object );
}

DX11_Layout::~DX11_Layout() {
	ReleaseLayouts();
}

// MeshLayout has no destructor, so each layout is released by hand before its list is cleared.
// Resetting the topology to 0 marks the pass as unprepared.
void DX11_Layout::ReleaseLayouts() {
	for ( int32_t pass = 0; pass < kPassCount; ++pass ) {
		for ( VList<MeshLayout>::Node *node = layouts[pass].GetFirst(); node != nullptr; node = node->next ) {
			if ( node->value.layout != nullptr ) {
				node->value.layout->Release();
			}
		}
		layouts[pass].Clear();
		topologies[pass] = 0;
		current[pass] = nullptr;
	}
}

int DX11_Layout::OnPreRegister( ContextRef context, VGeneralObj * ) {
	context.Release();
	return StepDone;
}

int DX11_Layout::OnRegister( ContextRef context, VGeneralObj * ) {
	context.Release();
	return StepRegistered;
}

void DX11_Layout::OnUpdate( ContextRef context, VGeneralObj * ) {
	context.Release();
}

void DX11_Layout::OnUnregister( ContextRef context ) {
	// One of these layouts may still be bound, so it is unbound while the context can still lead
	// to its device, before the references are dropped.
	if ( DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() ) ) {
		owner->UnbindInputLayout();
	}
	context.Release();
	ReleaseLayouts();
}

// The caller must have checked the pass. Stored counts never exceed kMaxElements, so equal counts
// keep both indexes in range. The result points into the list and is valid until ReleaseLayouts.
DX11_Layout::MeshLayout *DX11_Layout::FindLayout( int32_t pass, const DX11_Mesh &mesh ) {
	const uint32_t count = mesh.GetElementCount();
	for ( VList<MeshLayout>::Node *node = layouts[pass].GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value.elementCount != count ) {
			continue;
		}
		uint32_t e = 0;
		while ( e < count && SameElement( node->value.elements[e], mesh.GetElements()[e] ) ) {
			++e;
		}
		if ( e == count ) {
			return &node->value;
		}
	}
	return nullptr;
}

void DX11_Layout::PrepareVertexLayout( ContextRef context, int32_t pass, VStrongRef<DX11_Mesh> mesh,
	VStrongRef<DX11_GeometryShader> geometryStage, VStrongRef<DX11_HullShader> hullStage, VStrongRef<DX11_VertexShader> vertexStage ) {
	if ( pass < 0 || pass >= kPassCount ) {
		REN_LOG( 3, LayoutSource, "Invalid shader pass %i.", int( pass ) );
		return;
	}
	DX11_DeviceOwner *owner = DX11_DeviceOf( context.Get() );
	if ( owner != nullptr && mesh.IsValid() ) {
		PrepareVertexLayout( *owner, pass, *mesh, geometryStage.Get(), hullStage.Get(), vertexStage.Get() );
	}
}

void DX11_Layout::PrepareVertexLayout( DX11_DeviceOwner &owner, int32_t pass, const DX11_Mesh &mesh,
	const DX11_GeometryShader *geometryStage, const DX11_HullShader *hullStage, const DX11_VertexShader *vertexStage ) {
	if ( pass < 0 || pass >= kPassCount ) {
		REN_LOG( 3, LayoutSource, "Invalid shader pass %i.", int( pass ) );
		return;
	}
	// Returns before anything changes, so the pass keeps its former layout and topology.
	if ( vertexStage == nullptr || vertexStage->GetActiveBytecode() == nullptr ) {
		return;
	}
	// A hit compares element tables only, not stages or bytecode, and leaves the topology alone.
	// The pass must therefore keep the same kind of stages and vertex inputs for as long as its
	// layouts live.
	if ( const MeshLayout *known = FindLayout( pass, mesh ) ) {
		current[pass] = known->layout;
		return;
	}
	// Cleared first, so a failure below leaves null and not the layout of a different mesh. The
	// topology is set even if the creation then fails.
	current[pass] = nullptr;
	topologies[pass] = geometryStage != nullptr ? D3D11_PRIMITIVE_TOPOLOGY_POINTLIST
					   : hullStage != nullptr	? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
												: D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
	MeshLayout made;
	made.elementCount = mesh.GetElementCount() < DX11_Mesh::kMaxElements ? mesh.GetElementCount() : DX11_Mesh::kMaxElements;
	// Copies the semantic name pointers, not their text, so the strings must outlive this entry.
	std::memcpy( static_cast<void *>( made.elements ), mesh.GetElements(), sizeof( D3D11_INPUT_ELEMENT_DESC ) * made.elementCount );
	ID3DBlob *bytecode = vertexStage->GetActiveBytecode();
	if ( !owner.CreateInputLayout(
			 made.elements, made.elementCount, bytecode->GetBufferPointer(), bytecode->GetBufferSize(), &made.layout ) ) {
		return;
	}
	// On success the list takes over the one reference; if it cannot grow, nobody else holds the
	// layout and it is released here.
	if ( !layouts[pass].PushBack( made ) ) {
		made.layout->Release();
		return;
	}
	current[pass] = made.layout;
}

uint32_t DX11_Layout::GetInputTopology( int32_t pass ) {
	if ( pass < 0 || pass >= kPassCount ) {
		REN_LOG( 3, LayoutSource, "Invalid shader pass %i.", int( pass ) );
		return 0;
	}
	return topologies[pass];
}

ID3D11InputLayout *DX11_Layout::GetVertexLayout( int32_t pass ) {
	if ( pass < 0 || pass >= kPassCount ) {
		REN_LOG( 3, LayoutSource, "Invalid shader pass %i.", int( pass ) );
		return nullptr;
	}
	return current[pass];
}

// Only searches: it creates nothing and leaves the current layout as it is, so the mesh must have
// been prepared in this pass before.
ID3D11InputLayout *DX11_Layout::GetVertexLayout( int32_t pass, const DX11_Mesh &mesh ) {
	if ( pass < 0 || pass >= kPassCount ) {
		REN_LOG( 3, LayoutSource, "Invalid shader pass %i.", int( pass ) );
		return nullptr;
	}
	const MeshLayout *known = FindLayout( pass, mesh );
	return known != nullptr ? known->layout : nullptr;
}

// An invalid pass counts as 0 and, unlike in the getters above, is not logged.
uint64_t DX11_Layout::GetLayoutCount( int32_t pass ) {
	return pass >= 0 && pass < kPassCount ? layouts[pass].GetCount() : 0;
}

} // namespace REN_NAMESPACE
