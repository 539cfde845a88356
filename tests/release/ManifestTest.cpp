// The application manifests as the built programs carry them (resource type
// 24, read with the loader's own resource calls): the version of project(),
// long paths for both, per-monitor DPI awareness (V2 first) for both.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuarrowVersion.h"
#include "shared/Handles.h"

namespace {

std::wstring BesideMe(const wchar_t* name) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.rfind(L'\\') + 1) + name;
}

// The program's manifest, resource 1 of RT_MANIFEST, as its UTF-8 text.
std::optional<std::string> ManifestOf(const std::wstring& program) {
  const ModuleHandle loaded(
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!loaded) return std::nullopt;
  HRSRC found = FindResourceW(loaded.Get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (!found) return std::nullopt;
  HGLOBAL data = LoadResource(loaded.Get(), found);
  const DWORD size = SizeofResource(loaded.Get(), found);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes || size == 0) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), size);
}

// The text of the first element named tag (with any attributes), or "".
std::string ElementText(const std::string& xml, const std::string& tag) {
  const auto open = xml.find("<" + tag + " ");
  if (open == std::string::npos) return "";
  const auto start = xml.find('>', open);
  const auto end = xml.find("</" + tag + ">", open);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return xml.substr(start + 1, end - start - 1);
}

}  // namespace

TEST(Manifests, BothProgramsCarryTheVersionLongPathsAndPerMonitorDpi) {
  const std::string identityVersion = std::string("version=\"") + QUARROW_VERSION_FILE_TEXT + "\"";
  for (const wchar_t* program : {L"SHOTWARD.exe", L"WARDSET.exe"}) {
    SCOPED_TRACE(testing::Message() << std::string(program, program + wcslen(program)));
    const auto manifest = ManifestOf(BesideMe(program));
    ASSERT_TRUE(manifest.has_value()) << "no manifest resource";
    const auto identity = manifest->find("<assemblyIdentity type=\"win32\" name=\"Quarrow.");
    ASSERT_NE(identity, std::string::npos);
    EXPECT_NE(manifest->substr(identity, manifest->find("/>", identity) - identity).find(identityVersion),
              std::string::npos)
        << *manifest;
    EXPECT_EQ(ElementText(*manifest, "longPathAware"), "true");
    EXPECT_EQ(ElementText(*manifest, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(ElementText(*manifest, "dpiAware"), "true/pm");
    EXPECT_EQ(manifest->find('@'), std::string::npos) << "a placeholder was left unfilled";
  }
}
