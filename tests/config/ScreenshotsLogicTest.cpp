// The Screenshots window's logic over a fake view, shell and worker.
#include "config/ScreenshotsLogic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/config/RealTexts.h"

namespace {

using namespace Screenshots;

const std::wstring AllGames = RealTexts::English(IDS_SHOTS_ALL_GAMES);

struct FakeView : ScreenshotsView {
  std::vector<std::wstring> choices;
  std::size_t chosen = 0;
  std::vector<std::wstring> items;  // paths, as the list shows them
  int shows = 0;
  std::vector<std::wstring> edits;  // "+i path", "-i"
  std::vector<std::size_t> selected;
  std::vector<std::pair<int, std::uint32_t>> thumbnails;  // slot, width
  std::vector<std::size_t> redrawn;
  std::wstring status;

  void SetGameChoices(const std::vector<std::wstring>& c, std::size_t index) override {
    choices = c;
    chosen = index;
  }
  void ShowPictures(const std::vector<Picture>& pictures) override {
    ++shows;
    items.clear();
    for (const Picture& p : pictures) items.push_back(p.Path);
  }
  void InsertPicture(std::size_t index, const Picture& p) override {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), p.Path);
    edits.push_back(L"+" + std::to_wstring(index) + L" " + p.Path);
  }
  void RemovePicture(std::size_t index) override {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    edits.push_back(L"-" + std::to_wstring(index));
  }
  std::vector<std::size_t> SelectedIndexes() const override { return selected; }
  void SetThumbnail(int slot, const imaging::Thumbnail& t) override { thumbnails.emplace_back(slot, t.Width); }
  void RedrawPicture(std::size_t index) override { redrawn.push_back(index); }
  void SetStatus(const std::wstring& text) override { status = text; }
};

struct FakeShell : ScreenshotsShell {
  std::function<void()> whileAsked;  // what happens while the question is up
  bool answer = true;
  bool recycles = true;
  std::vector<std::wstring> asked;
  std::vector<std::wstring> calls;
  bool Confirm(const std::wstring& question) override {
    asked.push_back(question);
    if (whileAsked) whileAsked();
    return answer;
  }
  bool Open(const std::wstring& path) override { return calls.push_back(L"open " + path), true; }
  bool Recycle(const std::vector<std::wstring>& paths) override {
    for (const auto& path : paths) calls.push_back(L"recycle " + path);
    return recycles;
  }
  bool Copy(const std::wstring& path) override { return calls.push_back(L"copy " + path), true; }
  bool ShowInFolder(const std::wstring& path) override { return calls.push_back(L"folder " + path), true; }
};

struct FakeWork : ScreenshotsWork {
  int listings = 0;
  std::vector<std::wstring> thumbnails;
  void RequestListing() override { ++listings; }
  void RequestThumbnail(const std::wstring& path) override { thumbnails.push_back(path); }
};

Picture Shot(const std::wstring& game, const std::wstring& name, std::uint64_t time) {
  return {game, L"C:\\" + game + L"\\" + name, name, time, {}};
}

struct Rig {
  explicit Rig(const Texts::Book& texts = RealTexts::EnglishBook()) : logic{view, shell, work, texts} {
    logic.Form_Load();
    logic.ListingArrived(disk);
  }
  FakeView view;
  FakeShell shell;
  FakeWork work;
  ScreenshotsLogic logic;
  std::vector<Picture> disk = {Shot(L"Morrowind", L"b.jpg", 20), Shot(L"Morrowind", L"a.jpg", 10),
                               Shot(L"Skyrim", L"c.png", 30)};
};

imaging::Thumbnail Made(std::uint32_t width) {
  imaging::Thumbnail t;
  t.Ok = true;
  t.Width = width;
  t.Height = 1;
  t.Rgb.assign(std::size_t{width} * 3, 0);
  return t;
}

