#pragma once
// A world's registry of one kind of shared resource, keyed by path below "/data/" (or by the
// renderer's layout key). Asking for a present key yields the same object, asking while it
// loads queues the caller, asking for a new key makes the object, registers it and loads it on
// a worker thread (or on the calling thread). The registry holds its objects weakly: an object
// lives as long as somebody else, or its running load, holds it.
//
// Every registry of a world shares the world's task processor (a virtual base). Entries change
// only under the registry's recursive lock; nothing the callers hand in (loaders, completions,
// predicates, steps) is ever called while that lock is held, so a completion or loader may
// request again, wait for another load, or take the lock of the object it was given.
//
// A load step answers whether it succeeded. A failed load is not kept: its entry is removed,
// nothing is announced, every waiting completion gets an empty reference and so does a waiting
// caller, and the next request makes and loads a new object.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <utility>

#include "engine/world/vworld_factory.h"
#include "engine/world/vworld_objectentry.h"
#include "engine/world/vworld_objectkey.h"
#include "vcore/containers/vlist.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vtaskprocessor.h"

namespace VGE {

// Load flags of a request.
// clang-format off
enum : uint32_t {
	LoadFlag_LookupOnly      = 0x2,    // never create or load: report what is there
	LoadFlag_KeepPresent     = 0x4,    // a loaded or loading object is handed out, not reloaded
	LoadFlag_CallingThread   = 0x8,    // load inside the request instead of as a worker task
	LoadFlag_MainThread      = 0x10,   // the completion runs as a main-thread task
	LoadFlag_NoRepeatNotice  = 0x20,   // no completion when the key already had a live object
	LoadFlag_AnnounceLoad    = 0x40,   // the end of the load is announced with the loaded event
};
// clang-format on

// How a registry reads an object from its file when the request names no loader of its own.
// A map or model that cannot be read is kept, empty and modified, for the editor to fill.
template <typename T>
struct VWorld_ObjectFileLoader {
	static bool Load( VStrongRef<T> object ) {
		object->LoadFromFile();
		return true;
	}
};

template <typename T, typename K = VString>
class VWorld_Object : public virtual VTaskProcessor<4> {
public:
	using Entry = VWorld_ObjectEntry<T>;
	using Completion = typename Entry::Completion;
	using Loader = bool ( * )( VStrongRef<T> object ); // false: the load failed
	using Predicate = VDelegate<bool( VStrongRef<T>, K )>;
	using Step = VDelegate<void( VWeakRef<T> )>;

	VWorld_Object() = default;
	~VWorld_Object() override = default; // frees the entries, calls nothing

	// clang-format off
	// Announcements: an object loaded, reloaded or moved to a key; a key's object replaced or
	// moved away. The world posts its events from them; the base announces nothing.
	virtual void			OnAdd( bool loaded, const K &key, VStrongRef<T> object );
	virtual void			OnRemove( const K &key );
	// A removal whose object is known (destroyed or replaced under its key); by default the
	// plain announcement.
	virtual void			OnRemoveOf( const K &key, VWeakRef<T> object );
	// A request whose key was refused, when it asked for the end of its load to be announced:
	// announced as a load that failed. The base announces nothing.
	virtual void			OnRefused( const K &key );
	// The end of the object at target, still registered under key: its removal announced with
	// its identity. Called from the object's destructor, so target is only compared, never used.
	void					OnDestroyed( const K &key, const void *target );

	void					RequestLoad( VStrongRef<T> &result, Loader loader, const K &key, uint32_t &flags,
										 Completion onLoaded, Completion onDone );
	void					LoadAsync( const K &key, uint32_t flags, Completion completion, Loader loader = nullptr ); // null: the file loader
	void					LoadAndWait( VStrongRef<T> &result, Loader loader, const K &key, uint32_t &flags, Completion onLoaded );
	VStrongRef<T>			Load( const K &key, uint32_t flags, Completion completion );
	VStrongRef<T>			Find( const K &key, uint32_t flags, Completion completion ); // the present object or empty
	// The live object of a key in key form whose load has ended, or empty; nothing is made,
	// loaded, waited for or called. A keep-present request would hand out the same object.
	VStrongRef<T>			FindLoaded( const K &key );
	void					FindLoaded( const K *keys, int32_t count, VStrongRef<T> *found ); // each key's, under one hold
	bool					Rename( const K &newKey, VStrongRef<T> object, Predicate predicate );
	void					ForEach( Step step, bool skipLoading = false ); // every live entry, in key order
	uint64_t				RemoveExpired();                          // entries removed

