// The installer under Wine, in a prefix made fresh for each run
// (run-install-test): silent install, upgrade over a running manager, a
// manager that does not stop, an open settings window, another folder,
// silent uninstall; in the language Windows is shown in (release_install_*_test
// run it with Wine's locale set), the pages, the Start menu entry and the
// README.
//   release_install_test VERSION SETUP SIGNED_SETUP FILES SIGNED_FILES WINGET
// SETUP and SIGNED_SETUP are the unsigned and the signed installer, FILES and
// SIGNED_FILES the unpacked zips beside them, WINGET the signed installer's
// winget installer manifest (Linux paths, seen under Z:).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/E2eSupport.h"
#include "shared/FileUtilsWin.h"
#include "shared/Games.h"
#include "shared/ManagerInstance.h"
#include "shared/Processes.h"
#include "shared/Utilities.h"
#include "tests/config/driver/WindowDriver.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

struct Inputs {
  std::wstring version;
  std::wstring setup;
  std::wstring signedSetup;
  std::wstring files;
  std::wstring signedFiles;
  std::wstring winget;
};
Inputs inputs;

constexpr wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuarrowScreenshotManager";
constexpr wchar_t SettingsKey[] = L"Software\\SHOTWARD";
constexpr wchar_t Work[] = L"C:\\QuarrowRelease";
// The output the player chose in the window, as it stores them.
const std::vector<std::pair<std::wstring, std::wstring>> OutputChoices{
    {L"Format", L"JPEG+PNG"}, {L"SaveFolder", L"C:\\QuarrowRelease\\Chosen Shots"}, {L"Naming", L"Sortable"}};
const std::vector<std::wstring> Programs{L"SHOTWARD.exe", L"WARDSET.exe", L"listcrc.dll"};
// FilesIn sorts by code unit. README.txt and its translations, one for each
// language of Setup.
const std::vector<std::wstring> InstalledFiles{
    L"LICENSE",       L"README.de.txt",    L"README.es.txt", L"README.fr.txt", L"README.ja.txt",
    L"README.pl.txt", L"README.pt-BR.txt", L"README.ru.txt", L"README.txt",    L"README.zh-CN.txt",
    L"SHOTWARD.exe",  L"THIRD-PARTY-NOTICES.txt", L"WARDSET.exe", L"listcrc.dll", L"uninstall.exe"};

// What Setup shows a player whose Windows is shown in the languages these
// tests run it in, and the font NSIS's language file gives its dialogs
// (none: MS Shell Dlg, 8 points).
struct SpokenLanguage {
  LANGID id;
  const char* tag;
  std::wstring menuName;      // the Start menu entry's file, without .lnk
  std::wstring readme;        // the README Apps & features opens
  std::wstring welcomeWords;  // in the welcome page's first sentence
  std::wstring runNow;        // the finish page's first box
  std::wstring confirmWords;  // in the uninstaller's confirm page
  const wchar_t* face;
  int points;
};
const SpokenLanguage Spoken[] = {
    {0x0409, "en", L"Quarrow Screenshot Manager", L"README.txt", L"for you alone; it needs no administrator rights.",
     L"Start the manager now", L"A running manager is stopped first.", nullptr, 8},
    {0x0407, "de", L"Quarrow Screenshot-Manager", L"README.de.txt", L"nur f\u00fcr Sie installiert",
     L"Manager jetzt starten", L"Ein laufender Manager wird zuerst beendet.", nullptr, 8},
    {0x0411, "ja", L"Quarrow \u30b9\u30af\u30ea\u30fc\u30f3\u30b7\u30e7\u30c3\u30c8 \u30de\u30cd\u30fc\u30b8\u30e3\u30fc",
     L"README.ja.txt", L"\u3042\u306a\u305f\u306e\u30a2\u30ab\u30a6\u30f3\u30c8\u3060\u3051\u306b",
     L"\u4eca\u3059\u3050\u30de\u30cd\u30fc\u30b8\u30e3\u30fc\u3092\u8d77\u52d5\u3059\u308b",
     L"\u5b9f\u884c\u4e2d\u306e\u30de\u30cd\u30fc\u30b8\u30e3\u30fc\u3092\u5148\u306b\u505c\u6b62\u3057\u307e\u3059",
     L"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af", 9},
    {0x0804, "zh-CN", L"Quarrow \u622a\u56fe\u7ba1\u7406\u5668", L"README.zh-CN.txt", L"\u4e0d\u9700\u8981\u7ba1\u7406\u5458\u6743\u9650",
     L"\u7acb\u5373\u542f\u52a8\u7ba1\u7406\u5668", L"\u5c06\u5148\u505c\u6b62\u6b63\u5728\u8fd0\u884c\u7684\u7ba1\u7406\u5668", L"\u5b8b\u4f53", 9},
    {0x0419, "ru", L"Quarrow \u2014 \u043c\u0435\u043d\u0435\u0434\u0436\u0435\u0440 \u0441\u043a\u0440\u0438\u043d\u0448\u043e\u0442\u043e\u0432", L"README.ru.txt", L"\u0442\u043e\u043b\u044c\u043a\u043e \u0434\u043b\u044f \u0432\u0430\u0441",
     L"\u0417\u0430\u043f\u0443\u0441\u0442\u0438\u0442\u044c \u043c\u0435\u043d\u0435\u0434\u0436\u0435\u0440 \u0441\u0435\u0439\u0447\u0430\u0441", L"\u0421\u043d\u0430\u0447\u0430\u043b\u0430 \u0431\u0443\u0434\u0435\u0442 \u043e\u0441\u0442\u0430\u043d\u043e\u0432\u043b\u0435\u043d \u0437\u0430\u043f\u0443\u0449\u0435\u043d\u043d\u044b\u0439 \u043c\u0435\u043d\u0435\u0434\u0436\u0435\u0440.", nullptr, 8},
    {0x040C, "fr", L"Quarrow \u2013 Gestionnaire de captures d'\u00e9cran", L"README.fr.txt", L"pour vous seul",
     L"D\u00e9marrer le gestionnaire maintenant", L"Un gestionnaire en cours d'ex\u00e9cution est d'abord arr\u00eat\u00e9.", nullptr, 8},
    {0x040A, "es", L"Quarrow \u2013 Gestor de capturas de pantalla", L"README.es.txt", L"solo para usted",
     L"Iniciar el gestor ahora", L"Primero se detiene el gestor si est\u00e1 en ejecuci\u00f3n.", nullptr, 8},
    {0x0415, "pl", L"Quarrow \u2013 Mened\u017cer zrzut\u00f3w ekranu", L"README.pl.txt", L"tylko dla Ciebie",
     L"Uruchom mened\u017cer teraz", L"Uruchomiony mened\u017cer zostanie najpierw zatrzymany.", nullptr, 8},
    {0x0416, "pt-BR", L"Quarrow \u2013 Gerenciador de capturas de tela", L"README.pt-BR.txt", L"s\u00f3 para voc\u00ea",
     L"Iniciar o gerenciador agora", L"Se o gerenciador estiver em execu\u00e7\u00e3o, ele ser\u00e1 parado primeiro.", nullptr, 8},
};

// The row of the language Windows is shown in (es-ES is 0x0C0A, Setup's
// Spanish 0x040A: by the primary language), or nullptr.
const SpokenLanguage* SpokenNow() {
  for (const auto& language : Spoken) {
    if (PRIMARYLANGID(language.id) == PRIMARYLANGID(GetUserDefaultUILanguage())) return &language;
  }
  return nullptr;
}

std::wstring FromLinux(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + path;
}

// Stands in for icacls.exe: what it was given, one argument a line, its
// whole command line (the quoting Setup gave it), and the exit code the test
// asked for.
constexpr wchar_t IcaclsLog[] = L"C:\\QuarrowRelease\\icacls.log";
constexpr wchar_t IcaclsCommandLine[] = L"C:\\QuarrowRelease\\icacls.cmdline";
constexpr wchar_t IcaclsCode[] = L"C:\\QuarrowRelease\\icacls.code";