TEST(ScreenshotsLogic, LoadsListsByGameAndOffersTheGamesAsAFilter) {
  Rig rig;
  EXPECT_EQ(rig.work.listings, 1);
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\b.jpg", L"C:\\Morrowind\\a.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
  EXPECT_EQ(rig.view.choices, (std::vector<std::wstring>{AllGames, L"Morrowind", L"Skyrim"}));
  EXPECT_EQ(rig.view.status, L"3 pictures");

  rig.view.chosen = 2;  // as the player picks it
  rig.logic.GameChosen(2);
  EXPECT_EQ(rig.view.items, std::vector<std::wstring>{L"C:\\Skyrim\\c.png"});
  // A later listing keeps the game chosen, even once its last picture went.
  rig.logic.ListingArrived({rig.disk[0], rig.disk[1]});
  EXPECT_TRUE(rig.view.items.empty());
  EXPECT_EQ(rig.view.choices, (std::vector<std::wstring>{AllGames, L"Morrowind", L"Skyrim"}));
  EXPECT_EQ(rig.view.chosen, 2u);
  EXPECT_EQ(rig.view.status, L"No pictures of this game.");
  rig.logic.GameChosen(0);
  EXPECT_EQ(rig.view.items.size(), 2u);
}

TEST(ScreenshotsLogic, ANewPictureGoesInAtTheTopOfItsGameAndAGoneOneLeaves) {
  Rig rig;
  const int shows = rig.view.shows;
  std::vector<Picture> later = {Shot(L"Morrowind", L"new.jpg", 40), rig.disk[0], rig.disk[2]};
  rig.logic.ListingArrived(later);
  EXPECT_EQ(rig.view.shows, shows) << "edited in place, so the selection and scroll stay";
  EXPECT_EQ(rig.view.edits, (std::vector<std::wstring>{L"-1", L"+0 C:\\Morrowind\\new.jpg"}));
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\new.jpg", L"C:\\Morrowind\\b.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
  EXPECT_EQ(rig.logic.Shown().size(), 3u);
}

