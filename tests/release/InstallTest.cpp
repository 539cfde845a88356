// The installer under Wine, in a prefix made fresh for each run
// (run-install-test): silent install, upgrade over a running manager, a
// manager that does not stop, an open settings window, another folder,
// silent uninstall.
//   release_install_test VERSION SETUP SIGNED_SETUP FILES SIGNED_FILES
// SETUP and SIGNED_SETUP are the unsigned and the signed installer, FILES and
// SIGNED_FILES the unpacked zips beside them (Linux paths, seen under Z:).
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "FileUtils.h"
#include "Processes.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

struct Inputs {
  std::wstring version;
  std::wstring setup;
  std::wstring signedSetup;
  std::wstring files;
  std::wstring signedFiles;
};
Inputs inputs;

constexpr wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuarrowScreenshotManager";
constexpr wchar_t SettingsKey[] = L"Software\\SHOTWARD";
constexpr wchar_t Work[] = L"C:\\QuarrowRelease";
const std::vector<std::wstring> Programs{L"SHOTWARD.exe", L"WARDSET.exe", L"listcrc.dll"};
// FilesIn sorts by code unit.
const std::vector<std::wstring> InstalledFiles{L"LICENSE",     L"README.txt",    L"SHOTWARD.exe", L"THIRD-PARTY-NOTICES.txt",
                                               L"WARDSET.exe", L"listcrc.dll",   L"uninstall.exe"};

std::wstring FromLinux(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + path;
}

// Stands in for icacls.exe: what it was given, one argument a line, and the
// exit code the test asked for.
constexpr wchar_t IcaclsLog[] = L"C:\\QuarrowRelease\\icacls.log";
constexpr wchar_t IcaclsCode[] = L"C:\\QuarrowRelease\\icacls.code";

std::wstring DefaultFolder() { return LocalAppData() + L"\\Programs\\Quarrow Screenshot Manager"; }
std::wstring MenuLink() { return KnownFolder(CSIDL_PROGRAMS) + L"\\Quarrow Screenshot Manager.lnk"; }
std::wstring LoginLink() { return KnownFolder(CSIDL_STARTUP) + L"\\SHOTWARD.lnk"; }

// The player's values under HKEY_CURRENT_USER.
std::optional<std::wstring> ReadText(const wchar_t* key, const wchar_t* value) {
  return e2e::ReadText(HKEY_CURRENT_USER, key, value);
}
std::optional<DWORD> ReadNumber(const wchar_t* key, const wchar_t* value) {
  return e2e::ReadNumber(HKEY_CURRENT_USER, key, value);
}
bool KeyExists(const wchar_t* key) { return e2e::KeyExists(HKEY_CURRENT_USER, key); }

std::wstring LinkTarget(const std::wstring& link) {
  std::wstring target, folder, arguments, icon, description, hotKey;
  std::int32_t style = 0;
  if (!GetShortcut(link, target, folder, arguments, style, icon, description, hotKey)) return L"<unreadable>";
  return target;
}

// The shortcut exactly as the settings window writes it.
void MakeLoginLink(const std::wstring& managerFolder) {
  ASSERT_TRUE(SaveShortcut(LoginLink(), managerFolder + L"\\SHOTWARD.exe", managerFolder + L"\\", L"", 1, L"", L"", L""));
  ASSERT_TRUE(Exists(LoginLink()));
}

using Process = testsupport::Child;

// Starts program in the work folder; a failure fails the test.
void Start(Process& process, const std::wstring& program, const std::wstring& arguments) {
  EXPECT_TRUE(process.Start(program, arguments, Work))
      << "cannot start " << Narrow(program) << ", error " << GetLastError();
}

struct Running {
  DWORD id;
  std::wstring image;
};

std::vector<Running> Managers() {
  std::vector<Running> found;
  for (const DWORD id : ProcessesNamed(L"SHOTWARD.exe")) found.push_back({id, ImageOf(id)});
  return found;
}