// Runs a Unix program in folder. Wine starts one given by its Z: path but
// answers its start as failed: only its effect tells.
void RunUnix(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
  testsupport::Child unix(L"Z:\\usr\\bin\\" + program, arguments, folder);
  unix.Wait(10s);
}

// The owner of a file or folder as text (S-1-...), or "".
std::wstring OwnerOf(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return L"";
  std::wstring sid;
  wchar_t* text = nullptr;
  if (ConvertSidToStringSidW(owner, &text)) {
    sid = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sid;
}

// A value of the uninstall entry winget's installer manifest declares, as
// scripts/package writes it: "Key: 'text'" lines under AppsAndFeaturesEntries.
std::optional<std::wstring> DeclaredEntryValue(const std::wstring& manifest, const std::string& key) {
  const auto bytes = ReadAll(manifest);
  std::string text(bytes.begin(), bytes.end());
  const auto block = text.find("\nAppsAndFeaturesEntries:\n");
  if (block == std::string::npos) return std::nullopt;
  std::size_t line = block + 1;
  while ((line = text.find('\n', line)) != std::string::npos) {
    ++line;
    if (line >= text.size() || text[line] != ' ') break;  // the block ends at the next top-level key
    std::size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(line, end - line);
    const auto at = entry.find_first_not_of(" -");
    if (at == std::string::npos || entry.compare(at, key.size() + 2, key + ": ") != 0) continue;
    std::string value = entry.substr(at + key.size() + 2);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
      for (std::size_t q = value.find("''"); q != std::string::npos; q = value.find("''", q + 1)) value.erase(q, 1);
    }
    return WideFromUtf8(value);
  }
  return std::nullopt;
}

std::wstring DefaultFolder() { return LocalAppData() + L"\\Programs\\Quarrow Screenshot Manager"; }
std::wstring MenuLink() { return KnownFolder(CSIDL_PROGRAMS) + L"\\Quarrow Screenshot Manager.lnk"; }
std::wstring MenuLinkNamed(const std::wstring& name) { return KnownFolder(CSIDL_PROGRAMS) + L"\\" + name + L".lnk"; }
// The shortcuts right in the Start menu's Programs.
std::vector<std::wstring> MenuEntries() {
  std::vector<std::wstring> links;
  for (const auto& name : FilesIn(KnownFolder(CSIDL_PROGRAMS))) {
    if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == L".lnk") links.push_back(name);
  }
  return links;
}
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
    RemoveTree(OutputChoices[1].second);
    RemoveTree(Documents_ + L"\\My Games");
    DeleteFileW(LoginLink().c_str());
    DeleteFileW(MenuLink().c_str());
    for (const auto& language : Spoken) DeleteFileW(MenuLinkNamed(language.menuName).c_str());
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
  // winget knows an installed copy by the entry its manifest declares: the
  // key's name is the product code, and the name, publisher and version are
  // what Setup wrote.
  const std::wstring keyName = StripPath(UninstallKey);
  EXPECT_EQ(DeclaredEntryValue(inputs.winget, "ProductCode").value_or(L"<missing>"), keyName);
  for (const char* value : {"DisplayName", "Publisher", "DisplayVersion"}) {
    const std::wstring name = WideFromUtf8(value);
    EXPECT_EQ(DeclaredEntryValue(inputs.winget, value).value_or(L"<missing>"),
              ReadText(UninstallKey, name.c_str()).value_or(L"<not in the registry>"))
        << value;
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
  for (const auto& [key, value] : OutputChoices) SetSetting(key, value);
  MakeLoginLink(folder);
  const auto link = ReadAll(LoginLink());
  Process manager;
  StartManager(manager, folder);

  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  EXPECT_TRUE(manager.Wait(1s).has_value()) << "the earlier manager still runs";
  for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.files + L"\\" + name));
  EXPECT_EQ(FilesIn(folder), InstalledFiles);
  EXPECT_EQ(GetSetting(L"Quality").value_or(L"<missing>"), L"55");
  for (const auto& [key, value] : OutputChoices) EXPECT_EQ(GetSetting(key).value_or(L"<missing>"), value);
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
  // A manager (it holds the session's manager object) that ignores the stop
  // request.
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

// The manager is known by the object it holds, not by its name: a program
// named SHOTWARD.exe that is no manager neither holds up nor stops Setup and
// the uninstaller.
TEST_F(Release, AProgramMerelyNamedShotwardDoesNotHoldUpSetupOrTheUninstaller) {
  const std::wstring elsewhere = std::wstring(Work) + L"\\Tools";
  MakeFolders(elsewhere);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_TRUE(CopyFileW(self, (elsewhere + L"\\SHOTWARD.exe").c_str(), FALSE));
  Process decoy;
  Start(decoy, elsewhere + L"\\SHOTWARD.exe", L"--decoy");
  ASSERT_TRUE(WaitUntil([] { return !ProcessesNamed(L"SHOTWARD.exe").empty(); }, 10s));

  for (const bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade ? "upgrade" : "first installation");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "Setup waited for the namesake";
    EXPECT_EQ(FilesIn(DefaultFolder()), InstalledFiles);
  }
  EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"") << "a stop request was left for the namesake";
  ASSERT_EQ(RunSetup(DefaultFolder() + L"\\uninstall.exe", L"/S"), DWORD{0});
  EXPECT_TRUE(WaitForUninstall(DefaultFolder()));
  EXPECT_TRUE(decoy.Running()) << "the namesake was ended";
  EXPECT_EQ(Managers().size(), 1u) << "a manager was started";
}

// The settings window holds WARDSET.exe open, so neither the upgrade nor the
// uninstaller may change anything. A silent upgrade, which cannot ask to
// close the window, finds it before it stops anything: the manager runs on
// untouched. The uninstaller stops the manager first and starts it again.
TEST_F(Release, AnOpenSettingsWindowChangesNothingAndNoManagerIsLeftStopped) {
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
    if (uninstall) {
      // The uninstaller goes on in a copy of itself in the temporary folder.
      EXPECT_TRUE(manager.Wait(30s).has_value()) << "the manager was not asked to stop";
    } else {
      EXPECT_TRUE(manager.Running()) << "the manager was stopped before the window was found";
      EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"") << "the manager was asked to stop";
    }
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

std::vector<std::wstring> Lines(const wchar_t* file) {
  std::wifstream log{std::filesystem::path(file)};
  std::vector<std::wstring> lines;
  for (std::wstring line; std::getline(log, line);) lines.push_back(line);
  return lines;
}
std::vector<std::wstring> IcaclsCalls() { return Lines(IcaclsLog); }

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
    ForgetCalls();
    DeleteFileW(IcaclsCode);
    Release::TearDown();
  }
  static constexpr wchar_t OverridesKey[] = L"Software\\Wine\\DllOverrides";
  static void AnswerWith(int code) { std::ofstream(std::filesystem::path(IcaclsCode)) << code; }
  static void ForgetCalls() {
    DeleteFileW(IcaclsLog);
    DeleteFileW(IcaclsCommandLine);
  }
  // The one icacls call Setup makes for folder: the player, SYSTEM and the
  // Administrators, inheritance cut, each argument quoted where it must be.
  static void ExpectRestricted(const std::wstring& folder) {
    const std::wstring sid = OwnSid();
    ASSERT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << Narrow(sid);
    const std::vector<std::wstring> expected{folder,
                                             L"/inheritance:r",
                                             L"/grant:r",
                                             L"*" + sid + L":(OI)(CI)F",
                                             L"*S-1-5-18:(OI)(CI)F",
                                             L"*S-1-5-32-544:(OI)(CI)F"};
    EXPECT_EQ(IcaclsCalls(), expected);
    EXPECT_EQ(Lines(IcaclsCommandLine),
              std::vector<std::wstring>{L"\"" + SystemIcacls() + L"\" \"" + folder + L"\" /inheritance:r /grant:r \"*" + sid +
                                        L":(OI)(CI)F\" \"*S-1-5-18:(OI)(CI)F\" \"*S-1-5-32-544:(OI)(CI)F\""});
  }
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
  ExpectRestricted(folder);
  EXPECT_EQ(FilesIn(folder), InstalledFiles);
}