TEST(ScreenshotsLogic, DeleteAsksOnceAndSendsTheSelectedToTheRecycleBin) {
  struct Case {
    const char* what;
    std::vector<std::size_t> selected;
    bool answer, recycles;
    std::vector<std::wstring> calls;
    std::size_t left;
    std::wstring question;
  };
  const Case cases[] = {
      {"nothing selected", {}, true, true, {}, 3, L""},
      {"declined", {1}, false, true, {}, 3, L"Send \"a.jpg\" to the Recycle Bin?"},
      {"one", {1}, true, true, {L"recycle C:\\Morrowind\\a.jpg"}, 2, L"Send \"a.jpg\" to the Recycle Bin?"},
      {"two",
       {0, 2},
       true,
       true,
       {L"recycle C:\\Morrowind\\b.jpg", L"recycle C:\\Skyrim\\c.png"},
       1,
       L"Send these 2 pictures to the Recycle Bin?"},
      {"refused by the shell", {1}, true, false, {L"recycle C:\\Morrowind\\a.jpg"}, 3,
       L"Send \"a.jpg\" to the Recycle Bin?"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.view.selected = c.selected;
    rig.shell.answer = c.answer;
    rig.shell.recycles = c.recycles;
    rig.logic.Run(Command::Delete);
    EXPECT_EQ(rig.shell.calls, c.calls) << c.what;
    EXPECT_EQ(rig.shell.asked.size(), c.question.empty() ? 0u : 1u) << c.what;
    if (!c.question.empty() && !rig.shell.asked.empty()) {
      EXPECT_EQ(rig.shell.asked[0], c.question) << c.what;
    }
    EXPECT_EQ(rig.view.items.size(), c.left) << c.what;
    EXPECT_EQ(rig.logic.Shown().size(), c.left) << c.what;
  }
}

// The question's own message loop lets a listing in: a picture saved then
// moves the items, and the one chosen is still the one that goes.
TEST(ScreenshotsLogic, APictureSavedWhileDeleteAsksMovesNothingThatGoes) {
  Rig rig;
  rig.view.selected = {1};  // a.jpg
  rig.shell.whileAsked = [&] {
    rig.logic.ListingArrived({Shot(L"Morrowind", L"new.jpg", 40), rig.disk[0], rig.disk[1], rig.disk[2]});
  };
  rig.logic.Run(Command::Delete);
  EXPECT_EQ(rig.shell.calls, std::vector<std::wstring>{L"recycle C:\\Morrowind\\a.jpg"});
  EXPECT_EQ(rig.view.items, (std::vector<std::wstring>{L"C:\\Morrowind\\new.jpg", L"C:\\Morrowind\\b.jpg",
                                                       L"C:\\Skyrim\\c.png"}));
}

TEST(ScreenshotsLogic, KeysAndCommandsActOnTheFirstSelectedPicture) {
  struct KeyCase {
    std::uint32_t key;
    bool control;
    std::optional<Command> command;
  };
  const KeyCase keys[] = {
      {0x0D, false, Command::Open},   {0x2E, false, Command::Delete},      {0x74, false, Command::Reload},
      {'C', true, Command::Copy},     {'L', true, Command::ShowInFolder}, {'C', false, std::nullopt},
      {'L', false, std::nullopt},     {0x25, false, std::nullopt},
  };
  for (const KeyCase& k : keys) EXPECT_EQ(CommandOfKey(k.key, k.control), k.command) << k.key;

  Rig rig;
  rig.view.selected = {2, 0};
  rig.logic.Run(Command::Open);
  rig.logic.Run(Command::Copy);
  rig.logic.Run(Command::ShowInFolder);
  rig.logic.DoubleClick(1);
  rig.logic.DoubleClick(7);
  EXPECT_EQ(rig.shell.calls, (std::vector<std::wstring>{L"open C:\\Skyrim\\c.png", L"copy C:\\Skyrim\\c.png",
                                                        L"folder C:\\Skyrim\\c.png", L"open C:\\Morrowind\\a.jpg"}));
  EXPECT_EQ(rig.view.status, L"Copied: c.png");
  rig.logic.Run(Command::Reload);
  EXPECT_EQ(rig.work.listings, 2);
  rig.view.selected = {};
  rig.logic.Run(Command::Open);
  EXPECT_EQ(rig.shell.calls.size(), 4u);
}

TEST(ScreenshotsLogic, ThumbnailsAreAskedOnceKeptAndAnUnreadableOneShowsThePlaceholder) {
  Rig rig;
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
  EXPECT_EQ(rig.work.thumbnails, std::vector<std::wstring>{L"C:\\Morrowind\\b.jpg"}) << "asked once";
  rig.logic.ThumbnailArrived(L"C:\\Morrowind\\b.jpg", Made(160));
  EXPECT_EQ(rig.view.thumbnails, (std::vector<std::pair<int, std::uint32_t>>{{FirstSlot, 160}}));
  EXPECT_EQ(rig.view.redrawn, std::vector<std::size_t>{0});
  EXPECT_EQ(rig.logic.ImageOf(0), FirstSlot);

  EXPECT_EQ(rig.logic.ImageOf(1), LoadingImage);
  rig.logic.ThumbnailArrived(L"C:\\Morrowind\\a.jpg", imaging::Thumbnail{});
  EXPECT_EQ(rig.logic.ImageOf(1), UnreadableImage);
  EXPECT_EQ(rig.work.thumbnails.size(), 2u) << "not asked again";

  // One for a picture gone meanwhile takes no slot.
  rig.logic.ThumbnailArrived(L"C:\\Gone\\x.jpg", Made(10));
  EXPECT_EQ(rig.view.thumbnails.size(), 1u);
  // Rewritten under its name: a new thumbnail.
  rig.logic.ListingArrived({Shot(L"Morrowind", L"b.jpg", 25), rig.disk[1], rig.disk[2]});
  EXPECT_EQ(rig.logic.ImageOf(0), LoadingImage);
}

TEST(ScreenshotsLogic, TheCacheGivesUpTheLeastRecentlyShown) {
  ThumbnailCache cache(2);
  std::wstring evicted;
  EXPECT_EQ(cache.Take(L"a", &evicted), FirstSlot);
  EXPECT_EQ(cache.Take(L"b", &evicted), FirstSlot + 1);
  EXPECT_TRUE(evicted.empty());
  EXPECT_EQ(cache.Find(L"a"), FirstSlot);  // a is now the most recent
  EXPECT_EQ(cache.Take(L"c", &evicted), FirstSlot + 1);
  EXPECT_EQ(evicted, L"b");
  EXPECT_EQ(cache.Find(L"b"), std::nullopt);
  EXPECT_EQ(cache.Size(), 2u);
  cache.Forget(L"a");
  evicted.clear();
  EXPECT_EQ(cache.Take(L"d", &evicted), FirstSlot) << "a forgotten slot is taken first";
  EXPECT_TRUE(evicted.empty());
  EXPECT_EQ(cache.Find(L"c"), FirstSlot + 1) << "and the others keep theirs";
  EXPECT_EQ(cache.Size(), 2u);
}

TEST(ScreenshotsPlace, StoredPlacesReadBackAndOddOnesAreRefused) {
  struct Case {
    const wchar_t* stored;
    std::optional<Place> place;
  };
  const Case cases[] = {
      {L"10 20 800 600", Place{10, 20, 800, 600, false}},
      {L"-1900 5 800 600 max", Place{-1900, 5, 800, 600, true}},
      {L"", std::nullopt},
      {L"10 20 800", std::nullopt},
      {L"10 20 100 100", std::nullopt},
      {L"10 20 800 600 min", std::nullopt},
      {L"10 20 800 600 max x", std::nullopt},
      {L"a b c d", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePlace(c.stored), c.place) << c.stored;
    if (c.place) {
      EXPECT_EQ(PlaceText(*c.place), c.stored);
    }
  }
  EXPECT_EQ(ThumbnailBox(96), (imaging::Size2{160, 120}));
  EXPECT_EQ(ThumbnailBox(144), (imaging::Size2{240, 180}));
}

}  // namespace