// Runs an installer or uninstaller command line; its exit code, or nothing
// when it did not end within two minutes.
std::optional<DWORD> RunSetup(const std::wstring& program, const std::wstring& arguments) {
  Process setup;
  Start(setup, program, arguments);
  return setup.Wait(120s);
}

// Runs of white space as one space.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\r' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

::testing::AssertionResult SameBytes(const std::wstring& a, const std::wstring& b) {
  const auto first = ReadAll(a), second = ReadAll(b);
  if (first.empty()) return ::testing::AssertionFailure() << Narrow(a) << " is empty or missing";
  if (first != second)
    return ::testing::AssertionFailure() << Narrow(a) << " differs from " << Narrow(b);
  return ::testing::AssertionSuccess();
}

class Release : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player's documents inside the prefix, never the Linux home.
    PointDocumentsAt(Documents_);
    ASSERT_EQ(Lower(Documents()), Lower(Documents_));
    CleanUp();
  }
  void TearDown() override { CleanUp(); }

  void CleanUp() {
    KillStrayManagers();
    RemoveTree(DefaultFolder());
    RemoveTree(std::wstring(Work) + L"\\Games");
    RemoveTree(std::wstring(Work) + L"\\Tools");
    RemoveTree(Documents_ + L"\\My Games");
    DeleteFileW(LoginLink().c_str());
    DeleteFileW(MenuLink().c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, UninstallKey);
    RemoveSettings();
    RemoveGames();
  }

  // Oblivion registered with a folder of its own; answers the folder.
  std::wstring RegisterGame() {
    const std::wstring game = std::wstring(Work) + L"\\Games\\Oblivion";
    MakeFolders(game);
    SetInstalledPath(L"Oblivion", game);
    return game;
  }

  // Starts the installed manager and waits until it watches (it has cleared
  // a stop request the test left for it).
  void StartManager(Process& manager, const std::wstring& folder) {
    SetSetting(L"Quit", L"N");
    Start(manager, folder + L"\\SHOTWARD.exe", L"");
    ASSERT_TRUE(WaitUntil([] { return GetSetting(L"Quit").value_or(L"") == L""; }, 20s)) << "the manager did not start";
    ASSERT_TRUE(manager.Running());
  }

  // Drops a screenshot into the game's folder and waits for its JPEG.
  std::wstring Converted(const std::wstring& game) {
    const std::wstring bitmap = game + L"\\ScreenShot1.bmp";
    WriteBitmap(bitmap, 64, 48, UtcTime(2019, 6, 1, 12, 0, 0));
    const std::wstring target = TargetFolder(L"Oblivion");
    std::wstring jpeg;
    const bool done = WaitUntil(
        [&] {
          const auto names = FilesIn(target);
          if (names.size() != 1 || Exists(bitmap)) return false;
          jpeg = target + L"\\" + names[0];
          return true;
        },
        30s);
    if (!done) return L"";
    return jpeg;
  }

  // Waits for the uninstaller's copy in the temporary folder to finish.
  bool WaitForUninstall(const std::wstring& folder) {
    return WaitUntil(
        [&] { return !Exists(folder + L"\\uninstall.exe") && !KeyExists(UninstallKey) && !KeyExists(SettingsKey); },
        60s, 100ms);
  }

  const std::wstring Documents_ = std::wstring(Work) + L"\\Documents";
};