// A folder outside the profile that is already there is used only when it is
// the player's: its owner can always take write access back after icacls and
// replace SHOTWARD.exe, which runs at the player's login. Wine keeps no ACLs
// but reads a file's owner from its Unix owner: the user it runs as is the
// token's user, any other Unix user another account (S-1-5-7).
TEST_F(ReleaseAcl, AFolderOutsideTheProfileIsUsedOnlyWhenSetupMakesItOrThePlayerOwnsIt) {
  enum class Made { BySetup, ByThePlayer, ByAnother };
  const struct {
    const char* name;
    Made made;
  } cases[] = {{"made by Setup", Made::BySetup}, {"made by the player", Made::ByThePlayer}, {"another user's", Made::ByAnother}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CleanUp();
    ForgetCalls();
    AnswerWith(0);
    const std::wstring tools = std::wstring(Work) + L"\\Tools";
    const std::wstring folder = tools + L"\\Owned";
    if (each.made != Made::BySetup) MakeFolders(folder);
    if (each.made == Made::ByAnother) {
      RunUnix(L"chown", L"65534 Owned", tools);
      if (!WaitUntil([&] { return !OwnerOf(folder).empty() && OwnerOf(folder) != OwnSid(); }, 10s))
        GTEST_SKIP() << "no folder of another Unix user (Wine runs as root here)";
    }
    const std::wstring owner = OwnerOf(folder);

    const auto code = RunSetup(inputs.setup, L"/S /D=" + folder);
    if (each.made == Made::ByAnother) {
      EXPECT_EQ(code, DWORD{2}) << "the installer must end as aborted";
      EXPECT_TRUE(IcaclsCalls().empty()) << "icacls was run";
      EXPECT_TRUE(Exists(folder));
      EXPECT_TRUE(FilesIn(folder).empty()) << "files in another user's folder";
      EXPECT_EQ(OwnerOf(folder), owner);
      EXPECT_FALSE(KeyExists(UninstallKey));
      EXPECT_FALSE(Exists(MenuLink()));
    } else {
      EXPECT_EQ(code, DWORD{0});
      EXPECT_EQ(FilesIn(folder), InstalledFiles);
      EXPECT_EQ(ReadText(UninstallKey, L"InstallLocation").value_or(L"<missing>"), folder);
      ExpectRestricted(folder);
    }
  }
}

// "." and ".." in /D= are resolved before anything is decided or stored: a
// path that begins with the profile's may lead out of it.
TEST_F(ReleaseAcl, AFolderGivenWithDotsIsJudgedInstalledAndStoredByItsCanonicalPath) {
  const std::wstring profile = KnownFolder(CSIDL_PROFILE);
  const struct {
    const char* name;
    std::wstring given;
    std::wstring canonical;
    bool outside;
  } cases[] = {
      {"out of the profile through ..", profile + L"\\..\\..\\QuarrowRelease\\Tools\\Dotted",
       std::wstring(Work) + L"\\Tools\\Dotted", true},
      {"inside it through . and ..", profile + L"\\Quarrow Games\\.\\..\\Quarrow Dotted", profile + L"\\Quarrow Dotted",
       false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CleanUp();
    ForgetCalls();
    AnswerWith(0);
    ASSERT_EQ(RunSetup(inputs.setup, L"/S /D=" + each.given), DWORD{0});
    EXPECT_EQ(FilesIn(each.canonical), InstalledFiles);
    const std::wstring quoted = L"\"" + each.canonical + L"\\uninstall.exe\"";
    EXPECT_EQ(ReadText(UninstallKey, L"InstallLocation").value_or(L"<missing>"), each.canonical);
    EXPECT_EQ(ReadText(UninstallKey, L"UninstallString").value_or(L"<missing>"), quoted);
    EXPECT_EQ(Lower(LinkTarget(MenuLink())), Lower(each.canonical + L"\\WARDSET.exe"));
    if (each.outside) {
      ExpectRestricted(each.canonical);
    } else {
      EXPECT_TRUE(IcaclsCalls().empty()) << "icacls was run for a folder in the profile";
    }
    if (Exists(each.canonical + L"\\uninstall.exe")) {
      EXPECT_EQ(RunSetup(each.canonical + L"\\uninstall.exe", L"/S"), DWORD{0});
      EXPECT_TRUE(WaitForUninstall(each.canonical));
    }
    RemoveTree(profile + L"\\Quarrow Dotted");
  }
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

// Under Wine a Unix link shows as a plain file and deleting it by name
// deletes what it leads to: the uninstaller removes only the regular files in
// its folder and leaves a link in place of one alone, with what it leads to.
TEST_F(Release, TheUninstallerLeavesALinkInPlaceOfItsFileAndWhatItLeadsTo) {
  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  const std::wstring folder = DefaultFolder();
  const std::wstring tools = std::wstring(Work) + L"\\Tools";
  MakeFolders(tools);
  const std::wstring outside = tools + L"\\notes.txt";
  const std::string theirs = "The player's notes, outside the installation.\r\n";
  std::ofstream(std::filesystem::path(outside), std::ios::binary) << theirs;
  ASSERT_TRUE(DeleteFileW((folder + L"\\README.txt").c_str()));
  const std::wstring target = UnixPathOf(outside);
  ASSERT_FALSE(target.empty());
  RunUnix(L"ln", L"-s \"" + target + L"\" README.txt", folder);
  // Removed from the Unix side: removing it from here would delete notes.txt.
  struct RemoveLink {
    std::wstring folder;
    ~RemoveLink() {
      RunUnix(L"rm", L"-f README.txt", folder);
      std::this_thread::sleep_for(500ms);
    }
  } removeLink{folder};
  ASSERT_TRUE(WaitUntil([&] { return ReadAll(folder + L"\\README.txt").size() == theirs.size(); }, 10s))
      << "no link in place of README.txt";

  ASSERT_EQ(RunSetup(folder + L"\\uninstall.exe", L"/S"), DWORD{0});
  ASSERT_TRUE(WaitForUninstall(folder)) << "the uninstaller did not finish";
  const auto left = ReadAll(outside);
  EXPECT_EQ(std::string(left.begin(), left.end()), theirs) << "the file the link leads to";
  EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"README.txt"}) << "our regular files go, the link stays";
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
    // A picture in the player's chosen folder is the player's.
    const std::wstring chosen = OutputChoices[1].second + L"\\Oblivion\\2011-03-05 14-07-09.png";
    MakeFolders(OutputChoices[1].second + L"\\Oblivion");
    WriteBitmap(chosen, 4, 4, UtcTime(2011, 3, 5, 13, 7, 9));
    const auto chosenPicture = ReadAll(chosen);
    const std::wstring other = std::wstring(Work) + L"\\Tools\\Portable";
    MakeLoginLink(ours ? folder : other);
    Process manager;
    StartManager(manager, folder);
    const std::wstring jpeg = Converted(game);
    ASSERT_FALSE(jpeg.empty());
    const auto picture = ReadAll(jpeg);
    // Chosen after that screenshot, as a player does.
    for (const auto& [key, value] : OutputChoices) SetSetting(key, value);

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
    EXPECT_EQ(ReadAll(chosen), chosenPicture) << "the picture in the chosen folder";
    EXPECT_TRUE(Exists(game));
  }
}

