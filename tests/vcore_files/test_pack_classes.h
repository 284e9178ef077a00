#pragma once
// A small pack class for the tests: signature "VL.MP", entries whose object is a byte string
// stored as a u32 count and the bytes.
#include <vector>

#include "vcore/vatdatapack.h"

namespace VGE::FilesTest {

class TestPackObj : public VATDataPackVFile {
 public:
  std::vector<uint8_t> data;
  std::vector<bool> loaded, saved;

  TestPackObj(VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry)
      : VATDataPackVFile(std::move(pack), std::move(entry)) {}

  bool SaveDefault(const VStrongRef<VFile>& file) override {
    data.clear();
    return Save(file);
  }
  bool Load(const VStrongRef<VFile>& file) override {
    uint32_t n = 0;
    if (file->Read(&n, 4) != 4 || n > (1u << 24)) return false;
    data.resize(n);
    return n == 0 || file->Read(data.data(), n) == n;
  }
  bool Save(const VStrongRef<VFile>& file) override {
    const uint32_t n = uint32_t(data.size());
    return file->Write(&n, 4) == 4 && (n == 0 || file->Write(data.data(), n) == n);
  }
  void OnLoaded(bool ok) override { loaded.push_back(ok); }
  void OnSaved(bool ok) override { saved.push_back(ok); }
};

class TestPackEntry : public VATDataPackFile {
 public:
  VStrongRef<VATDataPackVFile> CreateObject() override {
    return VStrongRef<VATDataPackVFile>(new TestPackObj(GetPackRef(), VStrongRef<VATDataPackFile>(LockSelf())));
  }
};

class TestPack : public VATDataPack {
 public:
  int added = 0, changed = 0, removed = 0;
  explicit TestPack(const VString& path = VString()) : VATDataPack(path) {}
  const uint8_t* GetSignature() const override { return reinterpret_cast<const uint8_t*>("VL.MP"); }
  uint32_t GetSignatureLength() const override { return 5; }
  VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>(new TestPackEntry); }
  void OnEntryAdded(const VStrongRef<VATDataPackFile>&, const VStrongRef<VATDataPackFile>&) override { ++added; }
  void OnEntryChanged(const VStrongRef<VATDataPackFile>&) override { ++changed; }
  void OnEntryRemoved(const VStrongRef<VATDataPackFile>&) override { ++removed; }
};

inline VStrongRef<TestPackObj> AsTestObj(const VStrongRef<VATDataPackVFile>& o) { return VStrongRef<TestPackObj>(o); }

}  // namespace VGE::FilesTest