TEST_F(Release, SilentInstallPutsTheFilesTheMenuEntryAndTheAppsEntryInPlace) {
  ASSERT_EQ(RunSetup(inputs.signedSetup, L"/S"), DWORD{0});
  const std::wstring folder = DefaultFolder();
  EXPECT_EQ(FilesIn(folder), InstalledFiles);
  for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.signedFiles + L"\\" + name));

  EXPECT_TRUE(Exists(MenuLink()));
  EXPECT_EQ(Lower(LinkTarget(MenuLink())), Lower(folder + L"\\WARDSET.exe"));
  EXPECT_FALSE(Exists(LoginLink())) << "start at login is the player's choice";

  const std::wstring quoted = L"\"" + folder + L"\\uninstall.exe\"";
  const struct {
    const wchar_t* value;
    std::wstring expected;
  } texts[] = {
      {L"DisplayName", L"Quarrow Screenshot Manager"},
      {L"DisplayVersion", inputs.version},
      {L"Publisher", L"Quarrow"},
      {L"DisplayIcon", folder + L"\\WARDSET.exe,0"},
      {L"InstallLocation", folder},
      {L"UninstallString", quoted},
      {L"QuietUninstallString", quoted + L" /S"},
      {L"Readme", folder + L"\\README.txt"},
      {L"HelpLink", folder + L"\\README.txt"},
      {L"URLUpdateInfo", folder + L"\\README.txt"},
  };
  for (const auto& text : texts) {
    EXPECT_EQ(ReadText(UninstallKey, text.value).value_or(L"<missing>"), text.expected) << Narrow(text.value);
  }
  // The version's notes: its entry in the installed README.txt's Changes.
  const std::wstring comments = ReadText(UninstallKey, L"Comments").value_or(L"");
  const std::wstring lead = inputs.version + L": ";
  ASSERT_EQ(comments.substr(0, lead.size()), lead);
  ASSERT_GT(comments.size(), lead.size() + 10);
  const auto readme = ReadAll(folder + L"\\README.txt");
  EXPECT_NE(Collapsed(std::string(readme.begin(), readme.end())).find(Narrow(inputs.version + L" " + comments.substr(lead.size()))),
            std::string::npos)
      << Narrow(comments);
  // Estimated size in KiB: the files add up to about 3 MB.
  std::uint64_t bytes = 0;
  for (const auto& name : InstalledFiles) bytes += ReadAll(folder + L"\\" + name).size();
  const DWORD size = ReadNumber(UninstallKey, L"EstimatedSize").value_or(0);
  EXPECT_GE(size, bytes / 1024 - 8);
  EXPECT_LE(size, bytes / 1024 + 8);
  EXPECT_EQ(ReadNumber(UninstallKey, L"NoModify").value_or(0), 1u);
  EXPECT_EQ(ReadNumber(UninstallKey, L"NoRepair").value_or(0), 1u);

  // The installed manager does its job.
  const std::wstring game = RegisterGame();
  Process manager;
  StartManager(manager, folder);
  const std::wstring jpeg = Converted(game);
  ASSERT_FALSE(jpeg.empty()) << "no JPEG from the installed manager";
  const auto bytesOfJpeg = ReadAll(jpeg);
  ASSERT_GE(bytesOfJpeg.size(), 4u);
  EXPECT_EQ(bytesOfJpeg[0], 0xFF);
  EXPECT_EQ(bytesOfJpeg[1], 0xD8);
  SetSetting(L"Quit", L"Y");
  EXPECT_TRUE(manager.Wait(15s).has_value());
}

TEST_F(Release, UpgradeStopsTheManagerReplacesTheFilesKeepsTheSettingsAndStartsItAgain) {
  ASSERT_EQ(RunSetup(inputs.signedSetup, L"/S"), DWORD{0});
  const std::wstring folder = DefaultFolder();
  RegisterGame();
  SetSetting(L"Quality", L"55");
  MakeLoginLink(folder);
  const auto link = ReadAll(LoginLink());
  Process manager;
  StartManager(manager, folder);

  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  EXPECT_TRUE(manager.Wait(1s).has_value()) << "the earlier manager still runs";
  for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.files + L"\\" + name));
  EXPECT_EQ(FilesIn(folder), InstalledFiles);
  EXPECT_EQ(GetSetting(L"Quality").value_or(L"<missing>"), L"55");
  EXPECT_EQ(ReadAll(LoginLink()), link) << "the login shortcut is the player's";

  // Started again from the installed folder, and it stays: the stop request
  // was cleared.
  ASSERT_TRUE(WaitUntil([] { return Managers().size() == 1; }, 20s)) << "the manager was not started again";
  const auto managers = Managers();
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_NE(managers[0].id, manager.Id());
  EXPECT_EQ(Lower(managers[0].image), Lower(folder + L"\\SHOTWARD.exe"));
  Sleep(2500);
  EXPECT_EQ(Managers().size(), 1u) << "the new manager stopped on its own";
  EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"");
}

