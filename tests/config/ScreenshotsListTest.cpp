// The list of filed pictures: which folders each game's pictures may lie
// in, which names are ours, and their order.
#include "config/ScreenshotsList.h"

#include <gtest/gtest.h>

#include <map>


namespace {

using Screenshots::FileSeen;
using Screenshots::GameFolders;
using Screenshots::GameName;

// An empty text must give an empty list, not a list holding one empty folder. Empty parts left by
// the separator are dropped as well: "C:\A|D:\B||" gives two folders, not four.
TEST(ScreenshotsList, FolderListsReadAndWriteWithTheirSeparator) {
  EXPECT_EQ(Screenshots::ParseFolderList(L""), std::vector<std::wstring>{});
  EXPECT_EQ(Screenshots::ParseFolderList(L"C:\\A|D:\\B||"), (std::vector<std::wstring>{L"C:\\A", L"D:\\B"}));
  EXPECT_EQ(Screenshots::FolderListText({L"C:\\A", L"D:\\B"}), L"C:\\A|D:\\B");
  std::vector<std::wstring> many;
  // Each of the forty folders is new and none equals the last argument, so nothing is left out as
  // a repeat. The list has to stop growing at MostPreviousFolders, and the folder added last, F39,
  // has to stand first.
  for (int i = 0; i < 40; ++i) many = Screenshots::WithPreviousFolder(many, L"C:\\F" + std::to_wstring(i), L"D:\\X");
  // ASSERT rather than EXPECT, because front() on an empty vector is undefined.
  ASSERT_EQ(many.size(), Screenshots::MostPreviousFolders);
  EXPECT_EQ(many.front(), L"C:\\F39") << "the most recent kept first";
}

TEST(ScreenshotsList, EachGameHasItsDefaultChosenEarlierAndFiledFolders) {
  // The two parts of New Vegas differ on purpose: the expected folders are built from the second,
  // FalloutNV. Morrowind has the same text in both and could not show a mix-up.
  const std::vector<GameName> games = {{L"Morrowind", L"Morrowind"}, {L"New Vegas", L"FalloutNV"}};
  struct Case {
    const char* what;
    std::wstring documents, saveFolder;
    std::vector<std::wstring> previous, filed;
    std::vector<GameFolders> expected;
  };
  const std::wstring docs = L"C:\\users\\ann\\Documents";
  const Case cases[] = {
      {"the defaults alone",
       docs,
       L"",
       {},
       {},
       {{games[0], {docs + L"\\My Games\\Morrowind\\Screen Shots"}},
        {games[1], {docs + L"\\My Games\\FalloutNV\\Screen Shots"}}}},
      {"chosen and earlier folders, each once",
       docs,
       L"D:\\Shots",
       {L"E:\\Old", L"d:\\shots\\"},
       {},
       {{games[0], {docs + L"\\My Games\\Morrowind\\Screen Shots", L"D:\\Shots\\Morrowind", L"E:\\Old\\Morrowind"}},
        {games[1], {docs + L"\\My Games\\FalloutNV\\Screen Shots", L"D:\\Shots\\FalloutNV", L"E:\\Old\\FalloutNV"}}}},
      {"filed folders by their last part; a game gone keeps its group",
       docs,
       L"",
       {},
       {L"F:\\Gone\\falloutnv", L"F:\\Gone\\Daggerfall", L"D:\\Shots\\FalloutNV"},
       {{games[0], {docs + L"\\My Games\\Morrowind\\Screen Shots"}},
        {games[1], {docs + L"\\My Games\\FalloutNV\\Screen Shots", L"F:\\Gone\\falloutnv", L"D:\\Shots\\FalloutNV"}},
        {{L"Daggerfall", L"Daggerfall"}, {L"F:\\Gone\\Daggerfall"}}}},
      {"no documents: no default folders",
       L"",
       L"D:\\Shots",
       {},
       {},
       {{games[0], {L"D:\\Shots\\Morrowind"}}, {games[1], {L"D:\\Shots\\FalloutNV"}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Screenshots::FoldersOfGames(games, c.documents, c.saveFolder, c.previous, c.filed), c.expected)
        << c.what;
  }
}

TEST(ScreenshotsList, OurNamesInEitherNamingAreTakenAndNothingElse) {
  struct Case {
    const wchar_t* name;
    bool ours;
  };
  // A name may end in a space and a number before its extension, so "09 12.PNG" is ours, but "09
  // .jpg" has the space without the number and is refused. The month word need not be plain ASCII,
  // and the extension may be in either case.
  const Case cases[] = {
      {L"Mar 5 2011 14_07_09.jpg", true},
      {L"Mar 15 2011 14_07_09 2.png", true},
      {L"m\u00e4r 5 2011 14_07_09.JPG", true},
      {L"2011-03-05 14-07-09.jpg", true},
      {L"2011-03-05 14-07-09 12.PNG", true},
      {L"ScreenShot7.bmp", false},
      {L"Mar 5 2011 14_07_09.jpg.1234-1.tmp", false},
      {L"Mar 5 2011 14_07_09.jpeg", false},
      {L"holiday.jpg", false},
      {L"2011-03-05 14-07-09.gif", false},
      {L"2011-03-05 14-07-09 .jpg", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Screenshots::IsFiledPictureName(c.name), c.ours) << c.name;
}

TEST(ScreenshotsList, PicturesComeByGameNewestFirstAndTheFilterKeepsOneGame) {
  // C:\Missing has no entry in the disk map below, so it lists as empty and must not disturb the
  // pictures from C:\S.
  const std::vector<GameFolders> folders = {
      {{L"Morrowind", L"Morrowind"}, {L"C:\\M", L"D:\\M"}},
      {{L"Skyrim", L"Skyrim"}, {L"C:\\S", L"C:\\Missing"}},
  };
  const DateTime local{2011, 3, 5, 14, 7, 9};
  // Three Morrowind pictures share the write time 100, so the number in the name decides: 10, then
  // 2, then the one without. Plain text order, newest first, would put 2 before 10. The file
  // notes.txt has the latest time, 900, and would head the list if names were not filtered.
  const std::map<std::wstring, std::vector<FileSeen>> disk = {
      {L"C:\\M", {{L"Mar 5 2011 14_07_09.jpg", 100, local, 7}, {L"notes.txt", 900, local, 7},
                  {L"Mar 5 2011 14_07_09 2.jpg", 100, local, 7}, {L"Mar 5 2011 14_07_09 10.jpg", 100, local, 7}}},
      {L"D:\\M", {{L"2011-03-06 10-00-00.png", 300, local, 4096}}},
      {L"C:\\S", {{L"2011-03-04 10-00-00.jpg", 50, local, 7}, {L"2011-03-07 10-00-00.jpg", 400, local, 7}}},
  };
  const auto list = [&](const std::wstring& folder) {
    const auto found = disk.find(folder);
    return found == disk.end() ? std::vector<FileSeen>{} : found->second;
  };
  // A game's folders are merged before sorting: the picture in D:\M, written at 300, comes ahead
  // of those in C:\M at 100, although its folder is given second.
  const std::vector<Screenshots::Picture> pictures = Screenshots::ListPictures(folders, list);
  std::vector<std::wstring> paths;
  for (const auto& picture : pictures) paths.push_back(picture.Game + L": " + picture.Path);
  EXPECT_EQ(paths, (std::vector<std::wstring>{
                       L"Morrowind: D:\\M\\2011-03-06 10-00-00.png",
                       L"Morrowind: C:\\M\\Mar 5 2011 14_07_09 10.jpg",
                       L"Morrowind: C:\\M\\Mar 5 2011 14_07_09 2.jpg",
                       L"Morrowind: C:\\M\\Mar 5 2011 14_07_09.jpg",
                       L"Skyrim: C:\\S\\2011-03-07 10-00-00.jpg",
                       L"Skyrim: C:\\S\\2011-03-04 10-00-00.jpg",
                   }));
  // The size as listed: a file rewritten since is told apart by it.
  EXPECT_EQ(pictures.front().Size, 4096u);
  EXPECT_EQ(pictures.front().WriteTime, 300u);
  // The game is matched ignoring case, and an empty name means no filter, so all six pictures come
  // back.
  EXPECT_EQ(Screenshots::OfGame(pictures, L"skyrim").size(), 2u);
  EXPECT_EQ(Screenshots::OfGame(pictures, L"").size(), 6u);
  EXPECT_TRUE(Screenshots::OfGame(pictures, L"Oblivion").empty());
  EXPECT_EQ(Screenshots::CaptureText(local), L"2011-03-05 14:07:09");
}

}  // namespace
