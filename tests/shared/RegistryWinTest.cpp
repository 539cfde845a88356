/*
 * Runs the registry reads, the search for installed games and the settings store against the real
 * Windows registry. The tests write most values straight through the Windows API, so that the type
 * and the exact bytes are known, and then read them back through the functions under test. TestKey
 * creates a key and removes it when the test ends, also when an assertion ends it early. The names
 * carry the process id, which keeps test programs running at once apart. The tests under
 * HKEY_LOCAL_MACHINE need the right to create keys there.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "shared/FileUtils.h"
#include "shared/GamesWin.h"
#include "shared/Handles.h"
#include "shared/Registry.h"
#include "shared/RegistryWin.h"
#include "shared/Quality.h"
#include "shared/SettingsStoreWin.h"
#include "tests/shared/WinTestSupport.h"
#include "tests/support/RecordingSink.h"

namespace {

// A key made for the test in the given view of a hive; the key named
// topKey (subKey or one of its parents) is deleted with all below it after.
class TestKey {
 public:
  // Creating a key also creates its missing parents. A test that goes more than one level deep
  // names the topmost new key in topKey, or the parents would stay behind. Without it, subKey
  // itself is the one removed.
  TestKey(HKEY hive, std::wstring subKey, REGSAM view, std::wstring topKey = {})
      : hive_(hive), topKey_(topKey.empty() ? subKey : std::move(topKey)), view_(view) {
    // A failure is not reported here. It leaves key_ empty, which the tests find out through
    // Valid.
    RegCreateKeyExW(hive_, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, key_.Put(), nullptr);
  }
  ~TestKey() {
    // The test's own handle is closed first, so that the key is not held open while it is deleted.
    key_.Reset();
    RegKey top;
    if (RegOpenKeyExW(hive_, topKey_.c_str(), 0, KEY_ALL_ACCESS | view_, top.Put()) == ERROR_SUCCESS) {
      // With no subkey named, this empties the key but keeps the key itself, which the call after
      // it removes. RegDeleteTreeW takes no view, so the key was opened in the right one
      // beforehand.
      RegDeleteTreeW(top.Get(), nullptr);
    }
    top.Reset();
    // The view is needed again, or the key of the same name in the other view could be the one
    // deleted.
    RegDeleteKeyExW(hive_, topKey_.c_str(), view_, 0);
  }
  // Not copied, because the destructor of a copy would delete the key while the first object still
  // uses it.
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  bool Valid() const { return key_.Valid(); }
  // Writes the bytes as they are under the given type, even where the two do not fit together.
  bool SetBytes(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueExW(key_.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
  }
  bool SetText(const std::wstring& name, const std::wstring& text, bool withNul = true, DWORD type = REG_SZ) {
    // The size is in bytes: C:\Games has 8 characters and is stored as 18 bytes with its NUL or 16
    // without it.
    return SetBytes(name, type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t)));
  }

 private:
  HKEY hive_;
  std::wstring topKey_;
  // KEY_WOW64_32KEY or KEY_WOW64_64KEY, or 0 where a test does not choose a view.
  REGSAM view_;
  RegKey key_;
};

// These three are built from one another, so they must stay in this order: objects in one source
// file are initialised from top to bottom.
const std::wstring pid = std::to_wstring(GetCurrentProcessId());
const std::wstring topKey = L"SOFTWARE\\Quarrow Test " + pid;
const std::wstring subKey = topKey + L"\\Oblivion";

TEST(GetStringValueWin, ValuesOfAKeyInThe32BitView) {
  // Made in the 32-bit view because that is the one GetStringValue reads.
  TestKey key(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(key.Valid());
  ASSERT_TRUE(key.SetText(L"Installed Path", L"C:\\Games\\Oblivion\\"));
  ASSERT_TRUE(key.SetText(L"", L"the default"));
  ASSERT_TRUE(key.SetText(L"NoNul", L"C:\\Games", false));
  ASSERT_TRUE(key.SetText(L"Blanks", L"  abc  "));
  ASSERT_TRUE(key.SetText(L"Empty", L""));
  ASSERT_TRUE(key.SetText(L"Spaces", L"    "));
  ASSERT_TRUE(key.SetText(L"Doubled", L"C:\\\\Games\\\\"));
  ASSERT_TRUE(key.SetText(L"Triple", L"a\\\\\\b"));
  ASSERT_TRUE(key.SetText(L"Letters", L"D:\\Spiele\\Sp\u00E4ter \u0416"));
  // 16384 bytes with its NUL: 8191 characters.
  const std::wstring exact(8191, L'x');
  ASSERT_TRUE(key.SetText(L"Exact", exact));
  // One byte more than the longest value that is read. The type plays no part in the refusal here,
  // the size alone is enough.
  const std::vector<unsigned char> tooLong(16385, 'y');
  ASSERT_TRUE(key.SetBytes(L"TooLong", REG_BINARY, tooLong.data(), static_cast<DWORD>(tooLong.size())));

  const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + subKey;
  struct Case {
    std::wstring value;
    bool cleanUp;
    std::optional<std::wstring> answer;
  };
  // Nothing and empty text are different answers: Empty and Spaces are read and give an empty
  // text, while TooLong and Missing give no value.
  const std::vector<Case> cases = {
      {L"Installed Path", false, L"C:\\Games\\Oblivion\\"},
      {L"Installed Path", true, L"C:\\Games\\Oblivion\\"},
      {L"", false, L"the default"},
      {L"NoNul", false, L"C:\\Games"},
      {L"Blanks", false, L"abc"},
      {L"Empty", false, L""},
      {L"Spaces", false, L""},
      {L"Doubled", false, L"C:\\\\Games\\\\"},
      {L"Doubled", true, L"C:\\Games\\"},
      {L"Triple", true, L"a\\\\b"},
      {L"Letters", false, L"D:\\Spiele\\Sp\u00E4ter \u0416"},
      {L"Exact", false, exact},
      {L"TooLong", false, std::nullopt},
      {L"Missing", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetStringValue(path, c.value, c.cleanUp), c.answer) << std::string(c.value.begin(), c.value.end());
  }
}

// The buffer starts zeroed, so a variable that is not set gives an empty text, which the test that
// uses it asserts against.
std::wstring Variable(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  GetEnvironmentVariableW(name, value, MAX_PATH);
  return value;
}

// Install paths as the games' installers and users really leave them, each
// written with its real type.
TEST(GetStringValueWin, InstallPathsAsInstallersWriteThem) {
  TestKey key(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(key.Valid());
  // Taken from the test's own environment and not written out, because the folder and the drive
  // differ between machines, and a 32-bit process on 64-bit Windows sees another ProgramFiles.
  const std::wstring programFiles = Variable(L"ProgramFiles");
  const std::wstring systemDrive = Variable(L"SystemDrive");
  ASSERT_FALSE(programFiles.empty());
  // A drive letter and a colon, with no backslash, so the expected texts add their own.
  ASSERT_EQ(systemDrive.size(), 2u);
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::wstring stored;
    std::wstring answer;
  };
  // Only the REG_EXPAND_SZ entries are expanded. The same %SystemDrive% under REG_SZ comes back as
  // it was stored, and so does a name that is not set.
  const std::vector<Case> cases = {
      {L"Trailing space", REG_SZ, L"C:\\Games\\Oblivion\\ ", L"C:\\Games\\Oblivion\\"},
      {L"Quoted", REG_SZ, L"\"C:\\Games\\Oblivion\\\"", L"C:\\Games\\Oblivion\\"},
      {L"Quoted and spaced", REG_SZ, L"  \"C:\\Games\\Oblivion\" ", L"C:\\Games\\Oblivion"},
      {L"Program Files", REG_EXPAND_SZ, L"%ProgramFiles%\\Bethesda Softworks\\Oblivion",
       programFiles + L"\\Bethesda Softworks\\Oblivion"},
      {L"System drive", REG_EXPAND_SZ, L"%SystemDrive%\\Games\\Oblivion\\ ", systemDrive + L"\\Games\\Oblivion\\"},
      {L"Not set", REG_EXPAND_SZ, L"%QUARROW_NEVER_SET%\\Oblivion", L"%QUARROW_NEVER_SET%\\Oblivion"},
      {L"Plain text", REG_SZ, L"%SystemDrive%\\Games", L"%SystemDrive%\\Games"},
  };
  for (const auto& c : cases) ASSERT_TRUE(key.SetText(c.name, c.stored, true, c.type));
  const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + subKey;
  for (const auto& c : cases) {
    EXPECT_EQ(GetStringValue(path, c.name, false), c.answer) << std::string(c.name, c.name + wcslen(c.name));
  }
}

TEST(GetStringValueWin, HiveNamesAndMalformedPaths) {
  TestKey key(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(key.Valid());
  ASSERT_TRUE(key.SetText(L"Installed Path", L"C:\\Games\\Oblivion\\"));
  RecordingSink sink;
  // The sink lives on this test's stack, so it has to be taken out again before the test returns.
  // Up to that point only EXPECT is used, since a failing ASSERT would return early and leave a
  // dangling pointer.
  Registry::SetFailureSink(&sink);
  struct Case {
    std::wstring path;
    std::optional<std::wstring> answer;
  };
  // The value exists, so a path without an answer fails because of the path itself. Capitals
  // matter for the HKEY prefix but not for the rest of the hive's name.
  const std::vector<Case> cases = {
      {L"HKEY_Local_Machine\\" + subKey, L"C:\\Games\\Oblivion\\"},
      {L"hkey_local_machine\\" + subKey, std::nullopt},
      {L"HKLM\\" + subKey, std::nullopt},
      {L"HKEY_FOO\\" + subKey, std::nullopt},
      {L"HKEY_LOCAL_MACHINE\\" + subKey + L"\\", std::nullopt},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quarrow Test " + pid + L"\\Missing", std::nullopt},
      {L"HKEY_DYN_DATA\\" + subKey, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GetStringValue(c.path, L"Installed Path", false), c.answer) << std::string(c.path.begin(), c.path.end());
  Registry::SetFailureSink(nullptr);
  // Only the malformed paths are reported: the prefix in small letters, HKLM and the backslash at
  // the end. An unknown hive, a missing key and a hive that cannot be read give no message.
  ASSERT_EQ(sink.texts.size(), 3u);
  EXPECT_EQ(sink.texts[1], L"Incorrect Format:\n\nHKLM\\" + subKey);
}

// On 64-bit Windows this part of the registry exists twice, and the same path leads to a different
// key in each view.
TEST(GetStringValueWin, OnlyThe32BitViewIsRead) {
  TestKey wide(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_64KEY, topKey);
  ASSERT_TRUE(wide.Valid());
  ASSERT_TRUE(wide.SetText(L"Installed Path", L"C:\\64-bit view\\"));
  // The value is there at this point, but only in the 64-bit view, so nothing is found.
  EXPECT_EQ(GetStringValue(L"HKEY_LOCAL_MACHINE\\" + subKey, L"Installed Path", false), std::nullopt);
  // Both keys exist from here on. Each TestKey deletes in its own view, so neither removes the
  // other's key.
  TestKey narrow(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(narrow.SetText(L"Installed Path", L"C:\\32-bit view\\"));
  EXPECT_EQ(GetStringValue(L"HKEY_LOCAL_MACHINE\\" + subKey, L"Installed Path", false), L"C:\\32-bit view\\");
}

TEST(GetStringValueWin, AHiveAloneReadsItsRootKey) {
  // The root key is shared with everything the user runs, so the process id is part of the value's
  // name.
  const std::wstring name = L"Quarrow Test Root " + pid;
  const std::wstring text = L"at the root";
  ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // No backslash in the path means an empty subkey, which reads the hive's own values. The capital
  // prefix is still required.
  EXPECT_EQ(GetStringValue(L"HKEY_CURRENT_USER", name, false), text);
  EXPECT_EQ(GetStringValue(L"hkey_current_user", name, false), std::nullopt);
  // Removed by hand, since a root key cannot be handed to TestKey, which deletes its key.
  RegDeleteValueW(HKEY_CURRENT_USER, name.c_str());
  EXPECT_EQ(GetStringValue(L"HKEY_CURRENT_USER", name, false), std::nullopt);
}

// A game whose install path cannot be read is not installed, also where the
// working folder holds a folder named like a failure text: a relative name
// would count as that folder.
TEST(GamesWin, AnUnreadableInstallPathIsNoGame) {
  // The test says something only if at least one known game lacks a readable path, so that is
  // established first.
  bool unreadable = false;
  for (const Games::KnownGame& game : Games::Known) {
    RegKey key;
    const std::wstring path = L"SOFTWARE\\Bethesda Softworks\\" + std::wstring(game.Name);
    // The value is queried only if the key opened, because the second half of the condition is
    // skipped otherwise. With no buffers given, the query just asks whether the value exists.
    unreadable |= RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) !=
                      ERROR_SUCCESS ||
                  RegQueryValueExW(key.Get(), Games::InstalledPathValue, nullptr, nullptr, nullptr, nullptr) !=
                      ERROR_SUCCESS;
  }
  ASSERT_TRUE(unreadable) << "every game is installed in this prefix";
  const WinTest::ScratchFolder scratch(L"Games");
  ASSERT_TRUE(CreateDirectoryW((scratch / L"Error").c_str(), nullptr));
  // The working folder belongs to the whole process, so it is remembered here and put back as soon
  // as the search is done, before any result is checked.
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));
  const std::vector<Games::InstalledGame> games = Games::FindInstalledGames(Games::SystemDiscovery());
  SetCurrentDirectoryW(before);
  for (const Games::InstalledGame& game : games) {
    // A failure text taken for a path would be the relative name Error, which exists in the
    // working folder during the search and would pass for a game's folder.
    EXPECT_NE(game.Folder, L"Error") << std::string(game.Name.begin(), game.Name.end());
  }
}

// --- Settings store

// The folders the player added: every text value, cleaned as one value is
// read; other types and an unreadable key give none. The order is the
// registry's own (Wine's is by name), so it is not looked at here.
TEST(GetStringValuesWin, EveryTextValue) {
  const std::wstring folders = L"Software\\Quarrow Test " + pid + L"\\Folders";
  const std::wstring path = L"HKEY_CURRENT_USER\\" + folders;
  // A key that does not exist gives an empty list, the same as the existing key without values a
  // few lines on.
  EXPECT_TRUE(GetStringValues(path).empty());
  TestKey key(HKEY_CURRENT_USER, folders, 0, L"Software\\Quarrow Test " + pid);
  ASSERT_TRUE(key.Valid());
  EXPECT_TRUE(GetStringValues(path).empty());
  // 1003 characters, far beyond MAX_PATH, so a value must not be cut at a path's usual length.
  const std::wstring longFolder = L"D:\\" + std::wstring(1000, L'x');
  ASSERT_TRUE(key.SetText(L"Zeta", L"D:\\Zeta\\"));
  // The value's name may hold characters that a file name may not, and it comes back unchanged.
  // Only the text loses its spaces and quotes.
  ASSERT_TRUE(key.SetText(L"Alpha: game?", L" \"D:\\Alpha\" "));
  const DWORD number = 7;
  ASSERT_TRUE(key.SetBytes(L"A number", REG_DWORD, &number, sizeof(number)));
  ASSERT_TRUE(key.SetText(L"Expanded", L"%SystemDrive%\\Shots", true, REG_EXPAND_SZ));
  ASSERT_TRUE(key.SetText(L"Long", longFolder));
  // The key's default value counts too, and is returned with an empty name.
  ASSERT_TRUE(key.SetText(L"", L"E:\\Unnamed"));
  wchar_t drive[8] = {};
  // The length returned leaves out the NUL, so a drive such as C: gives 2.
  ASSERT_EQ(GetEnvironmentVariableW(L"SystemDrive", drive, 8), 2u);
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"", L"E:\\Unnamed"},
      {L"Alpha: game?", L"D:\\Alpha"},
      {L"Expanded", std::wstring(drive) + L"\\Shots"},
      {L"Long", longFolder},
      {L"Zeta", L"D:\\Zeta\\"},
  };
  auto values = GetStringValues(path);
  // Pairs sort by name first, which is the order expected is written in: the empty name, then
  // Alpha to Zeta.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(GetStringValues(L"HKEY_NOWHERE\\Software").empty());
}

TEST(SettingsStoreWin, DefaultsWritesAndTheEmptyText) {
  const std::wstring application = L"Quarrow Test Settings " + pid;
  // This also creates the application's key, so the first read finds the key but no section below
  // it and answers with the default.
  TestKey cleanup(HKEY_CURRENT_USER, L"Software\\" + application, 0);
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"N");
  // A stored empty text is an answer of its own and does not bring back the default, unlike a
  // value that was never stored.
  SaveSetting(application, L"Quit", L"Value", L"");
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"");
  SaveSetting(application, L"Quit", L"Value", L"Y");
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"Y");
  SaveSetting(application, L"Quality", L"Value", L"85");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Value", L"100"), L"85");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Other", L"100"), L"100");

  // 303 characters with two outside ASCII at the end, so a cut or a narrow conversion would show.
  const std::wstring longText = std::wstring(300, L'8') + L" \u00E4\u0416";
  SaveSetting(application, L"Quality", L"Value", longText);
  EXPECT_EQ(GetSetting(application, L"Quality", L"Value", L"100"), longText);

  // Where the other program reads it: a REG_SZ value named after the key.
  RegKey key;
  // The section is a subkey of the application's key, and the setting's key is the name of a value
  // in it.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\" + application + L"\\Quality").c_str(), 0, KEY_ALL_ACCESS,
                          key.Put()),
            ERROR_SUCCESS);
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key.Get(), L"Value", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // A value stored without its NUL reads whole; a REG_DWORD reads as its
  // digits; one of another type is no text.
  const std::wstring bare = L"42";
  // Four bytes are the two digits alone, without a NUL.
  RegSetValueExW(key.Get(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.c_str()), 4);
  const DWORD number = 70;
  RegSetValueExW(key.Get(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  // Read as an unsigned number, so it gives 4294967295 and not -1.
  const DWORD all = 0xFFFFFFFFu;
  RegSetValueExW(key.Get(), L"All bits", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&all), sizeof(all));
  const std::uint64_t wide = 70;
  RegSetValueExW(key.Get(), L"Wide", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), sizeof(wide));
  // The same four bytes as Bare under another type: it is the type that decides, so the read gives
  // the default.
  RegSetValueExW(key.Get(), L"Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bare.c_str()), 4);
  key.Reset();
  EXPECT_EQ(GetSetting(application, L"Quality", L"Bare", L"100"), L"42");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Number", L"100"), L"70");
  EXPECT_EQ(GetSetting(application, L"Quality", L"All bits", L"100"), L"4294967295");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Wide", L"100"), L"100");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Binary", L"100"), L"100");
}

// The store's own answers under the quality's rule, each value written with
// its real type: what the quality is and what is stored after the read.
TEST(SettingsStoreWin, TheQualityByItsStoredType) {
  const std::wstring application = L"Quarrow Test Quality " + pid;
  TestKey cleanup(HKEY_CURRENT_USER, L"Software\\" + application, 0);
  // Quality::Load names the programs' application; this one stands in.
  struct Store {
    std::wstring application;
    std::wstring GetSetting(const std::wstring&, const std::wstring& s, const std::wstring& k, const std::wstring& d) {
      // The application passed in is ignored and the test's own is used, which keeps the user's
      // real settings out of it. The leading :: reaches the global function; without it the name
      // would mean this member.
      return ::GetSetting(application, s, k, d);
    }
    void SaveSetting(const std::wstring&, const std::wstring& s, const std::wstring& k, const std::wstring& t) {
      ::SaveSetting(application, s, k, t);
    }
  } store{application};
  struct Case {
    const char* what;
    DWORD type;  // REG_NONE: no value
    std::vector<std::uint8_t> bytes;
    std::int32_t quality;
    DWORD typeAfter;
    std::vector<std::uint8_t> bytesAfter;
  };
  // The NUL is part of the stored bytes, so the text 55 takes 6 bytes.
  const auto text = [](const std::wstring& t) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(t.c_str());
    return std::vector<std::uint8_t>(first, first + (t.size() + 1) * sizeof(wchar_t));
  };
  const auto number = [](DWORD n) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&n);
    return std::vector<std::uint8_t>(first, first + sizeof(n));
  };
  // A usable quality keeps both its type and its bytes: 85.5 is used as 86 but stays 85.5.
  // Anything else becomes the text 100, which also turns a REG_DWORD into a REG_SZ. The binary
  // case holds the bytes of the text 70 and is still replaced, because of its type.
  const std::vector<Case> cases = {
      {"a REG_DWORD 70 stays a REG_DWORD", REG_DWORD, number(70), 70, REG_DWORD, number(70)},
      {"a REG_DWORD 0", REG_DWORD, number(0), 100, REG_SZ, text(L"100")},
      {"a REG_DWORD 101", REG_DWORD, number(101), 100, REG_SZ, text(L"100")},
      {"text 55", REG_SZ, text(L"55"), 55, REG_SZ, text(L"55")},
      {"text 85.5 as stored", REG_SZ, text(L"85.5"), 86, REG_SZ, text(L"85.5")},
      {"expandable text 40", REG_EXPAND_SZ, text(L"40"), 40, REG_EXPAND_SZ, text(L"40")},
      {"text abc", REG_SZ, text(L"abc"), 100, REG_SZ, text(L"100")},
      {"binary", REG_BINARY, {'7', 0, '0', 0}, 100, REG_SZ, text(L"100")},
      {"no value", REG_NONE, {}, 100, REG_SZ, text(L"100")},
  };
  const std::wstring section = L"Software\\" + application + L"\\Quality";
  for (const Case& c : cases) {
    {
      // The inner block closes this handle before the quality is loaded.
      RegKey key;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, section.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                                nullptr),
                ERROR_SUCCESS);
      // Clears what the case before it left behind. The result is ignored, since the first case
      // finds nothing to delete.
      RegDeleteValueW(key.Get(), L"Value");
      if (c.type != REG_NONE) {
        ASSERT_EQ(RegSetValueExW(key.Get(), L"Value", 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
      }
    }
    EXPECT_EQ(Quality::Load(store), c.quality) << c.what;
    RegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, section.c_str(), 0, KEY_QUERY_VALUE, key.Put()), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    // Room to spare: the longest value expected, the text 85.5, takes 10 bytes with its NUL.
    std::vector<std::uint8_t> bytes(64);
    DWORD size = static_cast<DWORD>(bytes.size());
    // The value must exist even in the case that started without one, because loading has stored
    // 100 by then.
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"Value", nullptr, &type, bytes.data(), &size), ERROR_SUCCESS) << c.what;
    // The query has set size to the bytes really stored, so the vector is cut to that length
    // before it is compared.
    bytes.resize(size);
    EXPECT_EQ(type, c.typeAfter) << c.what;
    EXPECT_EQ(bytes, c.bytesAfter) << c.what;
  }
}

}  // namespace