TEST_F(Release, UpgradeChangesNothingWhenTheManagerDoesNotStop) {
  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  const std::wstring folder = DefaultFolder();
  // A SHOTWARD.exe that ignores the stop request.
  const std::wstring elsewhere = std::wstring(Work) + L"\\Tools";
  MakeFolders(elsewhere);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_TRUE(CopyFileW(self, (elsewhere + L"\\SHOTWARD.exe").c_str(), FALSE));
  Process stubborn;
  Start(stubborn, elsewhere + L"\\SHOTWARD.exe", L"--stubborn");

  const auto started = std::chrono::steady_clock::now();
  const auto code = RunSetup(inputs.signedSetup, L"/S");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(code, DWORD{2}) << "the installer must end as aborted";
  EXPECT_GE(took, 14s) << "it waits for the manager before it gives up";
  EXPECT_TRUE(stubborn.Running());
  for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.files + L"\\" + name));
  EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"") << "the stop request is withdrawn";
}

// The settings window holds WARDSET.exe open, so neither the upgrade nor the
// uninstaller may change anything; the manager they stopped before they found
// that out runs again.
TEST_F(Release, AnOpenSettingsWindowChangesNothingAndTheStoppedManagerRunsAgain) {
  for (const bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "uninstall" : "upgrade");
    CleanUp();
    ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
    const std::wstring folder = DefaultFolder();
    RegisterGame();
    Process manager;
    StartManager(manager, folder);
    Process window;
    Start(window, folder + L"\\WARDSET.exe", L"");
    // A running program's file cannot be opened for writing.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return !UniqueHandle(CreateFileW((folder + L"\\WARDSET.exe").c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        },
        20s));

    const auto code = uninstall ? RunSetup(folder + L"\\uninstall.exe", L"/S") : RunSetup(inputs.signedSetup, L"/S");
    if (!uninstall) {
      EXPECT_EQ(code, DWORD{2}) << "the installer must end as aborted";
    }
    // The uninstaller goes on in a copy of itself in the temporary folder.
    EXPECT_TRUE(manager.Wait(30s).has_value()) << "the manager was not asked to stop";
    EXPECT_TRUE(window.Running());
    for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.files + L"\\" + name));
    EXPECT_TRUE(Exists(folder + L"\\uninstall.exe"));
    EXPECT_TRUE(KeyExists(UninstallKey));
    ASSERT_TRUE(WaitUntil([] { return Managers().size() == 1; }, 20s)) << "the stopped manager was not started again";
    EXPECT_EQ(Lower(Managers()[0].image), Lower(folder + L"\\SHOTWARD.exe"));
    Sleep(2500);
    EXPECT_EQ(Managers().size(), 1u) << "the manager stopped on its own";
    EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"");
    window.End();
    KillStrayManagers();
  }
}

