#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Fault.h"
#include "FileUtils.h"
#include "Registry.h"
#include "RegistryLogic.h"
#include "../support/RecordingSink.h"

using namespace RegistryLogic;

namespace {

using SinkScope = RecordingScope<Registry::SetFailureSink>;

TEST(GetHiveHandle, FullNamesWithoutRegardToCase) {
  struct Case {
    std::wstring name;
    std::uint32_t handle;
  };
  const std::vector<Case> cases = {
      {L"HKEY_CLASSES_ROOT", 0x80000000u},  {L"HKEY_CURRENT_USER", 0x80000001u},
      {L"hkey_local_machine", 0x80000002u}, {L"HKEY_USERS", 0x80000003u},
      {L"HKEY_PERFORMANCE_DATA", 0x80000004u}, {L"Hkey_Current_Config", 0x80000005u},
      {L"HKEY_DYN_DATA", 0x80000006u},      {L"HKLM", 0},
      {L"HKEY_FOO", 0},                      {L"", 0},
      {L"HKEY_LOCAL_MACHINE ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetHiveHandle(c.name), c.handle);
}

TEST(SplitKeyPath, HiveAndSubKey) {
  struct Case {
    std::wstring path;
    std::uint32_t hive;
    std::wstring rest;
  };
  const std::vector<Case> cases = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\Oblivion", 0x80000002u, L"SOFTWARE\\Bethesda Softworks\\Oblivion"},
      {L"HKEY_Local_Machine\\SOFTWARE", 0x80000002u, L"SOFTWARE"},
      {L"HKEY_CURRENT_USER", 0x80000001u, L""},
      {L"HKEY_FOO\\Software", 0, L"Software"},
      {L"HKEY_CURRENT_USER\\\\Software", 0x80000001u, L"\\Software"},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(SplitKeyPath(path), c.hive);
    EXPECT_EQ(path, c.rest);
  }
}

TEST(SplitKeyPath, MalformedPathsAreReportedAndLeftAsTheyAre) {
  SinkScope scope;
  const std::vector<std::wstring> malformed = {L"hkey_local_machine\\SOFTWARE", L"HKLM\\SOFTWARE",
                                               L"HKEY_LOCAL_MACHINE\\SOFTWARE\\", L"HKEY", L"", L"HKEY_\\"};
  for (const auto& p : malformed) {
    std::wstring path = p;
    EXPECT_EQ(SplitKeyPath(path), 0u);
    EXPECT_EQ(path, p);
  }
  ASSERT_EQ(scope.sink.texts.size(), malformed.size());
  EXPECT_EQ(scope.sink.texts[1], L"Incorrect Format:\n\nHKLM\\SOFTWARE");
}

std::vector<std::uint8_t> Utf16(const std::wstring& text, bool withNul = true) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> 8 & 0xFF));
  }
  if (withNul) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST(ValueAnswer, TrimmedAndOnlyTheTerminatingNulDropped) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool cleanUp;
    std::wstring answer;
  };
  const std::vector<Case> cases = {
      {"text with its NUL", Utf16(L"C:\\Games\\Oblivion\\"), false, L"C:\\Games\\Oblivion\\"},
      {"text without a NUL keeps its last character", Utf16(L"C:\\Games", false), false, L"C:\\Games"},
      {"blanks around", Utf16(L"  abc  "), false, L"abc  "},
      {"blanks around, no NUL", Utf16(L"  abc  ", false), false, L"abc"},
      {"empty text", Utf16(L""), false, L""},
      {"no bytes at all", {}, false, L""},
      {"only spaces", Utf16(L"    "), false, L""},
      {"only spaces, no NUL", Utf16(L"    ", false), false, L""},
      {"doubled backslashes kept", Utf16(L"C:\\\\Games\\\\"), false, L"C:\\\\Games\\\\"},
      {"doubled backslashes made single", Utf16(L"C:\\\\Games\\\\"), true, L"C:\\Games\\"},
      {"three become two", Utf16(L"a\\\\\\b"), true, L"a\\\\b"},
      {"two NULs: clean-up drops the second", Utf16(std::wstring(L"ab\0", 3)), true, L"ab"},
      {"two NULs without clean-up", Utf16(std::wstring(L"ab\0", 3)), false, std::wstring(L"ab\0", 3)},
      {"non-ASCII letters", Utf16(L"C:\\Sp\u00E4ter\\\u0416"), false, L"C:\\Sp\u00E4ter\\\u0416"},
      {"odd byte count meets the fill", {'a', 0, 'b'}, false, L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueAnswer(BufferText(c.bytes), c.cleanUp), c.answer) << c.what;
}

