#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/Processes.h"
#include "shared/Utilities.h"

namespace {

struct Case {
  std::wstring in;
  std::wstring out;
};

TEST(TrimAtNul, CutsAtTheFirstNul) {
  // Inputs with an inner NUL state their length, such as 4 for the first, because the literal
  // alone would end at that NUL.
  const std::vector<Case> cases = {
      {L"", L""},
      {std::wstring(L"\0abc", 4), L""},
      {L"C:\\Games\\Oblivion", L"C:\\Games\\Oblivion"},
      {std::wstring(L"Oblivion\0    ", 13), L"Oblivion"},
      {std::wstring(L"a\0b\0", 4), L"a"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimAtNul(c.in), c.out);
}

TEST(StripPath, KeepsWhatFollowsTheLastBackslash) {
  // Only a backslash separates: forward slashes come back whole.
  const std::vector<Case> cases = {
      {L"C:\\Windows\\notepad.exe", L"notepad.exe"},
      {L"notepad.exe", L"notepad.exe"},
      {L"C:\\Windows\\", L""},
      {L"", L""},
      {L"C:/Windows/notepad.exe", L"C:/Windows/notepad.exe"},
      {L"\\\\server\\share\\Sp\u00E4ter.exe", L"Sp\u00E4ter.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripPath(c.in), c.out);
}

}  // namespace

// Wide texts are UTF-16 on Windows and UTF-32 elsewhere: each way, a text
// comes back as it went, characters beyond the first plane included.
TEST(Utf8Texts, RoundTripsAndRepairs) {
  struct Case {
    std::string utf8;
    std::u16string units;  // of WideFromUtf8's answer
  } cases[] = {
      {"Pictures", u"Pictures"},
      {"Bilder \xC3\xA4", u"Bilder \u00E4"},
      {"\xE4\xB8\x80", u"\u4E00"},
      {"Shots \xF0\x9F\x93\xB7", u"Shots \U0001F4F7"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Malformed: overlong, a surrogate, beyond U+10FFFF, cut short.
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x93", u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::wstring wide = WideFromUtf8(c.utf8);
    EXPECT_EQ(Utf16Text(wide), c.units) << c.utf8;
    if (c.units.find(u'\uFFFD') == std::u16string::npos) {
      EXPECT_EQ(Utf8Text(wide), c.utf8) << c.utf8;
    }
  }
}