// A chosen folder: an empty one takes the files itself; one that holds files
// of the player's gets a folder of ours inside, and what the player had stays
// byte for byte through the installation and the uninstallation.
TEST_F(Release, AChosenFolderKeepsThePlayersFiles) {
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "a folder with the player's files" : "an empty folder");
    CleanUp();
    const std::wstring chosen = std::wstring(Work) + L"\\Tools\\Quarrow";
    MakeFolders(chosen);
    const std::string theirs = "My own notes, not the manager's.\r\n";
    if (crowded) {
      WriteBitmap(chosen + L"\\notes.bmp", 4, 4, UtcTime(2019, 6, 1, 12, 0, 0));
      UniqueHandle file(CreateFileW((chosen + L"\\README.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
      ASSERT_TRUE(file);
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(file.Get(), theirs.data(), static_cast<DWORD>(theirs.size()), &written, nullptr));
    }
    const auto bitmap = crowded ? ReadAll(chosen + L"\\notes.bmp") : std::vector<std::uint8_t>{};
    const std::wstring folder = crowded ? chosen + L"\\Quarrow Screenshot Manager" : chosen;

    ASSERT_EQ(RunSetup(inputs.setup, L"/S /D=" + chosen), DWORD{0});
    EXPECT_EQ(FilesIn(folder), InstalledFiles);
    EXPECT_FALSE(Exists(DefaultFolder()));
    EXPECT_EQ(ReadText(UninstallKey, L"InstallLocation").value_or(L"<missing>"), folder);
    for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.files + L"\\" + name));
    if (crowded) {
      EXPECT_EQ(FilesIn(chosen), (std::vector<std::wstring>{L"README.txt", L"notes.bmp"})) << "a file of ours beside the player's";
      const auto readme = ReadAll(chosen + L"\\README.txt");
      EXPECT_EQ(std::string(readme.begin(), readme.end()), theirs) << "the player's README.txt was overwritten";
      // An upgrade goes into the same folder of ours.
      ASSERT_EQ(RunSetup(inputs.signedSetup, L"/S /D=" + folder), DWORD{0});
      EXPECT_FALSE(Exists(folder + L"\\Quarrow Screenshot Manager"));
      EXPECT_EQ(FilesIn(folder), InstalledFiles);
    }

    ASSERT_EQ(RunSetup(folder + L"\\uninstall.exe", L"/S"), DWORD{0});
    ASSERT_TRUE(WaitForUninstall(folder));
    if (crowded) {
      EXPECT_FALSE(Exists(folder));
      EXPECT_EQ(FilesIn(chosen), (std::vector<std::wstring>{L"README.txt", L"notes.bmp"}));
      const auto readme = ReadAll(chosen + L"\\README.txt");
      EXPECT_EQ(std::string(readme.begin(), readme.end()), theirs) << "the player's README.txt";
      EXPECT_EQ(ReadAll(chosen + L"\\notes.bmp"), bitmap);
    } else {
      EXPECT_FALSE(Exists(chosen)) << "the emptied folder stays";
    }
  }
}

std::wstring OwnSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  const UniqueHandle owned(token);
  alignas(TOKEN_USER) BYTE buffer[256] = {};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) return L"";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return L"";
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