TEST(BufferText, TheWholeBufferOfSpaces) {
  const std::wstring text = BufferText(Utf16(L"x"));
  ASSERT_EQ(text.size(), ReadBufferBytes / 2);
  EXPECT_EQ(text.substr(0, 3), std::wstring(L"x\0 ", 3));
  EXPECT_EQ(text.back(), L' ');
}

struct FakeRegistry final : RegistryPlatform {
  std::map<std::wstring, std::vector<std::uint8_t>> values;  // "hive|subkey|name"
  std::vector<std::wstring> keys;                            // "hive|subkey"
  std::vector<std::wstring> opened;
  bool fault = false;
  ReadOutcome Read(std::uint32_t hive, const std::wstring& subKey, const std::wstring& name,
                   std::vector<std::uint8_t>& bytes) override {
    if (fault) throw Fault(FaultNumber::DllNotFound, L"advapi32");
    const std::wstring key = std::to_wstring(hive) + L"|" + subKey;
    opened.push_back(key);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return ReadOutcome::OpenFailed;
    auto it = values.find(key + L"|" + name);
    if (it == values.end() || it->second.size() > ReadBufferBytes) return ReadOutcome::QueryFailed;
    bytes = it->second;
    return ReadOutcome::Read;
  }
};

TEST(GetStringValue, ErrorForWhatCannotBeReadEmptyForWhatCannotBeTried) {
  FakeRegistry reg;
  const std::wstring hklm = std::to_wstring(0x80000002u);
  reg.keys = {hklm + L"|SOFTWARE\\Bethesda Softworks\\Oblivion"};
  reg.values[reg.keys[0] + L"|Installed Path"] = Utf16(L"C:\\Games\\Oblivion\\");
  reg.values[reg.keys[0] + L"|"] = Utf16(L"default");
  reg.values[reg.keys[0] + L"|Long"] = std::vector<std::uint8_t>(ReadBufferBytes + 1, 'a');
  const std::wstring key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\Oblivion";
  EXPECT_EQ(GetStringValueWith(key, L"Installed Path", false, reg), L"C:\\Games\\Oblivion\\");
  EXPECT_EQ(GetStringValueWith(key, L"", false, reg), L"default");
  EXPECT_EQ(GetStringValueWith(key, L"Missing", false, reg), L"Error");
  EXPECT_EQ(GetStringValueWith(key, L"Long", false, reg), L"Error");
  EXPECT_EQ(GetStringValueWith(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing", L"Installed Path", false, reg), L"Error");
  const auto opens = reg.opened.size();
  EXPECT_EQ(GetStringValueWith(L"HKEY_FOO\\SOFTWARE", L"x", false, reg), L"");
  EXPECT_EQ(GetStringValueWith(L"hkey_local_machine\\SOFTWARE\\Bethesda Softworks\\Oblivion", L"Installed Path", false, reg), L"");
  EXPECT_EQ(GetStringValueWith(key + L"\\", L"Installed Path", false, reg), L"");
  EXPECT_EQ(reg.opened.size(), opens);  // nothing tried for those
}

TEST(GetStringValue, AFaultIsAbsorbedAndTheNotFoundKindReported) {
  SinkScope scope;
  FakeRegistry reg;
  reg.fault = true;
  EXPECT_EQ(GetStringValueWith(L"HKEY_CURRENT_USER\\x", L"y", false, reg), L"");
  EXPECT_EQ(scope.sink.texts, std::vector<std::wstring>{L"Registry.GetStringValue"});
}

}  // namespace
