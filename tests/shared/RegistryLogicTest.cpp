/*
 * Checks how a registry path is split, how the raw bytes of a value become text, and how a read
 * joins the two, all without a real registry. Utf16 builds the stored bytes, Variables stands for
 * the environment, and FakeRegistry holds keys and values under joined text names.
 * GetStringValueWith splits the path, reads through the platform and passes the bytes on to be
 * cleaned and expanded. Messages about failures are gathered by a SinkScope where a test looks at
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "shared/Registry.h"
#include "shared/RegistryLogic.h"
#include "tests/support/RecordingSink.h"

using namespace RegistryLogic;

namespace {

using SinkScope = RecordingScope<Registry::SetFailureSink>;

// The whole name has to match apart from its case. A short form such as HKLM or a trailing space
// gives 0, which stands for no hive.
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

// The path is passed in and out: the hive comes back as the result, and the path keeps what
// follows the first backslash.
TEST(SplitKeyPath, HiveAndSubKey) {
  struct Case {
    std::wstring path;
    std::uint32_t hive;
    std::wstring rest;
  };
  // An unknown hive in a well-formed path gives 0 but is still cut off, so HKEY_FOO\Software
  // becomes Software. Only one separator is removed, so a doubled backslash leaves one at the
  // front of the rest.
  const std::vector<Case> cases = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\Oblivion", 0x80000002u, L"SOFTWARE\\Bethesda Softworks\\Oblivion"},
      {L"HKEY_Local_Machine\\SOFTWARE", 0x80000002u, L"SOFTWARE"},
      {L"HKEY_CURRENT_USER", 0x80000001u, L""},
      {L"HKEY_FOO\\Software", 0, L"Software"},
      {L"HKEY_CURRENT_USER\\\\Software", 0x80000001u, L"\\Software"},
  };
  for (const auto& c : cases) {
    // A copy, because the call changes its argument.
    std::wstring path = c.path;
    EXPECT_EQ(SplitKeyPath(path), c.hive);
    EXPECT_EQ(path, c.rest);
  }
}

// The HKEY at the front must be in capitals, although the rest of the hive's name may be in any
// case. A backslash at the end makes the path malformed as well. The result is 0 as for an unknown
// hive, but here the path stays unchanged.
TEST(SplitKeyPath, MalformedPathsAreReportedAndLeftAsTheyAre) {
  SinkScope scope;
  const std::vector<std::wstring> malformed = {L"hkey_local_machine\\SOFTWARE", L"HKLM\\SOFTWARE",
                                               L"HKEY_LOCAL_MACHINE\\SOFTWARE\\", L"HKEY", L"", L"HKEY_\\"};
  for (const auto& p : malformed) {
    std::wstring path = p;
    EXPECT_EQ(SplitKeyPath(path), 0u);
    EXPECT_EQ(path, p);
  }
  // One message for each malformed path, in the order tried, so index 1 belongs to HKLM.
  ASSERT_EQ(scope.sink.texts.size(), malformed.size());
  EXPECT_EQ(scope.sink.texts[1], L"Incorrect Format:\n\nHKLM\\SOFTWARE");
}

// Builds the stored form of a text, two bytes a character with the low byte first: U+0416 becomes
// 0x16, 0x04. The bytes are the same whether wchar_t has two or four bytes, as long as the
// characters fit in 16 bits.
std::vector<std::uint8_t> Utf16(const std::wstring& text, bool withNul = true) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> 8 & 0xFF));
  }
  // The closing NUL is a character of two bytes. Leaving it out imitates a value that was stored
  // without one.
  if (withNul) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A lookup of a few variables, in any case as the platform's is.
std::optional<std::wstring> Variables(const std::wstring& name) {
  std::wstring upper;
  for (wchar_t c : name) upper += c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  if (upper == L"PROGRAMFILES") return L"C:\\Program Files";
  if (upper == L"SYSTEMDRIVE") return L"C:";
  // Set to nothing, which is not the same as not set: %Empty% vanishes from a text, while an
  // unknown name stays with its percent signs.
  if (upper == L"EMPTY") return L"";
  return std::nullopt;
}

TEST(ValueAnswer, TheNulThenSpacesAndQuotesThenTheEnvironment) {
  using enum ValueType;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ValueType type;
    bool cleanUp;
    std::wstring answer;
  };
  const std::wstring oblivion = L"C:\\Games\\Oblivion\\";
  // The text is cut at its first NUL, stripped of spaces and quotes at both ends in any mixture,
  // and then expanded if its type is ExpandableText. An odd last byte counts as a character with a
  // high byte of 0. Expansion is a single pass, so what a variable inserts is not searched again.
  // Making backslashes single is also one pass: of three, the first two become one and the third
  // stays.
  const std::vector<Case> cases = {
      {"text with its NUL", Utf16(oblivion), Text, false, oblivion},
      {"text without a NUL keeps its last character", Utf16(L"C:\\Games", false), Text, false, L"C:\\Games"},
      {"a space before the NUL", Utf16(L"C:\\Games\\Oblivion "), Text, false, L"C:\\Games\\Oblivion"},
      {"spaces around", Utf16(L"  abc  "), Text, false, L"abc"},
      {"spaces around, no NUL", Utf16(L"  abc  ", false), Text, false, L"abc"},
      {"inner spaces stay", Utf16(L"C:\\Program Files\\Bethesda Softworks\\Oblivion"), Text, false,
       L"C:\\Program Files\\Bethesda Softworks\\Oblivion"},
      {"in double quotes", Utf16(L"\"C:\\Games\\Oblivion\\\""), Text, false, oblivion},
      {"quotes and spaces mixed", Utf16(L" \"C:\\Games\\Oblivion\\\" "), Text, false, oblivion},
      {"an unpaired quote", Utf16(L"\"C:\\Games\\Oblivion\\"), Text, false, oblivion},
      {"only quotes", Utf16(L"\"\""), Text, false, L""},
      {"empty text", Utf16(L""), Text, false, L""},
      {"no bytes at all", {}, Text, false, L""},
      {"only spaces", Utf16(L"    "), Text, false, L""},
      {"what follows the NUL is no part of it", Utf16(std::wstring(L"ab\0 cd", 6)), Text, false, L"ab"},
      {"two NULs", Utf16(std::wstring(L"ab\0", 3)), Text, true, L"ab"},
      {"doubled backslashes kept", Utf16(L"C:\\\\Games\\\\"), Text, false, L"C:\\\\Games\\\\"},
      {"doubled backslashes made single", Utf16(L"C:\\\\Games\\\\"), Text, true, L"C:\\Games\\"},
      {"three become two", Utf16(L"a\\\\\\b"), Text, true, L"a\\\\b"},
      {"non-ASCII letters", Utf16(L"C:\\Sp\u00E4ter\\\u0416"), Text, false, L"C:\\Sp\u00E4ter\\\u0416"},
      {"odd byte count", {'a', 0, 'b'}, Text, false, L"ab"},
      {"expandable: Program Files", Utf16(L"%ProgramFiles%\\Bethesda Softworks\\Oblivion"), ExpandableText, false,
       L"C:\\Program Files\\Bethesda Softworks\\Oblivion"},
      {"expandable: the system drive", Utf16(L"%SystemDrive%\\Games\\Oblivion\\"), ExpandableText, false, oblivion},
      {"expandable: names in any case", Utf16(L"%systemdrive%\\Games\\Oblivion\\"), ExpandableText, false, oblivion},
      {"expandable, quoted and spaced: cleaned before it is expanded",
       Utf16(L" \"%ProgramFiles%\\Oblivion \" "), ExpandableText, false, L"C:\\Program Files\\Oblivion"},
      {"a plain text is not expanded", Utf16(L"%ProgramFiles%\\Oblivion"), Text, false, L"%ProgramFiles%\\Oblivion"},
      {"another type is not expanded", Utf16(L"%ProgramFiles%\\Oblivion"), Other, false, L"%ProgramFiles%\\Oblivion"},
      {"a name that is not set stays", Utf16(L"%Nowhere%\\%SystemDrive%"), ExpandableText, false, L"%Nowhere%\\C:"},
      {"a variable set to nothing", Utf16(L"a%Empty%b"), ExpandableText, false, L"ab"},
      {"one percent sign alone", Utf16(L"100% %SystemDrive"), ExpandableText, false, L"100% %SystemDrive"},
      {"two percent signs together", Utf16(L"a%%b"), ExpandableText, false, L"a%%b"},
      {"a value is not expanded again", Utf16(L"%SystemDrive%%ProgramFiles%"), ExpandableText, false,
       L"C:C:\\Program Files"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueAnswer(c.bytes, c.type, c.cleanUp, Variables), c.answer) << c.what;
}

// Answers reads from memory. A key has to be in keys to open, whatever values holds, so a missing
// key and a missing value can be told apart.
struct FakeRegistry final : RegistryPlatform {
  std::map<std::wstring, std::vector<std::uint8_t>> values;  // "hive|subkey|name"
  std::vector<std::wstring> keys;                            // "hive|subkey"
  // Filled by each read that does not throw, failed ones included, so its size shows whether a
  // path reached the registry at all.
  std::vector<std::wstring> opened;
  std::set<std::wstring> expandable;  // "hive|subkey|name" of REG_EXPAND_SZ values
  bool fault = false;
  ReadOutcome Read(std::uint32_t hive, const std::wstring& subKey, const std::wstring& name,
                   std::vector<std::uint8_t>& bytes, ValueType& type) override {
    // Thrown before anything is recorded, as if the registry library could not be called.
    if (fault) throw Fault(FaultNumber::DllNotFound, L"advapi32");
    const std::wstring key = std::to_wstring(hive) + L"|" + subKey;
    opened.push_back(key);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return ReadOutcome::OpenFailed;
    auto it = values.find(key + L"|" + name);
    // A value larger than the read buffer fails like a missing one and is not cut to fit.
    if (it == values.end() || it->second.size() > ReadBufferBytes) return ReadOutcome::QueryFailed;
    bytes = it->second;
    type = expandable.count(key + L"|" + name) ? ValueType::ExpandableText : ValueType::Text;
    return ReadOutcome::Read;
  }
  std::optional<std::wstring> Variable(const std::wstring& name) override { return Variables(name); }
};

TEST(GetStringValue, NothingForWhatCannotBeReadOrTried) {
  FakeRegistry reg;
  // The fake names a hive by its number in decimal, so this is 2147483650.
  const std::wstring hklm = std::to_wstring(0x80000002u);
  reg.keys = {hklm + L"|SOFTWARE\\Bethesda Softworks\\Oblivion"};
  reg.values[reg.keys[0] + L"|Installed Path"] = Utf16(L"C:\\Games\\Oblivion\\");
  reg.values[reg.keys[0] + L"|"] = Utf16(L"default");
  // One byte over the limit, the smallest size that is refused.
  reg.values[reg.keys[0] + L"|Long"] = std::vector<std::uint8_t>(ReadBufferBytes + 1, 'a');
  const std::wstring key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\Oblivion";
  EXPECT_EQ(GetStringValueWith(key, L"Installed Path", false, reg), L"C:\\Games\\Oblivion\\");
  EXPECT_EQ(GetStringValueWith(key, L"", false, reg), L"default");
  // Expanded after its clean-up, and doubled backslashes made single last.
  reg.values[reg.keys[0] + L"|Expandable"] = Utf16(L"\"%SystemDrive%\\\\Games\\\\\" ");
  reg.expandable.insert(reg.keys[0] + L"|Expandable");
  EXPECT_EQ(GetStringValueWith(key, L"Expandable", false, reg), L"C:\\\\Games\\\\");
  EXPECT_EQ(GetStringValueWith(key, L"Expandable", true, reg), L"C:\\Games\\");
  EXPECT_EQ(GetStringValueWith(key, L"Missing", false, reg), std::nullopt);
  EXPECT_EQ(GetStringValueWith(key, L"Long", false, reg), std::nullopt);
  EXPECT_EQ(GetStringValueWith(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing", L"Installed Path", false, reg), std::nullopt);
  // An empty value is read, and is empty.
  reg.values[reg.keys[0] + L"|Empty"] = Utf16(L"");
  EXPECT_EQ(GetStringValueWith(key, L"Empty", false, reg), L"");
  // The count is kept so that the three calls below can be shown to stop at the path: an unknown
  // hive, a prefix in small letters and a backslash at the end.
  const auto opens = reg.opened.size();
  EXPECT_EQ(GetStringValueWith(L"HKEY_FOO\\SOFTWARE", L"x", false, reg), std::nullopt);
  EXPECT_EQ(GetStringValueWith(L"hkey_local_machine\\SOFTWARE\\Bethesda Softworks\\Oblivion", L"Installed Path", false,
                               reg),
            std::nullopt);
  EXPECT_EQ(GetStringValueWith(key + L"\\", L"Installed Path", false, reg), std::nullopt);
  EXPECT_EQ(reg.opened.size(), opens);  // nothing tried for those
}

// The caller sees the same empty answer as for an unreadable value. The difference is the one
// message in the sink, which names the function and not the key.
TEST(GetStringValue, AFaultIsAbsorbedAndTheNotFoundKindReported) {
  SinkScope scope;
  FakeRegistry reg;
  reg.fault = true;
  EXPECT_EQ(GetStringValueWith(L"HKEY_CURRENT_USER\\x", L"y", false, reg), std::nullopt);
  EXPECT_EQ(scope.sink.texts, std::vector<std::wstring>{L"Registry.GetStringValue"});
}

}  // namespace