std::vector<std::wstring> IcaclsCalls() {
  std::wifstream log{std::filesystem::path(IcaclsLog)};
  std::vector<std::wstring> lines;
  for (std::wstring line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

// Wine keeps no ACLs and its icacls answers success to everything: the
// prefix's icacls.exe is swapped for this program, which records the call.
class ReleaseAcl : public Release {
 protected:
  static std::wstring SystemIcacls() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\icacls.exe";
  }
  void SetUp() override {
    Release::SetUp();
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(MoveFileExW(SystemIcacls().c_str(), (SystemIcacls() + L".wine").c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(CopyFileW(self, SystemIcacls().c_str(), FALSE));
    // Wine runs its own programs in place of the system folder's files.
    ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, OverridesKey, L"icacls.exe", L"native"));
  }
  void TearDown() override {
    DeleteValue(HKEY_CURRENT_USER, OverridesKey, L"icacls.exe");
    MoveFileExW((SystemIcacls() + L".wine").c_str(), SystemIcacls().c_str(), MOVEFILE_REPLACE_EXISTING);
    DeleteFileW(IcaclsLog);
    DeleteFileW(IcaclsCode);
    Release::TearDown();
  }
  static constexpr wchar_t OverridesKey[] = L"Software\\Wine\\DllOverrides";
  static void AnswerWith(int code) { std::ofstream(std::filesystem::path(IcaclsCode)) << code; }
};

TEST_F(ReleaseAcl, AFolderOutsideTheProfileIsRestrictedToThePlayerSystemAndAdministrators) {
  const std::wstring sid = OwnSid();
  ASSERT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << Narrow(sid);

  // Inside the profile the folder keeps the profile's ACL.
  AnswerWith(0);
  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  EXPECT_TRUE(IcaclsCalls().empty()) << "icacls was run for a folder in the profile";

  const std::wstring folder = std::wstring(Work) + L"\\Tools\\Protected";
  ASSERT_EQ(RunSetup(inputs.setup, L"/S /D=" + folder), DWORD{0});
  const std::vector<std::wstring> expected{folder,
                                           L"/inheritance:r",
                                           L"/grant:r",
                                           L"*" + sid + L":(OI)(CI)F",
                                           L"*S-1-5-18:(OI)(CI)F",
                                           L"*S-1-5-32-544:(OI)(CI)F"};
  EXPECT_EQ(IcaclsCalls(), expected);
  EXPECT_EQ(FilesIn(folder), InstalledFiles);
}

TEST_F(ReleaseAcl, AFolderWhoseRightsCannotBeRestrictedGetsNothing) {
  AnswerWith(5);
  const std::wstring folder = std::wstring(Work) + L"\\Tools\\Unprotected";
  EXPECT_EQ(RunSetup(inputs.setup, L"/S /D=" + folder), DWORD{2}) << "the installer must end as aborted";
  EXPECT_EQ(IcaclsCalls().size(), 6u) << "icacls was not run";
  EXPECT_FALSE(Exists(folder)) << "the folder Setup made stays";
  EXPECT_FALSE(KeyExists(UninstallKey));
  EXPECT_FALSE(Exists(MenuLink()));
}

TEST_F(Release, SilentUninstallRemovesEverythingOfOursAndKeepsTheScreenshots) {
  // The login shortcut goes when it starts this installation's manager and
  // stays when it starts another copy.
  for (const bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "login shortcut to this installation" : "login shortcut to another copy");
    CleanUp();
    ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
    const std::wstring folder = DefaultFolder();
    const std::wstring game = RegisterGame();
    SetSetting(L"Quality", L"70");
    const std::wstring other = std::wstring(Work) + L"\\Tools\\Portable";
    MakeLoginLink(ours ? folder : other);
    Process manager;
    StartManager(manager, folder);
    const std::wstring jpeg = Converted(game);
    ASSERT_FALSE(jpeg.empty());
    const auto picture = ReadAll(jpeg);

    const auto quiet = ReadText(UninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    const std::wstring program = folder + L"\\uninstall.exe";
    ASSERT_EQ(*quiet, L"\"" + program + L"\" /S");
    ASSERT_EQ(RunSetup(program, L"/S"), DWORD{0});
    ASSERT_TRUE(WaitForUninstall(folder)) << "the uninstaller did not finish";

    EXPECT_TRUE(manager.Wait(1s).has_value()) << "the manager still runs";
    EXPECT_TRUE(Managers().empty());
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(MenuLink()));
    EXPECT_FALSE(KeyExists(UninstallKey));
    EXPECT_FALSE(KeyExists(SettingsKey));
    EXPECT_EQ(Exists(LoginLink()), !ours);
    EXPECT_EQ(ReadAll(jpeg), picture) << "the player's JPEG";
    EXPECT_TRUE(Exists(game));
  }
}

}  // namespace

int main(int, char**) {
  const std::vector<std::wstring> wide = Arguments();
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (Lower(StripPath(self)) == L"icacls.exe") {
    std::wofstream log{std::filesystem::path(IcaclsLog), std::ios::app};
    for (std::size_t i = 1; i < wide.size(); ++i) log << wide[i] << L"\n";
    int code = 1;
    std::ifstream(std::filesystem::path(IcaclsCode)) >> code;
    return code;
  }
  if (wide.size() == 2 && wide[1] == L"--stubborn") {
    // Stands in for a manager that never reads its stop request.
    Sleep(120000);
    return 0;
  }
  std::vector<std::wstring> positional;
  for (const auto& arg : wide) {
    if (&arg != &wide[0] && arg.rfind(L"--gtest", 0) != 0) positional.push_back(arg);
  }
  InitGoogleTest(wide);
  if (positional.size() != 5) {
    std::fprintf(stderr, "usage: release_install_test VERSION SETUP SIGNED_SETUP FILES SIGNED_FILES\n");
    return 2;
  }
  inputs = Inputs{positional[0], FromLinux(positional[1]), FromLinux(positional[2]), FromLinux(positional[3]),
                  FromLinux(positional[4])};
  return RUN_ALL_TESTS();
}