// Setup speaks the language Windows is shown in, also silently: its Start
// menu entry is named in it and Apps & features opens its README. An
// earlier Setup's entry (1.0.0's, in English, with no name stored; one in
// another language) goes with the upgrade, so that the player finds one
// entry; the uninstaller leaves none, whatever the language it was made in.
TEST_F(Release, ASilentInstallSpeaksWindowsDisplayLanguageAndLeavesOneMenuEntry) {
  const SpokenLanguage* spoken = SpokenNow();
  if (!spoken) GTEST_SKIP() << "Windows is shown in a language the table has no row for";
  const SpokenLanguage& other = spoken->id == Spoken[0].id ? Spoken[1] : Spoken[0];
  const struct {
    const char* name;
    std::wstring earlierEntry;  // what the earlier Setup left, or none
    bool nameStored;
  } cases[] = {
      {"a first installation", L"", false},
      {"over 1.0.0's English entry", Spoken[0].menuName, false},
      {"over an entry in another language", other.menuName, true},
  };
  const std::wstring entry = spoken->menuName + L".lnk";
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CleanUp();
    ASSERT_EQ(RunSetup(inputs.signedSetup, L"/S"), DWORD{0});
    const std::wstring folder = DefaultFolder();
    EXPECT_EQ(FilesIn(folder), InstalledFiles);
    EXPECT_EQ(MenuEntries(), std::vector<std::wstring>{entry});
    std::wstring target, workingFolder, arguments, icon, description, hotKey;
    std::int32_t style = 0;
    ASSERT_TRUE(GetShortcut(MenuLinkNamed(spoken->menuName), target, workingFolder, arguments, style, icon, description,
                            hotKey));
    EXPECT_EQ(Lower(target), Lower(folder + L"\\WARDSET.exe"));
    EXPECT_NE(description.find(L"Quarrow Screenshot Manager"), std::wstring::npos) << Narrow(description);
    EXPECT_EQ(ReadText(UninstallKey, L"Readme").value_or(L"<missing>"), folder + L"\\" + spoken->readme);
    EXPECT_TRUE(SameBytes(folder + L"\\" + spoken->readme, inputs.signedFiles + L"\\" + spoken->readme));
    EXPECT_EQ(ReadText(UninstallKey, L"Installer Language").value_or(L"<missing>"), std::to_wstring(spoken->id));

    if (!each.earlierEntry.empty()) {
      // The earlier Setup's entry in place of this one's.
      ASSERT_TRUE(DeleteFileW(MenuLinkNamed(spoken->menuName).c_str()));
      ASSERT_TRUE(SaveShortcut(MenuLinkNamed(each.earlierEntry), folder + L"\\WARDSET.exe", L"", L"", 1,
                               folder + L"\\WARDSET.exe", L"", L""));
      if (each.nameStored) {
        ASSERT_TRUE(e2e::WriteText(HKEY_CURRENT_USER, UninstallKey, L"MenuLink", each.earlierEntry + L".lnk"));
      } else {
        DeleteValue(HKEY_CURRENT_USER, UninstallKey, L"MenuLink");
      }
      ASSERT_EQ(MenuEntries(), std::vector<std::wstring>{each.earlierEntry + L".lnk"});
    }
    ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
    EXPECT_EQ(MenuEntries(), std::vector<std::wstring>{entry}) << "one entry after the upgrade, in this language";
    EXPECT_EQ(ReadText(UninstallKey, L"MenuLink").value_or(L"<missing>"), entry);

    ASSERT_EQ(RunSetup(folder + L"\\uninstall.exe", L"/S"), DWORD{0});
    ASSERT_TRUE(WaitForUninstall(folder)) << "the uninstaller did not finish";
    EXPECT_TRUE(MenuEntries().empty());
    EXPECT_FALSE(Exists(folder)) << "a README or another file was left";
  }
}

// --- The pages of Setup and of the uninstaller, with their windows under
// Xvfb, at 96 and 144 DPI, in Wine's Tahoma and in the font Wine draws
// without it: every text shows whole, and each page is written as a PNG into
// the build tree for the eye.

constexpr wchar_t Product[] = L"Quarrow Screenshot Manager";

// A visible top-level dialog whose caption begins with the product's name.
HWND FindSetupWindow(DWORD processId, std::chrono::milliseconds timeout) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  WaitUntil(
      [&] {
        search.found = nullptr;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
              auto& wanted = *reinterpret_cast<Search*>(data);
              wchar_t name[64] = {};
              GetClassNameW(window, name, 64);
              DWORD owner = 0;
              GetWindowThreadProcessId(window, &owner);
              if (!IsWindowVisible(window) || std::wstring(name) != L"#32770") return TRUE;
              if (wanted.processId != 0 && owner != wanted.processId) return TRUE;
              const std::wstring caption = driver::Text(window);
              if (caption.compare(0, wcslen(Product), Product) != 0) return TRUE;
              wanted.found = window;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout);
  return search.found;
}

// The page shown: the outer window's visible child dialog.
HWND CurrentPage(HWND outer) {
  HWND found = nullptr;
  for (HWND child = GetWindow(outer, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (IsWindowVisible(child) && std::wstring(name) == L"#32770") found = child;
  }
  return found;
}

std::vector<HWND> VisibleDescendants(HWND root) {
  std::vector<HWND> found;
  EnumChildWindows(
      root,
      [](HWND window, LPARAM data) -> BOOL {
        if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The font a control of Setup draws with. Another process's font handle
// cannot be read, but Setup's fonts are few: its dialogs' own (MS Shell Dlg,
// 8 points), the bold one of the header's title, and the large bold one of
// the titles of the welcome and finish pages; a handle tells which one a
// control has.
struct SetupFonts {
  HFONT dialog;  // the outer window's
  HFONT page;    // the page's, a dialog of its own
  HFONT header;
};
// Wine draws MS Shell Dlg in Tahoma where it has Tahoma; face is what this
// process asks for to draw the same.
std::optional<LOGFONTW> FontOf(HWND control, const SetupFonts& fonts, int dpi, const wchar_t* face, int size) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  logical.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(logical.lfFaceName, face);
  int points = size;
  if (font == fonts.dialog || font == fonts.page) {
    logical.lfWeight = FW_NORMAL;
  } else if (font == fonts.header) {
    logical.lfWeight = FW_BOLD;
  } else if (GetDlgCtrlID(control) >= 1200) {  // the welcome and finish pages' controls
    logical.lfWeight = FW_BOLD;
    points = 12;
  } else {
    return std::nullopt;
  }
  logical.lfHeight = -MulDiv(points, dpi, 72);
  return logical;
}

// What does not show whole in each visible text of the window: a label's
// lines below its box or a word wider than it, a check box's or button's
// caption wider than its room. Empty when everything fits.
std::vector<std::string> CutTexts(HWND outer, const std::string& page, int dpi, const wchar_t* asked, int points,
                                  std::wstring& face) {
  std::vector<std::string> cut;
  const WindowDc screen(nullptr);
  const SetupFonts fonts{reinterpret_cast<HFONT>(SendMessageW(outer, WM_GETFONT, 0, 0)),
                         reinterpret_cast<HFONT>(SendMessageW(CurrentPage(outer), WM_GETFONT, 0, 0)),
                         reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(outer, 1037), WM_GETFONT, 0, 0))};
  for (const HWND control : VisibleDescendants(outer)) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    const std::wstring kind = name;
    const std::wstring text = driver::Text(control);
    if ((kind != L"Static" && kind != L"Button") || text.empty()) continue;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    const std::string what = page + ": \"" + Narrow(text) + "\"";
    const auto logical = FontOf(control, fonts, dpi, asked, points);
    if (!logical) {
      cut.push_back(what + ": a font of its own");
      continue;
    }
    const GdiObject font(CreateFontIndirectW(&*logical));
    const HGDIOBJ old = SelectObject(screen.Get(), font.Get());
    wchar_t drawn[LF_FACESIZE] = {};
    GetTextFaceW(screen.Get(), LF_FACESIZE, drawn);
    face = drawn;
    RECT box{};
    GetClientRect(control, &box);
    const int width = box.right, height = box.bottom;
    if (kind == L"Static") {
      const DWORD type = style & SS_TYPEMASK;
      if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP) {
        RECT need{0, 0, width, 0};
        UINT flags = DT_CALCRECT | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0u);
        if (type != SS_LEFTNOWORDWRAP) flags |= DT_WORDBREAK;
        DrawTextW(screen.Get(), text.c_str(), -1, &need, flags);
        if (need.bottom > height || need.right > width) {
          cut.push_back(what + " (" + std::to_string(GetDlgCtrlID(control)) + ")" + ": needs " + std::to_string(need.right) + "x" + std::to_string(need.bottom) +
                        " in " + std::to_string(width) + "x" + std::to_string(height));
        }
      }
    } else {
      const DWORD type = style & BS_TYPEMASK;
      const bool box_ = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                        type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
      if (box_ || push) {
        RECT need{0, 0, 0, 0};
        DrawTextW(screen.Get(), text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
        const int room = width - (box_ ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 4);
        if (need.right > room || need.bottom > height) {
          cut.push_back(what + ": needs " + std::to_string(need.right) + "x" + std::to_string(need.bottom) +
                        " in " + std::to_string(room) + "x" + std::to_string(height));
        }
      }
    }
    SelectObject(screen.Get(), old);
  }
  return cut;
}