	uint64_t				GetEntryCount();
	uint32_t				GetEntryState( const K &key );            // 0 when the key has no entry
	bool					IsHeld( const K &key );                   // a live object, loaded or loading, is under key

private:
	// The weak reference under key when it still refers to target (an object being destroyed),
	// else empty.
	VWeakRef<T>				FindDying( const K &key, const void *target );

protected:
	// The object made for a new key: built with the world and the key; empty when the
	// allocation fails.
	virtual VStrongRef<T>	CreateObject( const K &key );

private:
	using CompletionList = typename Entry::CompletionList;

	// What a request decided under the lock, carried out after the lock is released.
	struct Outcome {
		CompletionList		callNow;        // called with callWith
		Completion			present[2];     // a settled object's notices, called with callWith after callNow
		VStrongRef<T>		callWith;
		CompletionList		dropped;        // released uncalled
		VStrongRef<T>		loadObject;     // set: start its load
	};

	Completion				OnMainThread( Completion completion, uint32_t flags );
	void					Decide( Outcome &outcome, VStrongRef<T> &result, Loader loader, const K &key, uint32_t flags,
									const Completion &onLoaded, const Completion &onDone );
	void					StartNewLoad( Outcome &outcome, Entry &entry, VStrongRef<T> object, const K &key, uint32_t flags,
										  bool replaced, const Completion &onLoaded, const Completion &onDone );
	void					RunLoad( K key, VStrongRef<T> object, Loader loader );
	Entry *					FindEntryOf( const K &key, const VStrongRef<T> &object, K *foundKey );  // under the lock