namespace {

// The Russian forms of a count, the rest English.
struct RussianCounts : Texts::TextPort {
  std::wstring Find(Texts::Language language, int id) const override {
    if (language == Texts::Language::Russian) {
      if (id == IDS_SHOTS_COUNT_ONE) return L"%1 \u0441\u043d\u0438\u043c\u043e\u043a";
      if (id == IDS_SHOTS_COUNT_FEW) return L"%1 \u0441\u043d\u0438\u043c\u043a\u0430";
      if (id == IDS_SHOTS_COUNT_MANY) return L"%1 \u0441\u043d\u0438\u043c\u043a\u043e\u0432";
    }
    return RealTexts::Port().Find(language, id);
  }
};

TEST(ScreenshotsLogic, TheTitleToolsFindTheWindowByIsTheEnglishOne) {
  EXPECT_EQ(RealTexts::English(IDS_SHOTS_TITLE), WindowTitle);
}

TEST(ScreenshotsLogic, CountsThePicturesInTheFormOfTheirNumber) {
  const RussianCounts port;
  struct Case {
    std::size_t count;
    const wchar_t* status;
  };
  for (const Case& c : {Case{1, L"1 \u0441\u043d\u0438\u043c\u043e\u043a"}, Case{3, L"3 \u0441\u043d\u0438\u043c\u043a\u0430"},
                        Case{5, L"5 \u0441\u043d\u0438\u043c\u043a\u043e\u0432"},
                        Case{21, L"21 \u0441\u043d\u0438\u043c\u043e\u043a"}}) {
    Rig rig(Texts::Book(port, Texts::Language::Russian));
    std::vector<Picture> pictures;
    for (std::size_t i = 0; i < c.count; ++i) pictures.push_back(Shot(L"Skyrim", std::to_wstring(i) + L".jpg", i));
    rig.logic.ListingArrived(pictures);
    EXPECT_EQ(rig.view.status, c.status) << c.count;
  }
  Rig english;
  english.logic.ListingArrived({english.disk[0]});
  EXPECT_EQ(english.view.status, L"1 picture");
}

}  // namespace