// Presses one of the outer window's buttons (1 Next, Install, Finish, Close;
// 2 Cancel) as a click would, without waiting for what it starts.
void Press(HWND outer, int id) {
  PostMessageW(outer, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(outer, id)));
}

HWND CheckBoxCaptioned(HWND page, const std::wstring& caption) {
  for (const HWND control : VisibleDescendants(page)) {
    if (driver::Text(control) == caption) return control;
  }
  return nullptr;
}

class Pages : public Release {
 protected:
  static std::wstring FontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Fonts";
  }
  // Windows ships Tahoma; a fresh prefix has none and Wine draws another font.
  // Wine's own Tahoma goes into the prefix's Fonts folder, which each new
  // process reads, and into this process, which measures, as a font of its
  // own (its list of fonts was read when it began).
  void UseTahoma(bool use) {
    for (const wchar_t* font : {L"tahoma.ttf", L"tahomabd.ttf"}) {
      const std::wstring installed = FontsFolder() + L"\\" + font;
      const std::wstring wine = std::wstring(L"Z:\\usr\\share\\wine\\fonts\\") + font;
      if (use) {
        CopyFileW(wine.c_str(), installed.c_str(), TRUE);
        if (!privateTahoma_ && AddFontResourceExW(wine.c_str(), FR_PRIVATE, nullptr) > 0) added_.push_back(wine);
      } else {
        DeleteFileW(installed.c_str());
      }
    }
    privateTahoma_ = privateTahoma_ || use;
  }
  bool privateTahoma_ = false;
  std::vector<std::wstring> added_;
  // Whether a new process draws Tahoma when it asks for it.
  static bool TahomaDrawn() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring probe = self;
    probe = probe.substr(0, probe.rfind(L'\\') + 1) + L"quarrow_fontface.exe";
    Process face;
    Start(face, probe, L"Tahoma");
    return face.Wait(20s) == std::optional<DWORD>{0};
  }
  void SetUp() override {
    wchar_t display[64] = {};
    if (GetEnvironmentVariableW(L"DISPLAY", display, 64) == 0) GTEST_SKIP() << "no X display";
    Release::SetUp();
    SetProcessDPIAware();
    // No window manager under Xvfb: Wine draws the captions itself.
    WriteText(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Decorated", L"N");
  }
  void TearDown() override {
    for (const auto& place : DpiPlaces) DeleteValue(place.first, place.second, L"LogPixels");
    UseTahoma(false);
    for (const auto& font : added_) RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
    Release::TearDown();
  }
  int dpi_ = 96;
  // The font of the dialogs when the language's file names one.
  const wchar_t* languageFace_ = nullptr;
  int languagePoints_ = 8;
  void SetDpi(int dpi) {
    dpi_ = dpi;
    for (const auto& place : DpiPlaces) WriteNumber(place.first, place.second, L"LogPixels", static_cast<DWORD>(dpi));
  }
  static inline const std::vector<std::pair<HKEY, const wchar_t*>> DpiPlaces{
      {HKEY_CURRENT_USER, L"Control Panel\\Desktop"},
      {HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"}};

  // Waits for a page other than previous whose Next button is enabled, then
  // checks its texts and writes its picture.
  HWND NextPage(HWND outer, HWND previous, const std::string& name, bool tahoma) {
    HWND page = nullptr;
    const bool shown = WaitUntil(
        [&] {
          page = CurrentPage(outer);
          return page && page != previous && IsWindowEnabled(GetDlgItem(outer, 1));
        },
        60s);
    EXPECT_TRUE(shown) << name << ": the page did not come";
    if (!shown) return nullptr;
    Sleep(700);  // drawn at the window's next paint
    std::wstring face;
    const wchar_t* asked = languageFace_ ? languageFace_ : tahoma ? L"Tahoma" : L"MS Shell Dlg";
    for (const auto& fault : CutTexts(outer, name, dpi_, asked, languagePoints_, face)) ADD_FAILURE() << fault;
    if (languageFace_) {
      // The language's own font: whatever Wine draws for it, not Tahoma.
      EXPECT_NE(face, L"Tahoma") << name;
    } else if (tahoma) {
      EXPECT_EQ(face, L"Tahoma") << name;
    } else {
      EXPECT_NE(face, L"Tahoma") << name;
    }
    const std::wstring file = std::wstring(QUARROW_SCREENSHOT_DIR) + L"\\" + std::wstring(name.begin(), name.end()) + L".png";
    EXPECT_TRUE(driver::SaveWindowPng(outer, file)) << name;
    return page;
  }
};

TEST_F(Pages, EveryPageOfSetupAndTheUninstallerShowsItsTextsWhole) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  bool settingsAsked = false;
  // The font Wine draws without Tahoma first: this process has not seen it.
  for (const bool tahoma : {false, true}) {
    UseTahoma(tahoma);
    ASSERT_EQ(TahomaDrawn(), tahoma) << (tahoma ? "Tahoma is not drawn" : "Tahoma is still drawn");
    for (const int dpi : {96, 144}) {
      const std::string run = std::to_string(dpi) + "dpi-" + (tahoma ? "tahoma" : "substitute");
      SCOPED_TRACE(run);
      CleanUp();
      SetDpi(dpi);
      RegisterGame();

      Process setup;
      Start(setup, inputs.setup, L"");
      const HWND outer = FindSetupWindow(setup.Id(), 30s);
      ASSERT_NE(outer, nullptr) << "no Setup window";
      HWND page = NextPage(outer, nullptr, "setup-" + run + "-1-welcome", tahoma);
      ASSERT_NE(page, nullptr);
      Press(outer, 1);
      page = NextPage(outer, page, "setup-" + run + "-2-folder", tahoma);
      ASSERT_NE(page, nullptr);
      Press(outer, 1);
      page = NextPage(outer, page, "setup-" + run + "-3-installed", tahoma);
      ASSERT_NE(page, nullptr);
      Press(outer, 1);
      page = NextPage(outer, page, "setup-" + run + "-4-finish", tahoma);
      ASSERT_NE(page, nullptr);

      // A game is installed and no manager runs: starting it is ticked; the
      // two others are the player's choice.
      const HWND startNow = CheckBoxCaptioned(page, L"Start the manager now");
      const HWND atLogin = CheckBoxCaptioned(page, L"Start the manager at login");
      const HWND settings = CheckBoxCaptioned(page, L"Open the settings window now");
      ASSERT_TRUE(startNow && atLogin && settings) << "the finish page lacks one of its three boxes";
      EXPECT_TRUE(driver::Checked(startNow));
      EXPECT_TRUE(driver::Enabled(startNow));
      EXPECT_FALSE(driver::Checked(atLogin));
      EXPECT_FALSE(driver::Checked(settings));
      const bool openSettings = !settingsAsked;
      if (openSettings) {
        driver::Click(settings);
        EXPECT_TRUE(driver::Checked(settings));
        settingsAsked = true;
      }
      Press(outer, 1);
      EXPECT_EQ(setup.Wait(30s), std::optional<DWORD>{0});
      const std::wstring folder = DefaultFolder();
      EXPECT_TRUE(WaitUntil([] { return Managers().size() == 1; }, 20s)) << "Start the manager now did not";
      if (!Managers().empty()) {
        EXPECT_EQ(Lower(Managers()[0].image), Lower(folder + L"\\SHOTWARD.exe"));
      }
      EXPECT_FALSE(Exists(LoginLink()));
      if (openSettings) {
        EXPECT_TRUE(WaitUntil([] { return !ProcessesNamed(L"WARDSET.exe").empty(); }, 20s))
            << "the settings window was not opened";
        for (const DWORD id : ProcessesNamed(L"WARDSET.exe")) EndProcess(id);
        WaitUntil([] { return ProcessesNamed(L"WARDSET.exe").empty(); }, 10s);
      } else {
        Sleep(1000);
        EXPECT_TRUE(ProcessesNamed(L"WARDSET.exe").empty()) << "the settings window was opened unasked";
      }

      Process uninstaller;
      Start(uninstaller, folder + L"\\uninstall.exe", L"");
      // It goes on in a copy of itself in the temporary folder.
      const HWND unOuter = FindSetupWindow(0, 30s);
      ASSERT_NE(unOuter, nullptr) << "no uninstaller window";
      page = NextPage(unOuter, nullptr, "uninstall-" + run + "-1-confirm", tahoma);
      ASSERT_NE(page, nullptr);
      Press(unOuter, 1);
      page = NextPage(unOuter, page, "uninstall-" + run + "-2-removed", tahoma);
      ASSERT_NE(page, nullptr);
      Press(unOuter, 1);
      EXPECT_TRUE(WaitForUninstall(folder));
      EXPECT_TRUE(Managers().empty()) << "the uninstaller left the manager running";
    }
  }
}

// Whether a visible text of the window holds words.
bool ShowsText(HWND window, const std::wstring& words) {
  for (const HWND control : VisibleDescendants(window)) {
    if (driver::Text(control).find(words) != std::wstring::npos) return true;
  }
  return false;
}

// Setup and the uninstaller in the language Windows is shown in, NSIS's
// texts and ours, every text whole in the language's font at 96 and 144 DPI;
// their pictures are written for the eye (docs/installer-<language>-*.png).
TEST_F(Pages, TheWizardSpeaksWindowsDisplayLanguage) {
  const SpokenLanguage* spoken = SpokenNow();
  if (!spoken) GTEST_SKIP() << "Windows is shown in a language the table has no row for";
  if (spoken->id == Spoken[0].id) GTEST_SKIP() << "English: EveryPageOfSetupAndTheUninstallerShowsItsTextsWhole";
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  // Windows of every language ships Tahoma.
  UseTahoma(true);
  languageFace_ = spoken->face;
  languagePoints_ = spoken->points;
  for (const int dpi : {96, 144}) {
    const std::string run = std::string("lang-") + spoken->tag + "-" + std::to_string(dpi) + "dpi";
    SCOPED_TRACE(run);
    CleanUp();
    SetDpi(dpi);

    Process setup;
    Start(setup, inputs.setup, L"");
    const HWND outer = FindSetupWindow(setup.Id(), 30s);
    ASSERT_NE(outer, nullptr) << "no Setup window";
    HWND page = NextPage(outer, nullptr, run + "-1-welcome", true);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ShowsText(page, spoken->welcomeWords)) << "the welcome page is not in the language";
    EXPECT_FALSE(ShowsText(page, L"for you alone")) << "English on the welcome page";
    Press(outer, 1);
    page = NextPage(outer, page, run + "-2-folder", true);
    ASSERT_NE(page, nullptr);
    Press(outer, 1);
    page = NextPage(outer, page, run + "-3-installed", true);
    ASSERT_NE(page, nullptr);
    Press(outer, 1);
    page = NextPage(outer, page, run + "-4-finish", true);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(CheckBoxCaptioned(page, spoken->runNow), nullptr) << "the finish page's box is not in the language";
    EXPECT_EQ(CheckBoxCaptioned(page, L"Start the manager now"), nullptr);
    Press(outer, 1);
    EXPECT_EQ(setup.Wait(30s), std::optional<DWORD>{0});
    const std::wstring folder = DefaultFolder();
    EXPECT_EQ(MenuEntries(), std::vector<std::wstring>{spoken->menuName + L".lnk"});

    Process uninstaller;
    Start(uninstaller, folder + L"\\uninstall.exe", L"");
    const HWND unOuter = FindSetupWindow(0, 30s);
    ASSERT_NE(unOuter, nullptr) << "no uninstaller window";
    page = NextPage(unOuter, nullptr, run + "-5-uninstall-confirm", true);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ShowsText(page, spoken->confirmWords)) << "the uninstaller's page is not in the language";
    Press(unOuter, 1);
    page = NextPage(unOuter, page, run + "-6-uninstall-removed", true);
    ASSERT_NE(page, nullptr);
    Press(unOuter, 1);
    EXPECT_TRUE(WaitForUninstall(folder));
    EXPECT_TRUE(MenuEntries().empty());
  }
}

