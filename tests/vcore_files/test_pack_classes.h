#pragma once
// A small pack class for the tests: signature "VL.MP", entries whose object is a byte string
// stored as a u32 count and the bytes; and helpers that write and read entries and list a
// pack's whole contents.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vcore/files/vatdatapack.h"

namespace VGE::FilesTest {

class TestPackObj : public VATDataPackVFile {
public:
	std::vector<uint8_t> data;
	std::vector<bool> loaded, saved;

	TestPackObj( VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry )
		: VATDataPackVFile( std::move( pack ), std::move( entry ) ) {}

	bool SaveDefault( const VStrongRef<VFile> &file ) override {
		data.clear();
		return Save( file );
	}
	bool Load( const VStrongRef<VFile> &file ) override {
		uint32_t n = 0;
		if ( file->Read( &n, 4 ) != 4 || n > ( 1u << 24 ) )
			return false;
		data.resize( n );
		return n == 0 || file->Read( data.data(), n ) == n;
	}
	bool Save( const VStrongRef<VFile> &file ) override {
		const uint32_t n = uint32_t( data.size() );
		return file->Write( &n, 4 ) == 4 && ( n == 0 || file->Write( data.data(), n ) == n );
	}
	void OnLoaded( bool ok ) override { loaded.push_back( ok ); }
	void OnSaved( bool ok ) override { saved.push_back( ok ); }
};

class TestPackEntry : public VATDataPackFile {
public:
	VStrongRef<VATDataPackVFile> CreateObject() override {
		return VStrongRef<VATDataPackVFile>( new TestPackObj( GetPackRef(), VStrongRef<VATDataPackFile>( LockSelf() ) ) );
	}
};

class TestPack : public VATDataPack {
public:
	int added = 0, changed = 0, removed = 0;
	explicit TestPack( const VString &path = VString() ) : VATDataPack( path ) {}
	const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( "VL.MP" ); }
	uint32_t GetSignatureLength() const override { return 5; }
	VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>( new TestPackEntry ); }
	void OnEntryAdded( const VStrongRef<VATDataPackFile> &, const VStrongRef<VATDataPackFile> & ) override { ++added; }
	void OnEntryChanged( const VStrongRef<VATDataPackFile> & ) override { ++changed; }
	void OnEntryRemoved( const VStrongRef<VATDataPackFile> & ) override { ++removed; }
	// A pack whose folder takes no new file compacts through its own file.
	bool compactsInPlace = false;
	VStrongRef<VFile> OpenCompactionFile( const VString &packFilePath ) override {
		return compactsInPlace ? VStrongRef<VFile>() : VATDataPack::OpenCompactionFile( packFilePath );
	}
};

inline VStrongRef<TestPackObj> AsTestObj( const VStrongRef<VATDataPackVFile> &o ) {
	return VStrongRef<TestPackObj>( o );
}

inline std::string Utf8( const VString &s ) {
	VSharedArray<char> a = s.ToUtf8();
	return a.IsEmpty() ? std::string() : std::string( a.Get() );
}

// Writes bytes as an entry's data (a u32 count and the bytes), with no defaults written first.
inline bool Put( const VStrongRef<TestPack> &pack, const VStrongRef<VATDataPackFile> &node, std::vector<uint8_t> data ) {
	VStrongRef<VATDataPackVFile> obj = node->GetCachedObject();
	if ( !obj.IsValid() )
		obj = node->CreateObject();
	if ( !obj.IsValid() )
		return false;
	AsTestObj( obj )->data = std::move( data );
	return pack->WriteEntryData( node, obj );
}

// An entry's data, loaded through its object; 0xDE 0xAD when it cannot be loaded.
inline std::vector<uint8_t> Get( const VStrongRef<VATDataPackFile> &node ) {
	VStrongRef<VATDataPackVFile> obj = node->GetObject();
	return obj.IsValid() ? AsTestObj( obj )->data : std::vector<uint8_t>{ 0xDE, 0xAD };
}

// Every entry's name (with its parents, "a/b") and data; an entry whose data was never written
// has none (its offset points at whatever lies there, so it is not loaded).
inline std::map<std::string, std::vector<uint8_t>> Contents( const VStrongRef<TestPack> &pack ) {
	using Node = VStrongRef<VATDataPackFile>;
	std::map<std::string, std::vector<uint8_t>> out;
	std::function<void( const Node &, std::string )> walk = [&]( const Node &parent, std::string prefix ) {
		for ( const auto &child : parent->GetChildren() ) {
			std::string name = prefix + Utf8( child->GetName() );
			out[name] = child->GetDataSize() ? Get( child ) : std::vector<uint8_t>{};
			walk( child, name + "/" );
		}
	};
	walk( Node( pack ), "" );
	return out;
}

} // namespace VGE::FilesTest
