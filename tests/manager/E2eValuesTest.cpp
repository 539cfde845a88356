// The real SHOTWARD.exe under Wine with the stored values it reads written as
// installers, tools and players leave them, each with its real type: the
// games' install paths and the JPEG quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

// Starts the real manager process against values written straight into the registry and judges it
// by the JPEG that turns up in the target folder. The fixture first points the documents folder at
// a place of its own, then clears leftovers, and puts the entry back last. Each case stores one
// value, offers one bitmap and goes through Converted, which tells the new JPEG from those of
// earlier cases by a list taken beforehand. The first test starts the manager anew for each case;
// the second keeps one running while the stored value changes under it.
const std::wstring Root = L"C:\\QuarrowE2E Values";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Values Documents";
const std::wstring InProgramFiles = L"QuarrowE2E Values Oblivion";
const std::wstring QualityKey = L"Software\\SHOTWARD\\Quality";

// For messages.
std::string Shown(const StoredValue& value) {
  if (value.type == REG_NONE) return "(none)";
  if (value.type == REG_DWORD && value.bytes.size() == sizeof(DWORD)) {
    DWORD number = 0;
    std::copy(value.bytes.begin(), value.bytes.end(), reinterpret_cast<BYTE*>(&number));
    return "REG_DWORD " + std::to_string(number);
  }
  // The division rounds down, so an odd last byte is dropped: 5 bytes give 2 characters, and the
  // copy below takes 4 bytes.
  std::wstring text(value.bytes.size() / sizeof(wchar_t), L'\0');
  std::copy(value.bytes.begin(), value.bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
            reinterpret_cast<BYTE*>(text.data()));
  return "type " + std::to_string(value.type) + " \"" + Narrow(text.c_str()) + "\"";
}

std::vector<std::wstring> Jpegs(const std::wstring& folder) {
  std::vector<std::wstring> jpegs;
  for (const auto& name : FilesIn(folder)) {
    // The comparison is case-sensitive, and a name that is nothing but the extension does not
    // count.
    if (name.size() > 4 && name.substr(name.size() - 4) == L".jpg") jpegs.push_back(name);
  }
  return jpegs;
}

}  // namespace

class ManagerValuesTest : public ManagerFixture {
 protected:
  ManagerValuesTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    target = TargetFolder(L"Oblivion");
  }
  void RemoveLeftovers() override {
    RemoveTree(Root);
    RemoveTree(ProgramFiles() + L"\\" + InProgramFiles);
    RemoveTree(Documents() + L"\\My Games\\Oblivion");
  }
  // Waits until the bitmap is gone and a JPEG more than before is there;
  // answers its name, or nothing.
  std::optional<std::wstring> Converted(const std::wstring& bitmap, const std::vector<std::wstring>& before) {
    std::optional<std::wstring> jpeg;
    WaitUntil(
        [&] {
          if (Exists(bitmap) || !manager.Running()) return !manager.Running();
          for (const auto& name : Jpegs(target)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) jpeg = name;
          }
          return jpeg.has_value();
        },
        15s);
    return jpeg;
  }

  std::wstring target;
};

// The installers' own ways of writing the folder: each is found, watched and
// its screenshot converted.
TEST_F(ManagerValuesTest, InstallPathsAsInstallersWriteThemAreWatched) {
  const std::wstring games = Root + L"\\Games\\Oblivion";
  const std::wstring programFiles = ProgramFiles() + L"\\" + InProgramFiles;
  wchar_t drive[8] = {};
  ASSERT_EQ(GetEnvironmentVariableW(L"SystemDrive", drive, 8), 2u);
  // The REG_EXPAND_SZ case swaps the first two characters of the path for %SystemDrive%, so it
  // leads to the same folder only if that variable is "C:".
  ASSERT_EQ(std::wstring(drive), games.substr(0, 2));
  struct Case {
    const char* what;
    StoredValue stored;
    std::wstring folder;
  };
  const std::vector<Case> cases = {
      {"a space before the NUL", TextValue(games + L" "), games},
      {"in double quotes", TextValue(L"\"" + games + L"\\\""), games},
      {"REG_EXPAND_SZ with %SystemDrive%", TextValue(L"%SystemDrive%" + games.substr(2), REG_EXPAND_SZ), games},
      {"REG_EXPAND_SZ with %ProgramFiles%", TextValue(L"%ProgramFiles%\\" + InProgramFiles + L"\\", REG_EXPAND_SZ),
       programFiles},
  };
  // Numbers the file name and the seconds of its time, so no two cases share either: the first is
  // ScreenShot1.bmp at 00:00:01.
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolders(c.folder);
    ASSERT_TRUE(WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Bethesda Softworks\\Oblivion", L"Installed Path", c.stored,
          KEY_WOW64_32KEY));
    const std::wstring bitmap = c.folder + L"\\ScreenShot" + std::to_wstring(++second) + L".bmp";
    WriteBitmap(bitmap, 32, 24, UtcTime(2019, 4, 1, 0, 0, second));
    // The target folder is not emptied between cases, so earlier JPEGs have to be told apart.
    const std::vector<std::wstring> before = Jpegs(target);
    manager.Start();
    const std::optional<std::wstring> jpeg = Converted(bitmap, before);
    EXPECT_TRUE(jpeg.has_value()) << (manager.Running() ? "not converted" : "the manager found no game and ended");
    EXPECT_FALSE(Exists(bitmap));
    if (manager.Running()) ExpectOrderlyStop();
    manager.Kill();
    RemoveTree(c.folder);
  }
}

// The stored quality as the real store gives it to the real conversion: a
// REG_DWORD is used and left as it was stored (the rule's other cases are
// tested natively, in tests/shared/QualityTest.cpp).
TEST_F(ManagerValuesTest, AQualityStoredAsANumberIsUsedAndKept) {
  const std::wstring game = Root + L"\\Oblivion";
  MakeFolders(game);
  SetInstalledPath(L"Oblivion", game);
  manager.Start();
  ASSERT_TRUE(WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 10s));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(manager.Running());

  const StoredValue stored = NumberValue(70);
  ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, QualityKey, L"Value", stored));
  const std::wstring bitmap = game + L"\\ScreenShot1.bmp";
  const std::vector<std::wstring> before = Jpegs(target);
  WriteBitmap(bitmap, 64, 48, UtcTime(2019, 5, 1, 0, 0, 1));
  const std::optional<std::wstring> jpeg = Converted(bitmap, before);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(JpegQuality(target + L"\\" + *jpeg), 70);
  const StoredValue after = ReadValue(HKEY_CURRENT_USER, QualityKey, L"Value");
  EXPECT_EQ(after.type, stored.type) << Shown(after);
  EXPECT_EQ(after.bytes, stored.bytes) << Shown(after);
  ExpectOrderlyStop();
}

int main(int, char**) {
  InitGoogleTest(Arguments());
  return RUN_ALL_TESTS();
}