// The uninstaller speaks the language Setup stored for it, whatever Windows
// is shown in now; a stored value that is none of Setup's languages gives
// way to Windows' display language.
TEST_F(Pages, TheUninstallerSpeaksTheLanguageSetupStored) {
  const SpokenLanguage* spoken = SpokenNow();
  if (!spoken) GTEST_SKIP() << "Windows is shown in a language the table has no row for";
  const SpokenLanguage& other = spoken->id == Spoken[0].id ? Spoken[1] : Spoken[0];
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  UseTahoma(true);
  const struct {
    const char* name;
    std::wstring stored;
    const SpokenLanguage& expected;
  } cases[] = {
      {"another language stored", std::to_wstring(other.id), other},
      {"Italian stored, which Setup does not speak", L"1040", *spoken},
      {"nothing stored", L"", *spoken},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CleanUp();
    ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
    if (each.stored.empty()) {
      DeleteValue(HKEY_CURRENT_USER, UninstallKey, L"Installer Language");
    } else {
      ASSERT_TRUE(e2e::WriteText(HKEY_CURRENT_USER, UninstallKey, L"Installer Language", each.stored));
    }
    Process uninstaller;
    Start(uninstaller, DefaultFolder() + L"\\uninstall.exe", L"");
    const HWND unOuter = FindSetupWindow(0, 30s);
    ASSERT_NE(unOuter, nullptr) << "no uninstaller window";
    ASSERT_TRUE(WaitUntil([&] { return CurrentPage(unOuter) != nullptr; }, 30s));
    Sleep(700);
    EXPECT_TRUE(ShowsText(CurrentPage(unOuter), each.expected.confirmWords))
        << "the confirm page is not in " << each.expected.tag;
    Press(unOuter, 2);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(unOuter); }, 30s)) << "the uninstaller did not end";
    EXPECT_TRUE(Exists(DefaultFolder() + L"\\uninstall.exe")) << "cancelled, yet removed";
  }
}

