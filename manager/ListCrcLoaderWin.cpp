#include <windows.h>

#include "shared/Handles.h"
#include "manager/ListCrc.h"
#include "shared/WinSupport.h"

namespace ListCrc {
namespace {

// The folder of the running program, with its trailing "\"; empty when
// it cannot be had.
std::wstring ProgramFolder() {
  const std::wstring path = ProgramPath();
  const auto slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// The library stays loaded until the process ends, as the export addresses
// are kept; the loader owns the handle and frees it then. It is loaded by
// its full path in the program's own folder: by its bare name the system
// would also look in the working folder and along PATH.
class PlatformLoader final : public Loader {
 public:
  void* Load(const std::wstring& libraryName) override {
    if (!module_) {
      const std::wstring folder = ProgramFolder();
      if (!folder.empty()) module_.Reset(LoadLibraryExW((folder + libraryName).c_str(), nullptr, 0));
    }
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
