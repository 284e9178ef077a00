#pragma once
// A data pack of any signature as the tools read it: the tree of entries with their offsets and
// sizes, each entry decoded by the tool itself (its nodes make no object). Header only: each tool
// is one program.
#include <string>
#include <utility>

#include "vcore/files/vatdatapack.h"

namespace VGE::Tools {

class ListedEntry : public VATDataPackFile {
public:
	VStrongRef<VATDataPackVFile> CreateObject() override { return VStrongRef<VATDataPackVFile>(); }
};

class ListedPack : public VATDataPack {
public:
	explicit ListedPack( std::string sig ) : VATDataPack( VString() ), signature( std::move( sig ) ) {}
	const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( signature.data() ); }
	uint32_t GetSignatureLength() const override { return static_cast<uint32_t>( signature.size() ); }
	VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>( new ListedEntry ); }

private:
	std::string signature;
};

} // namespace VGE::Tools