// A message box of Setup's process (a dialog other than its outer window
// whose text is a Static of id 0xFFFF), once it shows; nullptr when none came.
HWND FindMessageBox(DWORD processId, HWND outer, std::chrono::milliseconds timeout) {
  struct Search {
    DWORD processId;
    HWND outer;
    HWND found;
  } search{processId, outer, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
              auto& wanted = *reinterpret_cast<Search*>(data);
              wchar_t name[64] = {};
              GetClassNameW(window, name, 64);
              DWORD owner = 0;
              GetWindowThreadProcessId(window, &owner);
              if (window == wanted.outer || owner != wanted.processId || !IsWindowVisible(window) ||
                  std::wstring(name) != L"#32770" || !GetDlgItem(window, 0xFFFF))
                return TRUE;
              wanted.found = window;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout);
  return search.found;
}

std::wstring MessageText(HWND box) { return driver::Text(GetDlgItem(box, 0xFFFF)); }

// Answers a message box as a click on its button would.
void Answer(HWND box, int id) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// The visible text of the page that begins with lead, or "".
std::wstring TextBeginningWith(HWND page, const std::wstring& lead) {
  for (const HWND control : VisibleDescendants(page)) {
    const std::wstring text = driver::Text(control);
    if (text.compare(0, lead.size(), lead) == 0) return text;
  }
  return L"";
}

void SaveMessageBox(HWND box, const std::string& name) {
  Sleep(700);  // drawn at the window's next paint
  const std::wstring file = std::wstring(QUARROW_SCREENSHOT_DIR) + L"\\" + std::wstring(name.begin(), name.end()) + L".png";
  EXPECT_TRUE(driver::SaveWindowPng(box, file)) << name;
}

// An upgrade from an older version with the manager running and the settings
// window open, through its pages: the welcome page names both versions;
// Setup finds the window before it stops anything and offers to close it;
// closed, the files are replaced and the manager runs again, which the last
// page says as text.
TEST_F(Pages, AnUpgradeWithTheWindowOpenClosesItBeforeItStopsTheManager) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  UseTahoma(true);
  ASSERT_EQ(RunSetup(inputs.setup, L"/S"), DWORD{0});
  const std::wstring folder = DefaultFolder();
  // What an older installation's entry shows.
  ASSERT_TRUE(e2e::WriteText(HKEY_CURRENT_USER, UninstallKey, L"DisplayVersion", L"0.9.0"));
  RegisterGame();
  Process manager;
  StartManager(manager, folder);
  Process window;
  Start(window, folder + L"\\WARDSET.exe", L"");
  ASSERT_NE(driver::FindSettingsWindow(window.Id(), 20000), nullptr) << "the settings window did not open";

  Process setup;
  Start(setup, inputs.signedSetup, L"");
  const HWND outer = FindSetupWindow(setup.Id(), 30s);
  ASSERT_NE(outer, nullptr) << "no Setup window";
  HWND page = NextPage(outer, nullptr, "upgrade-1-welcome", true);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(TextBeginningWith(page, L"Upgrade from 0.9.0 to " + inputs.version + L","), L"")
      << "the welcome page does not say it upgrades 0.9.0";
  Press(outer, 1);
  page = NextPage(outer, page, "upgrade-2-folder", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);

  const HWND box = FindMessageBox(setup.Id(), outer, 30s);
  ASSERT_NE(box, nullptr) << "Setup did not offer to close the settings window";
  EXPECT_NE(MessageText(box).find(L"The settings window is open"), std::wstring::npos) << Narrow(MessageText(box));
  SaveMessageBox(box, "upgrade-3-close-the-window");
  // Nothing is stopped while the player decides.
  Sleep(1500);
  EXPECT_TRUE(manager.Running()) << "the manager was stopped before the window was closed";
  EXPECT_EQ(GetSetting(L"Quit").value_or(L""), L"") << "the manager was asked to stop before the window was closed";
  EXPECT_TRUE(window.Running());
  Answer(box, IDOK);

  EXPECT_TRUE(window.Wait(20s).has_value()) << "the settings window was not closed";
  EXPECT_TRUE(manager.Wait(30s).has_value()) << "the manager was not stopped for the upgrade";
  page = NextPage(outer, page, "upgrade-4-installed", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  page = NextPage(outer, page, "upgrade-5-finish", true);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(TextBeginningWith(page, L"The manager is running"), L"The manager is running.");
  EXPECT_EQ(CheckBoxCaptioned(page, L"Start the manager now"), nullptr) << "a box is shown for the running manager";
  Press(outer, 1);
  EXPECT_EQ(setup.Wait(30s), std::optional<DWORD>{0});
  for (const auto& name : Programs) EXPECT_TRUE(SameBytes(folder + L"\\" + name, inputs.signedFiles + L"\\" + name));
  EXPECT_EQ(ReadText(UninstallKey, L"DisplayVersion").value_or(L""), inputs.version);
  ASSERT_EQ(Managers().size(), 1u) << "the stopped manager was not started again";
  EXPECT_EQ(Lower(Managers()[0].image), Lower(folder + L"\\SHOTWARD.exe"));
  KillStrayManagers();
}

