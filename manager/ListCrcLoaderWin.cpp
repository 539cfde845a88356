#include <windows.h>

#include "Handles.h"
#include "ListCrc.h"

namespace ListCrc {
namespace {

// The library stays loaded until the process ends, as the export addresses
// are kept; the loader owns the handle and frees it then.
class PlatformLoader final : public Loader {
 public:
  void* Load(const std::wstring& libraryName) override {
    if (!module_) module_.Reset(LoadLibraryW(libraryName.c_str()));
    return module_.Get();
  }
  void* Find(void* library, const char* exportName) override {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), exportName));
  }

 private:
  ModuleHandle module_;
};

}  // namespace

std::unique_ptr<Loader> MakePlatformLoader() { return std::make_unique<PlatformLoader>(); }

}  // namespace ListCrc
