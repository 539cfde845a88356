// Discovery's reads on Win32, through the shared modules.
#include "shared/FileUtilsWin.h"
#include "shared/GamesWin.h"
#include "shared/RegistryWin.h"

namespace Games {
namespace {

// Hands each question to the free function of the same name. The leading :: is needed: without it
// the name would find the member itself, which would call itself without end.
struct Win32Discovery final : DiscoveryPlatform {
  std::wstring ProgramFilesFolder() override { return ::ProgramFilesFolder(); }
  std::wstring GetMyEnv(const std::wstring& name) override { return ::GetMyEnv(name); }
  std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                             bool cleanUp) override {
    return ::GetStringValue(keyPath, valueName, cleanUp);
  }
  std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) override {
    return ::GetStringValues(keyPath);
  }
  bool PathExists(const std::wstring& path) override { return ::PathExists(path); }
  bool FolderExists(const std::wstring& path) override { return ::FolderExists(path); }
};

}  // namespace

// The object is made at the first call and lasts until the program ends. It has no fields, so
// every caller can share it.
DiscoveryPlatform& SystemDiscovery() {
  static Win32Discovery discovery;
  return discovery;
}

}  // namespace Games