// A chosen folder that holds files of the player's: the folder page says
// where Setup will install before anything is installed; Cancel stays on
// the page, OK goes on into the folder it named.
TEST_F(Pages, AFolderHoldingThePlayersFilesIsSaidOnTheFolderPage) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  UseTahoma(true);
  const std::wstring chosen = std::wstring(Work) + L"\\Tools";
  MakeFolders(chosen);
  WriteBitmap(chosen + L"\\notes.bmp", 4, 4, UtcTime(2019, 6, 1, 12, 0, 0));

  Process setup;
  Start(setup, inputs.setup, L"");
  const HWND outer = FindSetupWindow(setup.Id(), 30s);
  ASSERT_NE(outer, nullptr) << "no Setup window";
  HWND page = NextPage(outer, nullptr, "crowded-1-welcome", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  page = NextPage(outer, page, "crowded-2-folder", true);
  ASSERT_NE(page, nullptr);
  // The folder whole above the field, which shows only its end; a long one
  // shortened in the middle.
  const HWND whole = GetDlgItem(page, 1300);
  ASSERT_NE(whole, nullptr) << "the folder page has no line with the whole folder";
  EXPECT_EQ(Lower(driver::Text(whole)), Lower(DefaultFolder()));
  EXPECT_NE(GetWindowLongPtrW(whole, GWL_STYLE) & SS_PATHELLIPSIS, 0);
  const std::wstring deep = chosen + L"\\A folder of the player's with a long name\\and another one below it" +
                            L"\\and a third, so that the line cannot hold it all\\Quarrow Screenshot Manager";
  for (const std::wstring& shown : {deep, chosen}) {
    SendMessageW(GetDlgItem(page, 1019), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    EXPECT_TRUE(WaitUntil([&] { return driver::Text(whole) == shown; }, 5s)) << Narrow(driver::Text(whole));
    if (shown == deep) {
      Sleep(700);
      EXPECT_TRUE(driver::SaveWindowPng(outer, std::wstring(QUARROW_SCREENSHOT_DIR) + L"\\crowded-2-folder-long.png"));
    }
  }
  const std::wstring said = L"Setup will install into " + chosen + L"\\Quarrow Screenshot Manager, as " + chosen +
                            L" holds files of yours.";
  for (const int answer : {IDCANCEL, IDOK}) {
    Press(outer, 1);
    const HWND box = FindMessageBox(setup.Id(), outer, 30s);
    ASSERT_NE(box, nullptr) << "the folder page said nothing";
    EXPECT_EQ(MessageText(box).substr(0, said.size()), said);
    if (answer == IDCANCEL) {
      SaveMessageBox(box, "crowded-3-said-on-the-folder-page");
      Answer(box, IDCANCEL);
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 10s));
      Sleep(500);
      EXPECT_EQ(CurrentPage(outer), page) << "Cancel left the folder page";
      EXPECT_FALSE(Exists(chosen + L"\\Quarrow Screenshot Manager")) << "installed before the player agreed";
    } else {
      Answer(box, IDOK);
    }
  }
  page = NextPage(outer, page, "crowded-4-installed", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  page = NextPage(outer, page, "crowded-5-finish", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  EXPECT_EQ(setup.Wait(30s), std::optional<DWORD>{0});
  EXPECT_EQ(FilesIn(chosen + L"\\Quarrow Screenshot Manager"), InstalledFiles);
  EXPECT_TRUE(Exists(chosen + L"\\notes.bmp"));
}

// Start the manager now is ticked when a game the manager watches is
// installed: each of them alone, as its installer registers it, and not for
// a registered folder that is gone or for no game at all.
TEST_F(Pages, StartTheManagerNowIsTickedForEachSupportedGameAlone) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  UseTahoma(true);
  struct Case {
    std::wstring label;
    std::wstring game;  // registered, or none
    bool folderThere;
    bool ticked;
  };
  std::vector<Case> cases;
  for (const auto& known : Games::Known) cases.push_back({known.Name, known.Name, true, true});
  cases.push_back({L"FalloutNV-gone", L"FalloutNV", false, false});
  cases.push_back({L"none", L"", false, false});
  for (const auto& c : cases) {
    const std::string label = Narrow(c.label);
    SCOPED_TRACE(label);
    CleanUp();
    if (!c.game.empty()) {
      const std::wstring folder = std::wstring(Work) + L"\\Games\\" + c.game;
      if (c.folderThere) MakeFolders(folder);
      SetInstalledPath(c.game, folder);
    }

    Process setup;
    Start(setup, inputs.setup, L"");
    const HWND outer = FindSetupWindow(setup.Id(), 30s);
    ASSERT_NE(outer, nullptr) << "no Setup window";
    HWND page = NextPage(outer, nullptr, "games-" + label + "-1-welcome", true);
    ASSERT_NE(page, nullptr);
    Press(outer, 1);
    page = NextPage(outer, page, "games-" + label + "-2-folder", true);
    ASSERT_NE(page, nullptr);
    Press(outer, 1);
    page = NextPage(outer, page, "games-" + label + "-3-installed", true);
    ASSERT_NE(page, nullptr);
    Press(outer, 1);
    page = NextPage(outer, page, "games-" + label + "-4-finish", true);
    ASSERT_NE(page, nullptr);
    const HWND startNow = CheckBoxCaptioned(page, L"Start the manager now");
    ASSERT_NE(startNow, nullptr) << "the finish page has no Start the manager now";
    EXPECT_TRUE(driver::Enabled(startNow));
    EXPECT_EQ(driver::Checked(startNow), c.ticked);
    Press(outer, 1);
    EXPECT_EQ(setup.Wait(30s), std::optional<DWORD>{0});
    if (c.ticked) {
      EXPECT_TRUE(WaitUntil([] { return Managers().size() == 1; }, 20s)) << "the manager was not started";
      if (!Managers().empty()) {
        EXPECT_EQ(Lower(Managers()[0].image), Lower(DefaultFolder() + L"\\SHOTWARD.exe"));
      }
    } else {
      Sleep(2000);
      EXPECT_TRUE(Managers().empty()) << "the manager was started without a game";
    }
  }
}

// Another user's folder, chosen on the folder page: Setup says so in a
// message box, changes nothing and ends as aborted.
TEST_F(Pages, AnotherUsersFolderIsRefusedWithAMessage) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(QUARROW_SCREENSHOT_DIR), made);
  UseTahoma(true);
  const std::wstring tools = std::wstring(Work) + L"\\Tools";
  const std::wstring folder = tools + L"\\Owned";
  MakeFolders(folder);
  RunUnix(L"chown", L"65534 Owned", tools);
  if (!WaitUntil([&] { return !OwnerOf(folder).empty() && OwnerOf(folder) != OwnSid(); }, 10s))
    GTEST_SKIP() << "no folder of another Unix user (Wine runs as root here)";

  Process setup;
  Start(setup, inputs.setup, L"/D=" + folder);
  const HWND outer = FindSetupWindow(setup.Id(), 30s);
  ASSERT_NE(outer, nullptr) << "no Setup window";
  HWND page = NextPage(outer, nullptr, "refused-1-welcome", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  page = NextPage(outer, page, "refused-2-folder", true);
  ASSERT_NE(page, nullptr);
  Press(outer, 1);
  // The message box: another top-level dialog of Setup's.
  HWND box = nullptr;
  WaitUntil(
      [&] {
        box = nullptr;
        for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (window != outer && owner == setup.Id() && IsWindowVisible(window) && std::wstring(name) == L"#32770")
            box = window;
        }
        return box != nullptr;
      },
      30s);
  ASSERT_NE(box, nullptr) << "no message";
  Sleep(700);
  std::wstring message;
  for (const HWND control : VisibleDescendants(box)) message += driver::Text(control) + L"\n";
  EXPECT_NE(message.find(folder + L" belongs to another user"), std::wstring::npos) << Narrow(message);
  EXPECT_NE(message.find(L"Nothing has been changed."), std::wstring::npos) << Narrow(message);
  EXPECT_TRUE(driver::SaveWindowPng(box, std::wstring(QUARROW_SCREENSHOT_DIR) + L"\\refused-3-message.png"));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The details of the aborted installation stay until the player closes them.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 10s));
  Sleep(1000);
  EXPECT_TRUE(driver::SaveWindowPng(outer, std::wstring(QUARROW_SCREENSHOT_DIR) + L"\\refused-4-aborted.png"));
  Press(outer, 2);
  Press(outer, 1);
  EXPECT_TRUE(setup.Wait(30s).has_value()) << "Setup did not end";
  EXPECT_TRUE(FilesIn(folder).empty()) << "files in another user's folder";
  EXPECT_FALSE(KeyExists(UninstallKey));
  EXPECT_FALSE(Exists(MenuLink()));
}

}  // namespace

int main(int, char**) {
  const std::vector<std::wstring> wide = Arguments();
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (Lower(StripPath(self)) == L"icacls.exe") {
    std::wofstream log{std::filesystem::path(IcaclsLog), std::ios::app};
    for (std::size_t i = 1; i < wide.size(); ++i) log << wide[i] << L"\n";
    std::wofstream{std::filesystem::path(IcaclsCommandLine), std::ios::app} << GetCommandLineW() << L"\n";
    int code = 1;
    std::ifstream(std::filesystem::path(IcaclsCode)) >> code;
    return code;
  }
  if (wide.size() == 2 && wide[1] == L"--stubborn") {
    // Stands in for a manager that never reads its stop request: it holds
    // the session's manager object as a manager does.
    const UniqueHandle held(CreateMutexW(nullptr, TRUE, ManagerInstanceName));
    Sleep(120000);
    return 0;
  }
  if (wide.size() == 2 && wide[1] == L"--decoy") {
    // Only named SHOTWARD.exe.
    Sleep(120000);
    return 0;
  }
  std::vector<std::wstring> positional;
  for (const auto& arg : wide) {
    if (&arg != &wide[0] && arg.rfind(L"--gtest", 0) != 0) positional.push_back(arg);
  }
  InitGoogleTest(wide);
  if (positional.size() != 6) {
    std::fprintf(stderr, "usage: release_install_test VERSION SETUP SIGNED_SETUP FILES SIGNED_FILES WINGET\n");
    return 2;
  }
  inputs = Inputs{positional[0], FromLinux(positional[1]), FromLinux(positional[2]), FromLinux(positional[3]),
                  FromLinux(positional[4]), FromLinux(positional[5])};
  return RUN_ALL_TESTS();
}
