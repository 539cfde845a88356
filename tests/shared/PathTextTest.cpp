/*
 * Feeds tables of input and expected text to small path and string helpers. Throughout, only the
 * backslash separates folders and only the space character is trimmed, so a forward slash or a tab
 * is ordinary text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/FileUtils.h"
#include "shared/Utilities.h"

namespace {

struct Case {
  std::wstring in;
  std::wstring out;
};

// One is added unless the last character is a backslash already: two at the end stay two.
TEST(AddBackslash, EndsInExactlyOneAddedBackslash) {
  const std::vector<Case> cases = {
      {L"", L"\\"},
      {L"C:\\", L"C:\\"},
      {L"C:\\Games", L"C:\\Games\\"},
      {L"C:\\Games\\\\", L"C:\\Games\\\\"},
      {L"C:/Games/", L"C:/Games/\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
}

// A file in the root of a drive gives C: without its backslash.
TEST(ParentFolder, EverythingBeforeTheLastBackslash) {
  const std::vector<Case> cases = {
      {L"C:\\Tools\\app.exe", L"C:\\Tools"},
      {L"C:\\Tools\\", L"C:\\Tools"},
      {L"C:\\app.exe", L"C:"},
      {L"app.exe", L""},
      {L"", L""},
      {L"C:/Tools/app.exe", L""},
      {L"\\\\server\\share\\Sp\u00E4ter\\x.exe", L"\\\\server\\share\\Sp\u00E4ter"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParentFolder(c.in), c.out) << c.in;
}

// Spaces inside the quotes stay, because trimming is over before the quotes go. Each end loses its
// quote independently: three quotes leave one, a lone quote leaves nothing.
TEST(Unquote, TrimsSpacesThenOneQuoteAtEachEnd) {
  const std::vector<Case> cases = {
      {L"  \"C:\\Program Files\\x.exe\"  ", L"C:\\Program Files\\x.exe"},
      {L"\"", L""},
      {L"\"\"", L""},
      {L"\"\"\"", L"\""},
      {L"C:\\x.exe\"", L"C:\\x.exe"},
      {L"\"C:\\x.exe", L"C:\\x.exe"},
      {L"\"a \"quoted\" b\"", L"a \"quoted\" b"},
      {L" \" spaced \" ", L" spaced "},
      {L"\tC:\\x.exe", L"\tC:\\x.exe"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(Unquote(c.in), c.out) << c.in;
}

TEST(TrimSpaces, OnlyTheSpaceCharacter) {
  EXPECT_EQ(TrimSpaces(L"  a b  "), L"a b");
  EXPECT_EQ(TrimSpaces(L"   "), L"");
  EXPECT_EQ(TrimSpaces(L"\ta\t"), L"\ta\t");
  EXPECT_EQ(TrimTrailingSpaces(L"  a  "), L"  a");
  EXPECT_EQ(TrimTrailingSpaces(L"  "), L"");
}

TEST(LowerCase, LettersOfTheCommonScriptsOnly) {
  // No single offset or parity serves: U+0100 and U+0139 both go up by one though one is even and
  // the other odd, U+0178 drops to U+00FF, and U+0401 rises by 0x50 where U+0410 rises by 0x20.
  const std::vector<Case> cases = {
      {L"SHOTWARD.EXE", L"shotward.exe"},
      {L"ShotWard.Exe", L"shotward.exe"},
      {L"\u00C4\u00D6\u00DC\u00D7\u00DF", L"\u00E4\u00F6\u00FC\u00D7\u00DF"},  // the multiplication sign and sharp s stay
      {L"\u0100\u0139\u0178\u017D", L"\u0101\u013A\u00FF\u017E"},
      {L"\u0391\u03A9\u0410\u042F\u0401", L"\u03B1\u03C9\u0430\u044F\u0451"},
      {L"\u0141\u0179\u017B\u0104\u0139\u0178", L"\u0142\u017A\u017C\u0105\u013A\u00FF"},
      {L"\u0416\u0401\u03A3", L"\u0436\u0451\u03C3"},
      {L"C:\\Program Files\\STEAM\\", L"c:\\program files\\steam\\"},
      {L"a\u00E4\u0142\u0436", L"a\u00E4\u0142\u0436"},  // lower case stays
      {L"123 _-[]@", L"123 _-[]@"},
  };
  for (const auto& c : cases) EXPECT_EQ(LowerCase(c.in), c.out);
}

}  // namespace
