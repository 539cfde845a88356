/*
 * Checks the naming rules on plain strings, with no fake platform behind them: which names count
 * as bitmaps, screenshots or leftovers of cut writes, how a moment becomes a stamp, and which
 * suffix a stamp takes when its name is in use. Tables of cases run through one loop each. The
 * suffix tests pass in lambdas that answer whether a path is taken, so a set of names plays the
 * part of a folder.
 */
#include <gtest/gtest.h>

#include <set>

#include "manager/Naming.h"

using namespace FileWatch;

TEST(NamingTest, BitmapAndScreenshotNames) {
  struct Case {
    const wchar_t* name;
    bool bitmap;
    // Asked without a list of leaves, so the ScreenShot prefix applies, and no digit has to follow
    // it. Each name that is a screenshot here is a bitmap as well, but picture.bmp shows that the
    // reverse does not hold.
    bool screenshot;
  } cases[] = {
      {L"ScreenShot12.bmp", true, true},   {L"ScreenShot12.BMP", true, true}, {L"ScreenShot.bmp", true, true},
      // Windows compares names without regard to case: these name the same file.
      {L"ScreenShot7.Bmp", true, true},    {L"screenshot12.bmp", true, true}, {L"Screenshot12.bmp", true, true},
      {L"SCREENSHOT12.BMP", true, true},   {L"picture.bmp", true, false},     {L"ScreenShot12.bmpx", false, false},
      {L"Screen Shot12.bmp", true, false}, {L"ScreenShoX12.bmp", true, false},
      {L"ScreenShot12.dib", false, false}, {L"ScreenShot12.jpg", false, false}, {L".bmp", true, false},
      {L"bmp", false, false},              {L"", false, false},               {L"ScreenShot", false, false},
      {L"ScreenShöt1.bmp", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBitmapName(c.name), c.bitmap) << c.name;
    EXPECT_EQ(IsScreenshotName(c.name), c.screenshot) << c.name;
  }
}

