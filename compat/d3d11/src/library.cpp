// The layer's answers to the platform loader, and small accessors for tests and tools.
#include <mutex>
#include <set>
#include <string>

#include "d3dgl.h"
#include "objects.h"

namespace d3dgl {
namespace {

std::u16string Lower(const char16_t* name) {
  std::u16string s;
  for (const char16_t* p = name; *p; ++p) s.push_back((*p >= u'A' && *p <= u'Z') ? static_cast<char16_t>(*p + 32) : *p);
  return s;
}

std::mutex gFailMutex;
std::set<std::u16string>& FailingNames() {
  static std::set<std::u16string> names;
  return names;
}

}  // namespace

bool LayerLibraryAvailable(const char16_t* name) {
  if (!name) return false;
  const std::u16string lower = Lower(name);
  {
    std::lock_guard<std::mutex> lock(gFailMutex);
    if (FailingNames().count(lower)) return false;
  }
  // The HLSL compiler is linked into the layer; the others need the GL context.
  if (lower == u"d3dcompiler_43.dll") return true;
  if (lower == u"dxgi.dll" || lower == u"d3d11.dll" || lower == u"d3dx11_43.dll") return EnsureGl();
  return false;
}

void SetLibraryFailureForTest(const char16_t* name, bool fail) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(gFailMutex);
  if (fail)
    FailingNames().insert(Lower(name));
  else
    FailingNames().erase(Lower(name));
}

unsigned TextureName(ID3D11Resource* resource) {
  Texture2D* texture = AsTexture(resource);
  return texture ? texture->name : 0;
}

const char* LastErrorMessage() { return LastError().c_str(); }

}  // namespace d3dgl