	VMutex					lock;
	VObjBTree<K, Entry, 8>	entries;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T, typename K>
void VWorld_Object<T, K>::OnAdd( bool, const K &, VStrongRef<T> ) {
}

template <typename T, typename K>
void VWorld_Object<T, K>::OnRemove( const K & ) {
}

template <typename T, typename K>
void VWorld_Object<T, K>::OnRefused( const K & ) {
}

template <typename T, typename K>
void VWorld_Object<T, K>::OnRemoveOf( const K &key, VWeakRef<T> ) {
	OnRemove( key );
}

template <typename T, typename K>
void VWorld_Object<T, K>::OnDestroyed( const K &key, const void *target ) {
	OnRemoveOf( key, FindDying( key, target ) );
}

template <typename T, typename K>
VWeakRef<T> VWorld_Object<T, K>::FindDying( const K &key, const void *target ) {
	VMutexLock hold( lock );
	const typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( key );
	if ( slot == nullptr || static_cast<const void *>( slot->value.object.GetUnsafe() ) != target ) {
		return VWeakRef<T>();
	}
	return VWeakRef<T>::GetFrom( slot->value.object );
}

template <typename T, typename K>
VStrongRef<T> VWorld_Object<T, K>::CreateObject( const K &key ) {
	return VStrongRef<T>( new ( std::nothrow ) T( GetOwningWorld( this ), key ) );
}

// With the main-thread flag a completion only posts a task that calls it with the object.
template <typename T, typename K>
typename VWorld_Object<T, K>::Completion VWorld_Object<T, K>::OnMainThread( Completion completion, uint32_t flags ) {
	if ( ( flags & LoadFlag_MainThread ) == 0 || !completion.IsSet() ) {
		return completion;
	}
	return Completion(
		[this, completion]( VStrongRef<T> object ) { QueueMainTask( VTask( [completion, object] { completion( object ); } ) ); } );
}

template <typename T, typename K>
void VWorld_Object<T, K>::RequestLoad(
	VStrongRef<T> &result, Loader loader, const K &key, uint32_t &flags, Completion onLoaded, Completion onDone ) {
	if ( VWorld_ObjectKey::IsEmpty( key ) ) {
		return;
	}
	K prepared;
	if ( !VWorld_ObjectKey::Prepare( key, prepared ) ) {
		// answered as a load that failed: a caller waiting for the end (a client that shows
		// nothing until its map came) learns that it has come
		if ( ( flags & LoadFlag_AnnounceLoad ) != 0 ) {
			OnRefused( key );
		}
		const Completion loaded = OnMainThread( std::move( onLoaded ), flags );
		if ( loaded.IsSet() ) {
			loaded( VStrongRef<T>() );
		}
		if ( onDone.IsSet() ) {
			onDone( VStrongRef<T>() );
		}
		return;
	}
	Outcome outcome;
	{
		VMutexLock hold( lock );
		Decide( outcome, result, loader, prepared, flags, onLoaded, onDone );
	}
	onLoaded.Release();
	onDone.Release();
	outcome.dropped.Clear();
	if ( outcome.loadObject.IsValid() ) {
		if ( ( flags & LoadFlag_CallingThread ) != 0 ) {
			RunLoad( prepared, std::move( outcome.loadObject ), loader );
		} else {
			VWorld_Object *registry = this;
			K taskKey = prepared;
			VStrongRef<T> object = std::move( outcome.loadObject );
			QueueWorkerTask( VTask( [registry, taskKey, object, loader] { registry->RunLoad( taskKey, object, loader ); } ) );
		}
	}
	Entry::RunWaiting( outcome.callNow, outcome.callWith );
	for ( Completion &notice : outcome.present ) {
		const Completion call = std::move( notice );
		if ( call.IsSet() ) {
			call( outcome.callWith );
		}
	}
}

// The decision table of a request, applied under the registry lock.
template <typename T, typename K>
void VWorld_Object<T, K>::Decide( Outcome &outcome, VStrongRef<T> &result, Loader loader, const K &key, uint32_t flags,
	const Completion &onLoaded, const Completion &onDone ) {
	const bool lookupOnly = ( flags & LoadFlag_LookupOnly ) != 0;
	const bool keepPresent = ( flags & LoadFlag_KeepPresent ) != 0;
	const bool noRepeat = ( flags & LoadFlag_NoRepeatNotice ) != 0;
	const Completion loaded = OnMainThread( onLoaded, flags );

	typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( key );
	VStrongRef<T> object;
	if ( slot != nullptr ) {
		slot->value.object.Lock( object );
	}

	// No live object to report: a lookup answers empty at once (also for an entry whose object
	// is gone, whose delegates would otherwise wait for a request that may never come).
	if ( lookupOnly && !object.IsValid() ) {
		outcome.callNow.PushBack( loaded );
		outcome.callNow.PushBack( onDone );
		return;
	}
	if ( slot == nullptr || !object.IsValid() ) {
		VStrongRef<T> made = CreateObject( key );
		if ( !made.IsValid() ) {
			outcome.callNow.PushBack( loaded );
			outcome.callNow.PushBack( onDone );
			return;
		}
		result = made;
		if ( slot == nullptr ) {
			Entry entry;
			StartNewLoad( outcome, entry, made, key, flags, false, loaded, onDone );
			if ( !entries.Insert( key, std::move( entry ) ) ) {
				// out of memory: nothing was registered, so nothing is loaded and the request is
				// answered as one that could not make its object
				outcome.loadObject.Release();
				result.Release();
				outcome.callNow.PushBack( loaded );
				outcome.callNow.PushBack( onDone );
			}
		} else {
			StartNewLoad( outcome, slot->value, made, key, flags, true, loaded, onDone );
		}
		return;
	}

	result = object;
	Entry &entry = slot->value;
	if ( keepPresent || ( !entry.IsLoading() && lookupOnly ) ) {
		if ( entry.IsLoading() ) {
			if ( !noRepeat ) {
				entry.Queue( loaded );
			}
			entry.Queue( onDone );
		} else {
			if ( !noRepeat ) {
				outcome.present[0] = loaded;
			}
			outcome.present[1] = onDone;
			outcome.callWith = object;
		}
		return;
	}
	if ( entry.IsLoading() ) {
		// the whole request runs again once the current load ended, and then finds it loaded
		const uint32_t value = flags;
		entry.Queue( Completion( [this, loader, key, value, onLoaded, onDone]( VStrongRef<T> ) {
			VStrongRef<T> ignored;
			uint32_t again = value;
			RequestLoad( ignored, loader, key, again, onLoaded, onDone );
		} ) );
		return;
	}
	// loaded, no keep flag: reload the same object
	StartNewLoad( outcome, entry, object, key, flags, true, noRepeat ? Completion() : loaded, onDone );
}

// The entry becomes {loading, the object}; what waited on it before is dropped uncalled. The
// announcements run first when the load ends, then the completions.
template <typename T, typename K>
void VWorld_Object<T, K>::StartNewLoad( Outcome &outcome, Entry &entry, VStrongRef<T> object, const K &key, uint32_t flags, bool replaced,
	const Completion &onLoaded, const Completion &onDone ) {
	entry.TakeWaiting( outcome.dropped );
	VWeakRef<T> previous = VWeakRef<T>::GetFrom( entry.object );
	entry.state = Entry::State_Loading;
	entry.object = VWeakRef<T>( object );
	if ( replaced ) {
		entry.Queue( Completion( [this, key, previous]( VStrongRef<T> ) { OnRemoveOf( key, previous ); } ) );
	}
	const bool announce = ( flags & LoadFlag_AnnounceLoad ) != 0;
	entry.Queue( Completion( [this, key, announce]( VStrongRef<T> loaded ) {
		if ( loaded.IsValid() ) {
			OnAdd( announce, key, std::move( loaded ) );
		}
	} ) );
	entry.Queue( onLoaded );
	entry.Queue( onDone );
	outcome.loadObject = std::move( object );
}

// The entry of this object: the one under its key, or, when the object was moved to another
// key meanwhile, wherever it went.
template <typename T, typename K>
typename VWorld_Object<T, K>::Entry *VWorld_Object<T, K>::FindEntryOf( const K &key, const VStrongRef<T> &object, K *foundKey ) {
	typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( key );
	if ( slot != nullptr && slot->value.object.GetCounts() == object.GetCounts() ) {
		if ( foundKey != nullptr ) {
			*foundKey = key;
		}
		return &slot->value;
	}
	Entry *found = nullptr;
	entries.ForEach( [&]( const K &k, Entry &entry ) {
		if ( found == nullptr && entry.object.GetCounts() == object.GetCounts() ) {
			found = &entry;
			if ( foundKey != nullptr ) {
				*foundKey = k;
			}
		}
	} );
	return found;
}

template <typename T, typename K>
void VWorld_Object<T, K>::RunLoad( K key, VStrongRef<T> object, Loader loader ) {
	const bool loaded = loader != nullptr ? loader( object ) : VWorld_ObjectFileLoader<T>::Load( object );
	CompletionList waiting;
	{
		VMutexLock hold( lock );
		K foundKey{};
		Entry *entry = FindEntryOf( key, object, &foundKey );
		if ( entry == nullptr ) {
			return;
		}
		entry->TakeWaiting( waiting );
		if ( loaded ) {
			entry->state = ( entry->state & ~static_cast<uint32_t>( Entry::State_Loading ) ) | Entry::State_Loaded;
		} else {
			entries.Remove( foundKey );
		}
	}
	Entry::RunWaiting( waiting, loaded ? object : VStrongRef<T>() );
}

template <typename T, typename K>
void VWorld_Object<T, K>::LoadAsync( const K &key, uint32_t flags, Completion completion, Loader loader ) {
	VStrongRef<T> dropped;
	RequestLoad( dropped, loader, key, flags, std::move( completion ), Completion() );
}

// The token lives as long as some copy of the final notice does: until it was called and
// destroyed, or dropped uncalled. Waiting polls, as every wait of the engine does, and runs
// queued worker tasks meanwhile: the load waited for may be queued behind the very tasks that
// wait for it (four loaders of one pack on the four workers), and would otherwise never start.
// The notice is called with an empty reference when the load failed, and the caller then gets
// none.
template <typename T, typename K>
void VWorld_Object<T, K>::LoadAndWait( VStrongRef<T> &result, Loader loader, const K &key, uint32_t &flags, Completion onLoaded ) {
	VStrongRef<uint8_t> token( new ( std::nothrow ) uint8_t( 0 ) );
	const VWeakRef<uint8_t> watch( token );
	std::atomic<bool> failed{ false };
	Completion onDone( [token, &failed]( VStrongRef<T> object ) {
		if ( !object.IsValid() ) {
			failed.store( true );
		}
	} );
	token.Release();
	flags |= LoadFlag_CallingThread;
	RequestLoad( result, loader, key, flags, std::move( onLoaded ), std::move( onDone ) );
	while ( !watch.IsExpired() ) {
		if ( !RunWorkerTask() ) {
			std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
		}
	}
	if ( failed.load() ) {
		result.Release();
	}
}

template <typename T, typename K>
VStrongRef<T> VWorld_Object<T, K>::Load( const K &key, uint32_t flags, Completion completion ) {
	VStrongRef<T> result;
	LoadAndWait( result, nullptr, key, flags, std::move( completion ) );
	return result;
}

// Only a key whose load is running makes a lookup wait; any other answers at once, as the
// decision table has it for a lookup, without the waiting machinery.
template <typename T, typename K>
VStrongRef<T> VWorld_Object<T, K>::Find( const K &key, uint32_t flags, Completion completion ) {
	VStrongRef<T> result;
	K prepared;
	if ( VWorld_ObjectKey::IsEmpty( key ) || !VWorld_ObjectKey::Prepare( key, prepared ) ) {
		return result;
	}
	flags |= LoadFlag_LookupOnly;
	bool settled = true;
	{
		VMutexLock hold( lock );
		const typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( prepared );
		if ( slot != nullptr ) {
			slot->value.object.Lock( result );
			settled = !result.IsValid() || !slot->value.IsLoading();
		}
	}
	if ( settled ) {
		const bool quiet = result.IsValid() && ( flags & LoadFlag_NoRepeatNotice ) != 0;
		const Completion call = quiet ? Completion() : OnMainThread( std::move( completion ), flags );
		if ( call.IsSet() ) {
			call( result );
		}
		return result;
	}
	result.Release();
	LoadAndWait(
		result, []( VStrongRef<T> ) { return true; }, prepared, flags, std::move( completion ) );
	return result;
}

template <typename T, typename K>
VStrongRef<T> VWorld_Object<T, K>::FindLoaded( const K &key ) {
	VStrongRef<T> result;
	FindLoaded( &key, 1, &result );
	return result;
}

// Every entry's key is in key form, so a path in another form is found under none. Empty keys
// find nothing, and keys that are all empty take no lock.
template <typename T, typename K>
void VWorld_Object<T, K>::FindLoaded( const K *keys, int32_t count, VStrongRef<T> *found ) {
	int32_t first = 0;
	while ( first < count && VWorld_ObjectKey::IsEmpty( keys[first] ) ) {
		found[first++].Release();
	}
	if ( first == count ) {
		return;
	}
	VMutexLock hold( lock );
	for ( int32_t i = first; i < count; ++i ) {
		const typename VObjBTree<K, Entry, 8>::Slot *slot = VWorld_ObjectKey::IsEmpty( keys[i] ) ? nullptr : entries.Search( keys[i] );
		if ( slot != nullptr && !slot->value.IsLoading() ) {
			slot->value.object.Lock( found[i] );
		} else {
			found[i].Release();
		}
	}
}

// The predicate (for a world map: saving it under the new path) runs outside the lock, so the
// new key is checked again before the entry moves.
template <typename T, typename K>
bool VWorld_Object<T, K>::Rename( const K &newKey, VStrongRef<T> object, Predicate predicate ) {
	if ( VWorld_ObjectKey::IsEmpty( newKey ) || !object.IsValid() ) {
		return false;
	}
	K key;
	if ( !VWorld_ObjectKey::Prepare( newKey, key ) ) {
		return false;
	}
	{
		VMutexLock hold( lock );
		if ( entries.Search( key ) != nullptr ) {
			return false;
		}
	}
	if ( predicate.IsSet() && !predicate( object, key ) ) {
		return false;
	}
	K oldKey{};
	bool moved = false;
	{
		VMutexLock hold( lock );
		if ( entries.Search( key ) != nullptr ) {
			return false;
		}
		Entry *entry = FindEntryOf( key, object, &oldKey );
		if ( entry != nullptr ) {
			Entry copy = *entry;
			entries.Remove( oldKey );
			entries.Insert( key, std::move( copy ) );
			moved = true;
		}
	}
	if ( moved ) {
		OnRemove( oldKey );
	}
	OnAdd( false, key, std::move( object ) );
	return true;
}

// The live entries are copied under the lock and the step runs after it is released, so a
// step may take its object's lock, and a load finishing meanwhile never waits for the walk.
// With skipLoading, entries whose load is running are left out: their objects are half-built
// and held by the loading worker.
template <typename T, typename K>
void VWorld_Object<T, K>::ForEach( Step step, bool skipLoading ) {
	if ( !step.IsSet() ) {
		return;
	}
	VList<VWeakRef<T>> live;
	{
		VMutexLock hold( lock );
		entries.ForEach( [&]( const K &, Entry &entry ) {
			if ( !entry.object.IsExpired() && !( skipLoading && entry.IsLoading() ) ) {
				live.PushBack( entry.object );
			}
		} );
	}
	for ( typename VList<VWeakRef<T>>::Node *node = live.GetFirst(); node != nullptr; node = node->next ) {
		step( node->value );
	}
}

// Entries still loading hold a live object (their load task keeps it) and stay.
template <typename T, typename K>
uint64_t VWorld_Object<T, K>::RemoveExpired() {
	CompletionList dropped;
	uint64_t removed = 0;
	VMutexLock hold( lock );
	VList<K> expired;
	entries.ForEach( [&]( const K &key, Entry &entry ) {
		if ( entry.object.IsExpired() ) {
			expired.PushBack( key );
			entry.TakeWaiting( dropped );
		}
	} );
	for ( typename VList<K>::Node *node = expired.GetFirst(); node != nullptr; node = node->next ) {
		removed += entries.Remove( node->value ) ? 1 : 0;
	}
	hold.Release();
	return removed;
}

template <typename T, typename K>
uint64_t VWorld_Object<T, K>::GetEntryCount() {
	VMutexLock hold( lock );
	return entries.CountEntries();
}

template <typename T, typename K>
uint32_t VWorld_Object<T, K>::GetEntryState( const K &key ) {
	K prepared;
	if ( VWorld_ObjectKey::IsEmpty( key ) || !VWorld_ObjectKey::Prepare( key, prepared ) ) {
		return 0;
	}
	VMutexLock hold( lock );
	const typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( prepared );
	return slot != nullptr ? slot->value.state : 0;
}

template <typename T, typename K>
bool VWorld_Object<T, K>::IsHeld( const K &key ) {
	K prepared;
	if ( VWorld_ObjectKey::IsEmpty( key ) || !VWorld_ObjectKey::Prepare( key, prepared ) ) {
		return false;
	}
	VMutexLock hold( lock );
	const typename VObjBTree<K, Entry, 8>::Slot *slot = entries.Search( prepared );
	return slot != nullptr && !slot->value.object.IsExpired();
}

} // namespace VGE