TEST(NamingTest, ScreenshotNamesOfTheGamesOwnBaseNames) {
  using Leaves = std::vector<std::wstring>;
  struct Case {
    const wchar_t* name;
    // One matching leaf is enough: Obl3.bmp passes through the second of its two, while
    // Oblivion.bmp fails because "ivion" after Obl is no number. An empty leaf leaves the digits
    // alone to make up the name, and an empty list acts like the default leaf.
    Leaves leaves;
    bool screenshot;
  } cases[] = {
      {L"Vvardenfell3.bmp", {L"Vvardenfell"}, true},
      {L"VVARDENFELL12.BMP", {L"Vvardenfell"}, true},
      // A leaf the player set takes only its numbered bitmaps.
      {L"Vvardenfell.bmp", {L"Vvardenfell"}, false},
      {L"Vvardenfell map.bmp", {L"Vvardenfell"}, false},
      {L"Vvardenfell3x.bmp", {L"Vvardenfell"}, false},
      {L"Vvardenfell3.jpg", {L"Vvardenfell"}, false},
      {L"ScreenShot3.bmp", {L"Vvardenfell"}, false},
      {L"3.bmp", {L""}, true},
      {L"map.bmp", {L""}, false},
      {L".bmp", {L""}, false},
      // The default leaf keeps the rule it has always had.
      {L"ScreenShot \u00F1.bmp", {L"ScreenShot"}, true},
      {L"screenshot.bmp", {L"SCREENSHOT"}, true},
      {L"ScreenShot \u00F1.bmp", {}, true},
      {L"Obl3.bmp", {L"ScreenShot", L"Obl"}, true},
      {L"ScreenShot9.bmp", {L"ScreenShot", L"Obl"}, true},
      {L"Oblivion.bmp", {L"ScreenShot", L"Obl"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsScreenshotName(c.name, c.leaves), c.screenshot) << c.name;
}

TEST(NamingTest, StampFormat) {
  const std::array<std::wstring, 12> english{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                             L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  // Differs from the English table in March, May, October and December, so the two German checks
  // below prove that the month's text comes from the table passed in.
  const std::array<std::wstring, 12> german{L"Jan", L"Feb", L"Mär", L"Apr", L"Mai", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Okt", L"Nov", L"Dez"};
  // Month 3 takes the third name, at index 2. The day stays unpadded while hour, minute and second
  // get two digits, joined by underscores because Windows allows no colon in a file name.
  EXPECT_EQ(FormatStamp({2011, 3, 5, 14, 7, 9}, english), L"Mar 5 2011 14_07_09");
  EXPECT_EQ(FormatStamp({2012, 1, 1, 9, 5, 3}, english), L"Jan 1 2012 09_05_03");
  EXPECT_EQ(FormatStamp({2024, 12, 31, 23, 59, 59}, english), L"Dec 31 2024 23_59_59");
  EXPECT_EQ(FormatStamp({2020, 10, 10, 0, 0, 0}, english), L"Oct 10 2020 00_00_00");
  // The zero moment is formatted like any other date, not turned into an empty text.
  EXPECT_EQ(FormatStamp(ZeroDateTime, english), L"Dec 30 1899 00_00_00");
  EXPECT_EQ(FormatStamp({2011, 3, 5, 14, 7, 9}, german), L"Mär 5 2011 14_07_09");
  EXPECT_EQ(FormatStamp({2011, 12, 24, 18, 0, 1}, german), L"Dez 24 2011 18_00_01");
}

TEST(NamingTest, SortableStamps) {
  struct Case {
    DateTime time;
    const wchar_t* stamp;
  } cases[] = {
      {{2011, 3, 5, 14, 7, 9}, L"2011-03-05 14-07-09"},
      {{2024, 12, 31, 23, 59, 59}, L"2024-12-31 23-59-59"},
      {{2020, 10, 10, 0, 0, 0}, L"2020-10-10 00-00-00"},
      {{999, 1, 2, 3, 4, 5}, L"0999-01-02 03-04-05"},
      {ZeroDateTime, L"1899-12-30 00-00-00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSortableStamp(c.time), c.stamp);
  // They sort as the moments do, where the classic ones sort by month name.
  EXPECT_LT(FormatSortableStamp({2011, 9, 30, 23, 0, 0}), FormatSortableStamp({2011, 10, 1, 0, 0, 0}));
  // The padding decides this one: 09 sorts before 10, where a bare 9 would sort after it. The year
  // is padded to four digits for the same reason, as 0999 above shows.
  EXPECT_LT(FormatSortableStamp({2011, 3, 5, 9, 0, 0}), FormatSortableStamp({2011, 3, 5, 10, 0, 0}));

  const std::array<std::wstring, 12> french{L"janv.", L"févr.", L"mars", L"avr.", L"mai", L"juin",
                                            L"juil.", L"août", L"sept.", L"oct.", L"nov.", L"déc."};
  // The overload with a naming choice uses the month table for Classic alone, keeping the dot of
  // the abbreviation. The Sortable stamp of the same moment has no month name in it.
  EXPECT_EQ(FormatStamp({2011, 2, 5, 14, 7, 9}, OutputSettings::Naming::Classic, french), L"févr. 5 2011 14_07_09");
  EXPECT_EQ(FormatStamp({2011, 2, 5, 14, 7, 9}, OutputSettings::Naming::Sortable, french), L"2011-02-05 14-07-09");
}

TEST(NamingTest, CollisionSuffixes) {
  const std::wstring prefix = L"C:\\Shots\\";
  const std::wstring stamp = L"Mar 5 2011 14_07_09";
  struct Case {
    // Names without folder or extension. The walk tries the plain stamp, then 2, 3 and so on, and
    // stops at the first free one, so a gap is filled: with the plain name, 2 and 4 taken, the
    // answer is 3.
    std::set<std::wstring> taken;
    std::wstring expected;
  } cases[] = {
      {{}, stamp},
      {{stamp}, stamp + L" 2"},
      {{stamp, stamp + L" 2"}, stamp + L" 3"},
      {{stamp + L" 2"}, stamp},  // only the suffixed one: the plain name is free
      {{stamp, stamp + L" 2", stamp + L" 4"}, stamp + L" 3"},
  };
  for (const Case& c : cases) {
    for (const std::wstring extension : {L".jpg", L".png"}) {
      // Each extension walks its own names: a taken name of the other is free.
      const auto exists = [&](const std::wstring& path) {
        EXPECT_EQ(path.rfind(prefix, 0), 0u);
        // Cuts the folder off the front and four characters off the end, which fits .jpg and .png
        // alike; a longer extension would need another count here and in the next line.
        const std::wstring name = path.substr(prefix.size(), path.size() - prefix.size() - 4);
        return path.substr(path.size() - 4) == extension && c.taken.count(name) != 0;
      };
      EXPECT_EQ(ChooseStamp(prefix, stamp, exists, extension), c.expected) << extension;
    }
  }
}

TEST(NamingTest, EveryNameTakenKeepsThePlainStamp) {
  std::int32_t asked = 0;
  std::wstring last;
  const auto everything = [&](const std::wstring& path) {
    ++asked;
    last = path;
    return true;
  };
  // With no free name left the walk gives up and returns the plain stamp, though that one is taken
  // too. A caller can't conclude from the answer that the name is free.
  EXPECT_EQ(ChooseStamp(L"C:\\S\\", L"Jan 1 2012 09_05_03", everything), L"Jan 1 2012 09_05_03");
  // One question for the plain name and 999998 for the suffixes make 999999, so the highest suffix
  // is also the number of calls.
  EXPECT_EQ(asked, HighestSuffix);  // the plain name and 2 .. 999999
  EXPECT_EQ(last, L"C:\\S\\Jan 1 2012 09_05_03 999999.jpg");
}

TEST(NamingTest, AJpegMadeFromTheBitmapEndsTheWalk) {
  const std::wstring prefix = L"C:\\Shots\\";
  const std::wstring stamp = L"Mar 5 2011 14_07_09";
  struct Case {
    std::set<std::wstring> taken;
    std::set<std::wstring> ours;  // made from the bitmap at hand
    // Existing tells whether the stamp belongs to a picture already made from this bitmap or is a
    // free name to write to. In the third case the plain name is taken by something else and 2 is
    // ours, so the walk ends there with true and never reaches 3.
    StampChoice expected;
  } cases[] = {
      {{}, {}, {stamp, false}},
      {{stamp}, {stamp}, {stamp, true}},
      {{stamp, stamp + L" 2", stamp + L" 3"}, {stamp + L" 2"}, {stamp + L" 2", true}},
      {{stamp, stamp + L" 2"}, {}, {stamp + L" 3", false}},
      // Beyond the first free name nothing is looked at.
      {{stamp, stamp + L" 3"}, {stamp + L" 3"}, {stamp + L" 2", false}},
  };
  for (const Case& c : cases) {
    const auto name = [&](const std::wstring& path) { return path.substr(prefix.size(), path.size() - prefix.size() - 4); };
    // The first lambda answers whether a path is taken, the second whether the file there was made
    // from the bitmap. In the last case the walk stops at the free 2, so the bitmap's own picture
    // under 3 is not found.
    const StampChoice choice = FindOrChooseStamp(
        prefix, stamp, [&](const std::wstring& path) { return c.taken.count(name(path)) != 0; },
        [&](const std::wstring& path) { return c.ours.count(name(path)) != 0; });
    EXPECT_EQ(choice.Stamp, c.expected.Stamp);
    EXPECT_EQ(choice.Existing, c.expected.Existing);
  }
}

// A leftover has a non-empty name, then .jpg or .png, a dot, digits, a dash, digits and a final
// .tmp in lower case. The pattern is strict because the clean-up deletes leftovers from the
// player's folders, where a file such as notes.tmp has to stay. So x.jpg.-0.tmp fails for want of
// a number before the dash, and x.jpg.1-0.tmp.bak because .tmp does not end it.
TEST(NamingTest, LeftoverTemporaryNames) {
  struct Case {
    const wchar_t* name;
    bool leftover;
  } cases[] = {
      {L"Mar 5 2011 14_07_09.jpg.4242-0.tmp", true},
      {L"Mar 5 2011 14_07_09 2.jpg.17-99.tmp", true},
      {L"x.jpg.1-0.tmp", true},
      {L"Mar 5 2011 14_07_09.jpg", false},
      {L".jpg.1-0.tmp", false},
      {L"x.jpg.tmp", false},
      {L"x.jpg.1.tmp", false},
      {L"x.jpg.-0.tmp", false},
      {L"x.jpg.1-.tmp", false},
      {L"x.jpg.1-a.tmp", false},
      {L"x.png.1-0.tmp", true},
      {L"2011-03-05 14-07-09 2.png.4242-3.tmp", true},
      {L".png.1-0.tmp", false},
      {L"x.bmp.1-0.tmp", false},
      {L"x.jpg.png.tmp", false},
      {L"x.jpg.1-0.TMP", false},
      {L"notes.tmp", false},
      {L"x.jpg.1-0.tmp.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLeftoverTempName(c.name), c.leftover) << c.name;
}
