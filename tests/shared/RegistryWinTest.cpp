#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "FileUtils.h"
#include "Handles.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "../support/RecordingSink.h"

namespace {

// A key made for the test in the given view of a hive; the key named
// topKey (subKey or one of its parents) is deleted with all below it after.
class TestKey {
 public:
  TestKey(HKEY hive, std::wstring subKey, REGSAM view, std::wstring topKey = {})
      : hive_(hive), topKey_(topKey.empty() ? subKey : std::move(topKey)), view_(view) {
    RegCreateKeyExW(hive_, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, key_.Put(), nullptr);
  }
  ~TestKey() {
    key_.Reset();
    RegKey top;
    if (RegOpenKeyExW(hive_, topKey_.c_str(), 0, KEY_ALL_ACCESS | view_, top.Put()) == ERROR_SUCCESS) {
      RegDeleteTreeW(top.Get(), nullptr);
    }
    top.Reset();
    RegDeleteKeyExW(hive_, topKey_.c_str(), view_, 0);
  }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  bool Valid() const { return key_.Valid(); }
  bool SetBytes(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueExW(key_.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
  }
  bool SetText(const std::wstring& name, const std::wstring& text, bool withNul = true) {
    return SetBytes(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t)));
  }

 private:
  HKEY hive_;
  std::wstring topKey_;
  REGSAM view_;
  RegKey key_;
};

const std::wstring pid = std::to_wstring(GetCurrentProcessId());
const std::wstring topKey = L"SOFTWARE\\Quarrow Test " + pid;
const std::wstring subKey = topKey + L"\\Oblivion";

TEST(GetStringValueWin, ValuesOfAKeyInThe32BitView) {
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
  const std::vector<unsigned char> tooLong(16385, 'y');
  ASSERT_TRUE(key.SetBytes(L"TooLong", REG_BINARY, tooLong.data(), static_cast<DWORD>(tooLong.size())));

  const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + subKey;
  struct Case {
    std::wstring value;
    bool cleanUp;
    std::wstring answer;
  };
  const std::vector<Case> cases = {
      {L"Installed Path", false, L"C:\\Games\\Oblivion\\"},
      {L"Installed Path", true, L"C:\\Games\\Oblivion\\"},
      {L"", false, L"the default"},
      {L"NoNul", false, L"C:\\Games"},
      {L"Blanks", false, L"abc  "},
      {L"Empty", false, L""},
      {L"Spaces", false, L""},
      {L"Doubled", false, L"C:\\\\Games\\\\"},
      {L"Doubled", true, L"C:\\Games\\"},
      {L"Triple", true, L"a\\\\b"},
      {L"Letters", false, L"D:\\Spiele\\Sp\u00E4ter \u0416"},
      {L"Exact", false, exact},
      {L"TooLong", false, L"Error"},
      {L"Missing", false, L"Error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetStringValue(path, c.value, c.cleanUp), c.answer) << std::string(c.value.begin(), c.value.end());
  }
}

TEST(GetStringValueWin, HiveNamesAndMalformedPaths) {
  TestKey key(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(key.Valid());
  ASSERT_TRUE(key.SetText(L"Installed Path", L"C:\\Games\\Oblivion\\"));
  RecordingSink sink;
  Registry::SetFailureSink(&sink);
  struct Case {
    std::wstring path;
    std::wstring answer;
  };
  const std::vector<Case> cases = {
      {L"HKEY_Local_Machine\\" + subKey, L"C:\\Games\\Oblivion\\"},
      {L"hkey_local_machine\\" + subKey, L""},
      {L"HKLM\\" + subKey, L""},
      {L"HKEY_FOO\\" + subKey, L""},
      {L"HKEY_LOCAL_MACHINE\\" + subKey + L"\\", L""},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quarrow Test " + pid + L"\\Missing", L"Error"},
      {L"HKEY_DYN_DATA\\" + subKey, L"Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetStringValue(c.path, L"Installed Path", false), c.answer) << std::string(c.path.begin(), c.path.end());
  Registry::SetFailureSink(nullptr);
  ASSERT_EQ(sink.texts.size(), 3u);
  EXPECT_EQ(sink.texts[1], L"Incorrect Format:\n\nHKLM\\" + subKey);
}

TEST(GetStringValueWin, OnlyThe32BitViewIsRead) {
  TestKey wide(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_64KEY, topKey);
  ASSERT_TRUE(wide.Valid());
  ASSERT_TRUE(wide.SetText(L"Installed Path", L"C:\\64-bit view\\"));
  EXPECT_EQ(GetStringValue(L"HKEY_LOCAL_MACHINE\\" + subKey, L"Installed Path", false), L"Error");
  TestKey narrow(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, topKey);
  ASSERT_TRUE(narrow.SetText(L"Installed Path", L"C:\\32-bit view\\"));
  EXPECT_EQ(GetStringValue(L"HKEY_LOCAL_MACHINE\\" + subKey, L"Installed Path", false), L"C:\\32-bit view\\");
}

TEST(GetStringValueWin, AHiveAloneReadsItsRootKey) {
  const std::wstring name = L"Quarrow Test Root " + pid;
  const std::wstring text = L"at the root";
  ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(GetStringValue(L"HKEY_CURRENT_USER", name, false), text);
  EXPECT_EQ(GetStringValue(L"hkey_current_user", name, false), L"");
  RegDeleteValueW(HKEY_CURRENT_USER, name.c_str());
  EXPECT_EQ(GetStringValue(L"HKEY_CURRENT_USER", name, false), L"Error");
}

// --- Settings store

TEST(SettingsStoreWin, DefaultsWritesAndTheEmptyText) {
  const std::wstring application = L"Quarrow Test Settings " + pid;
  TestKey cleanup(HKEY_CURRENT_USER, L"Software\\" + application, 0);
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"N");
  SaveSetting(application, L"Quit", L"Value", L"");
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"");
  SaveSetting(application, L"Quit", L"Value", L"Y");
  EXPECT_EQ(GetSetting(application, L"Quit", L"Value", L"N"), L"Y");
  SaveSetting(application, L"Quality", L"Value", L"85");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Value", L"100"), L"85");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Other", L"100"), L"100");

  const std::wstring longText = std::wstring(300, L'8') + L" \u00E4\u0416";
  SaveSetting(application, L"Quality", L"Value", longText);
  EXPECT_EQ(GetSetting(application, L"Quality", L"Value", L"100"), longText);

  // Where the other program reads it: a REG_SZ value named after the key.
  RegKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\" + application + L"\\Quality").c_str(), 0, KEY_ALL_ACCESS,
                          key.Put()),
            ERROR_SUCCESS);
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key.Get(), L"Value", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // A value stored without its NUL reads whole; one of another type is no text.
  const std::wstring bare = L"42";
  RegSetValueExW(key.Get(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.c_str()), 4);
  const DWORD number = 5;
  RegSetValueExW(key.Get(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  key.Reset();
  EXPECT_EQ(GetSetting(application, L"Quality", L"Bare", L"100"), L"42");
  EXPECT_EQ(GetSetting(application, L"Quality", L"Number", L"100"), L"100");
}

}  // namespace
