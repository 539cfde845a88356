// What the player's output settings make of a screenshot: a JPEG, a PNG, a
// WebP, or a JPEG beside either, under classic or sortable names, in the
// default folder or one they chose; and the bitmap deleted only when every
// picture asked for stands whole, a PNG or WebP only once it was read back
// as the very picture.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "manager/SourceMark.h"
#include "tests/manager/ManagerTest.h"

namespace {

using FileWatch::FileList;
using ManagerStatus::ProblemKind;

const std::wstring Classic = L"Mar 5 2011 14_07_09";
const std::wstring Sortable = L"2011-03-05 14-07-09";
const std::wstring Chosen = L"D:\\Pictures";
const std::wstring ChosenShots = L"D:\\Pictures\\Oblivion";

std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class OutputTest : public WatchedGameTest {
 protected:
  // The player's choices as the window stores them; nothing for the default.
  void Choose(const std::wstring& section, std::optional<std::wstring> text) {
    if (text) {
      os.Settings[section] = *text;
    } else {
      os.Settings.erase(section);
    }
  }
  std::optional<ManagerStatus::Problem> Standing(ProblemKind kind, const std::wstring& subject) const {
    for (const ManagerStatus::Problem& p : Told().Problems) {
      if (p.Kind == kind && p.Subject == subject) return p;
    }
    return std::nullopt;
  }
  // A new process on the same machine: nothing remembered but the files.
  void NewProcess() {
    FreshManager();
    manager->AddWatch(L"Oblivion", GameDir, ShotsDir);
    GivePicture();
  }
};

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(OutputTest, EachFormatAndNamingMakesItsPicturesAndTheBitmapGoes) {
  struct Case {
    std::optional<std::wstring> format, naming;
    std::vector<std::wstring> extensions;  // as written, the JPEG first
    std::wstring stamp;
  } cases[] = {
      {std::nullopt, std::nullopt, {L".jpg"}, Classic},
      {L"JPEG", L"Classic", {L".jpg"}, Classic},
      {L"PNG", L"Classic", {L".png"}, Classic},
      {L"JPEG+PNG", L"Classic", {L".jpg", L".png"}, Classic},
      {L"JPEG", L"Sortable", {L".jpg"}, Sortable},
      {L"PNG", L"Sortable", {L".png"}, Sortable},
      {L" jpeg+png ", L"SORTABLE", {L".jpg", L".png"}, Sortable},
      {L"WEBP", L"Classic", {L".webp"}, Classic},
      {L"JPEG+WEBP", L"Sortable", {L".jpg", L".webp"}, Sortable},
      // Texts that are no choice mean the defaults.
      {L"GIF", L"Newest", {L".jpg"}, Classic},
      {L"PNG+WEBP", L"Classic", {L".jpg"}, Classic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.format.value_or(L"(none)") + L" " + c.naming.value_or(L"(none)")));
    Restart();
    Choose(L"Format", c.format);
    Choose(L"Naming", c.naming);
    // Three in one second: each extension takes its suffixes in turn.
    for (const wchar_t* name : {L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"ScreenShot3.bmp"}) Shot(name);
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_TRUE(os.FilesIn(GameDir).empty());

    std::vector<std::wstring> expected;
    for (int i = 1; i <= 3; ++i) {
      const std::wstring stamp = i == 1 ? c.stamp : c.stamp + L" " + std::to_wstring(i);
      const std::wstring bitmap = GameDir + L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
      for (const std::wstring& extension : c.extensions) {
        expected.push_back(stamp + extension);
        const fake::File* picture = os.FindFile(ShotsDir + L"\\" + stamp + extension);
        ASSERT_NE(picture, nullptr) << Narrow(stamp + extension);
        EXPECT_EQ(picture->Content,
                  (extension == L".png" ? L"png " : extension == L".webp" ? L"webp " : L"q100 ") + bitmap);
        EXPECT_TRUE(std::any_of(picture->Markers.begin(), picture->Markers.end(),
                                [](const imaging::JpegMarker& m) { return FileWatch::ReadSourceRecord(m); }));
      }
    }
    EXPECT_EQ(os.FilesIn(ShotsDir), Sorted(expected));
    const auto count = [&](const wchar_t* extension) {
      return 3u * static_cast<std::size_t>(std::count(c.extensions.begin(), c.extensions.end(), extension));
    };
    EXPECT_EQ(os.SavedQualities.size(), count(L".jpg"));
    EXPECT_EQ(os.SavedPngs.size(), count(L".png"));
    EXPECT_EQ(os.SavedWebps.size(), count(L".webp"));

    // The player is told of the file written: the JPEG when there are both.
    const std::wstring last = ShotsDir + L"\\" + c.stamp + L" 3" + c.extensions.front();
    const ManagerStatus::Status& status = Told();
    ASSERT_TRUE(status.Last);
    EXPECT_EQ(status.Last->Path, last);
    EXPECT_EQ(status.SavedSinceStart, 3u);
    EXPECT_TRUE(os.Report.Logged(": " + Narrow(last)));
    EXPECT_TRUE(status.Problems.empty());
  }
}

TEST_F(OutputTest, TheJpegAndPngOfAScreenshotShareTheFirstNameFreeForBoth) {
  // Two screenshots of one second with both formats, beside pictures of
  // something else under some of the names.
  struct Case {
    const char* what;
    std::vector<std::wstring> foreign;
    std::wstring first, second;  // the names each screenshot's pair takes
  } cases[] = {
      {"nothing in the way", {}, Sortable, Sortable + L" 2"},
      {"a JPEG under the stamp", {Sortable + L".jpg"}, Sortable + L" 2", Sortable + L" 3"},
      {"a PNG under the stamp", {Sortable + L".png"}, Sortable + L" 2", Sortable + L" 3"},
      {"a PNG and a JPEG under two names", {Sortable + L".png", Sortable + L" 2.jpg"}, Sortable + L" 3",
       Sortable + L" 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", L"JPEG+PNG");
    Choose(L"Naming", L"Sortable");
    std::vector<std::wstring> expected = c.foreign;
    for (const std::wstring& taken : c.foreign) {
      fake::File& other = os.AddFile(ShotsDir + L"\\" + taken);
      other.Bitmap = false;
      other.Png = EndsWith(taken, L".png");
      other.Content = L"another picture";
    }
    Shot(L"ScreenShot1.bmp");
    Shot(L"ScreenShot2.bmp");
    ScanAndConvert();
    EXPECT_TRUE(os.FilesIn(GameDir).empty());
    for (const auto& [name, bitmap] : {std::pair{c.first, L"ScreenShot1.bmp"}, std::pair{c.second, L"ScreenShot2.bmp"}}) {
      expected.push_back(name + L".jpg");
      expected.push_back(name + L".png");
      const fake::File* jpeg = os.FindFile(ShotsDir + L"\\" + name + L".jpg");
      const fake::File* png = os.FindFile(ShotsDir + L"\\" + name + L".png");
      ASSERT_TRUE(jpeg && png) << Narrow(name);
      EXPECT_EQ(jpeg->Content, L"q100 " + GameDir + L"\\" + bitmap);
      EXPECT_EQ(png->Content, L"png " + GameDir + L"\\" + bitmap);
    }
    EXPECT_EQ(os.FilesIn(ShotsDir), Sorted(expected));
  }
}

TEST_F(OutputTest, APngAddedLaterJoinsItsJpegsName) {
  // Converted to a JPEG beside another picture's; the bitmap stayed, and the
  // player chose both formats since.
  fake::File& other = os.AddFile(ShotsDir + L"\\" + Classic + L".jpg");
  other.Bitmap = false;
  other.Content = L"another picture";
  Shot(L"ScreenShot1.bmp").Undeletable = true;
  ScanAndConvert();
  ASSERT_TRUE(os.HasFile(ShotsDir + L"\\" + Classic + L" 2.jpg"));
  NewProcess();
  os.FindFile(GameDir + L"\\ScreenShot1.bmp")->Undeletable = false;
  Choose(L"Format", L"JPEG+PNG");
  EXPECT_EQ(ScanAndConvert().Waiting, 0);
  EXPECT_EQ(os.FilesIn(ShotsDir), Sorted({Classic + L".jpg", Classic + L" 2.jpg", Classic + L" 2.png"}));
  EXPECT_EQ(os.SavedQualities.size(), 1u);
}

TEST_F(OutputTest, APngThatIsNotThePictureKeepsTheBitmapAndIsTold) {
  struct Case {
    const char* what;
    std::wstring format;
    imaging::PngMatch answer;
    std::vector<std::wstring> kept;  // what stands while the bitmap waits
    std::wstring lossless = L".png";
  } cases[] = {
      {"PNG, other pixels", L"PNG", imaging::PngMatch::Different, {}},
      {"PNG, not readable back", L"PNG", imaging::PngMatch::Unreadable, {}},
      {"JPEG+PNG, other pixels", L"JPEG+PNG", imaging::PngMatch::Different, {Classic + L".jpg"}},
      {"JPEG+PNG, not readable back", L"JPEG+PNG", imaging::PngMatch::Unreadable, {Classic + L".jpg"}},
      {"WebP, other pixels", L"WEBP", imaging::PngMatch::Different, {}, L".webp"},
      {"WebP, not readable back", L"WEBP", imaging::PngMatch::Unreadable, {}, L".webp"},
      {"JPEG+WEBP, other pixels", L"JPEG+WEBP", imaging::PngMatch::Different, {Classic + L".jpg"}, L".webp"},
      {"JPEG+WEBP, not readable back", L"JPEG+WEBP", imaging::PngMatch::Unreadable, {Classic + L".jpg"}, L".webp"},
  };
  const std::wstring bitmap = GameDir + L"\\ScreenShot1.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", c.format);
    os.PngAnswer = [&](const std::wstring&) -> std::optional<imaging::PngComparison> {
      return imaging::PngComparison{c.answer, 3, 2, L"pixel 3, 2"};
    };
    Shot(L"ScreenShot1.bmp");
    for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(ScanAndConvert().Waiting, 1);
    EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
    // The bad file went each time, so each try wrote it under the same name.
    EXPECT_EQ(os.FilesIn(ShotsDir), c.kept);
    EXPECT_EQ(c.lossless == L".png" ? os.SavedPngs : os.SavedWebps,
              std::vector<std::wstring>(3, ShotsDir + L"\\" + Classic + c.lossless));
    EXPECT_EQ(os.SavedQualities.size(), c.kept.size());  // a JPEG written once stands for itself
    ASSERT_EQ(os.Failures.size(), 1u);
    EXPECT_NE(os.Failures[0].find(bitmap), std::wstring::npos);
    const std::optional<ManagerStatus::Problem> told = Standing(ProblemKind::BitmapRefused, bitmap);
    ASSERT_TRUE(told);
    // The player is told which kind of file did not match.
    EXPECT_EQ(told->Cause, c.lossless == L".png" ? ManagerStatus::CauseCode::PngDiffers : ManagerStatus::CauseCode::WebpDiffers);
    EXPECT_FALSE(Told().Last);

    // Read back as the picture at last: converted, told, over.
    os.PngAnswer = nullptr;
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    std::vector<std::wstring> all = c.kept;
    all.push_back(Classic + c.lossless);
    EXPECT_EQ(os.FilesIn(ShotsDir), Sorted(all));
    EXPECT_TRUE(Told().Problems.empty());
    ASSERT_TRUE(Told().Last);
    EXPECT_EQ(Told().Last->Path, ShotsDir + L"\\" + Classic + c.lossless);
  }
}

TEST_F(OutputTest, WhenOneOfTwoSavesFailsOnlyTheMissingOneIsWrittenLater) {
  struct Case {
    const char* what;
    std::wstring failing;  // the extension whose save fails
    bool vanishes;         // it answers success, but the file is gone
    std::vector<std::wstring> afterFirst;
  } cases[] = {
      {"the JPEG's save fails", L".jpg", false, {}},
      {"the PNG's save fails", L".png", false, {Classic + L".jpg"}},
      {"the JPEG gone once saved", L".jpg", true, {}},
      {"the PNG gone once saved", L".png", true, {Classic + L".jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", L"JPEG+PNG");
    if (c.vanishes) {
      os.AfterSave = [&](const std::wstring& path) {
        if (EndsWith(path, c.failing)) os.EraseFile(path);
      };
    } else {
      os.OnSave = [&](const std::wstring& path) {
        if (EndsWith(path, c.failing)) throw Fault(FaultNumber::DeviceError, L"Device I/O error");
      };
    }
    Shot(L"ScreenShot1.bmp");
    EXPECT_EQ(ScanAndConvert().Waiting, 1);
    EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.FilesIn(ShotsDir), c.afterFirst);

    // The next run, its saves sound: what stands is found by its record.
    os.OnSave = nullptr;
    os.AfterSave = nullptr;
    NewProcess();
    const std::size_t jpegs = os.SavedQualities.size(), pngs = os.SavedPngs.size();
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{Classic + L".jpg", Classic + L".png"}));
    EXPECT_EQ(os.SavedQualities.size() - jpegs, c.afterFirst.empty() ? 1u : 0u);
    EXPECT_EQ(os.SavedPngs.size() - pngs, 1u);
  }
}

TEST_F(OutputTest, APictureMadeFromTheBitmapCountsAsItsConversion) {
  // A run ended (here: the bitmap could not be deleted) after its pictures
  // were written; the next run finds them by the records they carry.
  struct Case {
    const char* what;
    std::wstring format, naming;
    std::function<void(fake::FakePlatform&)> since;  // what happened to the files meanwhile
    std::vector<std::wstring> after;
  } cases[] = {
      {"its PNG", L"PNG", L"Classic", nullptr, {Classic + L".png"}},
      {"its PNG, sortable", L"PNG", L"Sortable", nullptr, {Sortable + L".png"}},
      {"its JPEG and PNG, sortable", L"JPEG+PNG", L"Sortable", nullptr, {Sortable + L".jpg", Sortable + L".png"}},
      // Ours but damaged: rewritten, and gone once the rewrite stands.
      {"its PNG cut short", L"PNG", L"Classic",
       [](fake::FakePlatform& p) { p.FindFile(ShotsDir + L"\\" + Classic + L".png")->Truncated = true; },
       {Classic + L" 2.png"}},
      {"its JPEG cut short", L"JPEG", L"Classic",
       [](fake::FakePlatform& p) { p.FindFile(ShotsDir + L"\\" + Classic + L".jpg")->Truncated = true; },
       {Classic + L" 2.jpg"}},
      // Its record, but pixels the bitmap does not have.
      {"its PNG damaged", L"PNG", L"Sortable",
       [](fake::FakePlatform& p) { p.FindFile(ShotsDir + L"\\" + Sortable + L".png")->Content = L"png damaged"; },
       {Sortable + L" 2.png"}},
      {"the bitmap another picture since", L"PNG", L"Sortable",
       [](fake::FakePlatform& p) { p.AddFile(GameDir + L"\\ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9}).Size = 200; },
       {Sortable + L" 2.png", Sortable + L".png"}},
      {"its WebP", L"WEBP", L"Classic", nullptr, {Classic + L".webp"}},
      {"its JPEG and WebP, sortable", L"JPEG+WEBP", L"Sortable", nullptr, {Sortable + L".jpg", Sortable + L".webp"}},
      // Its record is the file's last chunk: cut short, it carries none and
      // is no longer known as ours, so it stays beside the new one.
      {"its WebP cut short", L"WEBP", L"Classic",
       [](fake::FakePlatform& p) { p.FindFile(ShotsDir + L"\\" + Classic + L".webp")->Truncated = true; },
       {Classic + L" 2.webp", Classic + L".webp"}},
      {"its WebP damaged", L"WEBP", L"Sortable",
       [](fake::FakePlatform& p) { p.FindFile(ShotsDir + L"\\" + Sortable + L".webp")->Content = L"webp damaged"; },
       {Sortable + L" 2.webp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", c.format);
    Choose(L"Naming", c.naming);
    Shot(L"ScreenShot1.bmp").Undeletable = true;
    ScanAndConvert();
    ASSERT_TRUE(Bitmap(L"ScreenShot1.bmp"));
    NewProcess();
    if (c.since) c.since(os);
    if (fake::File* bitmap = os.FindFile(GameDir + L"\\ScreenShot1.bmp")) bitmap->Undeletable = false;
    const auto saved = [&] { return os.SavedQualities.size() + os.SavedPngs.size() + os.SavedWebps.size(); };
    const std::size_t written = saved();
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.FilesIn(ShotsDir), c.after);
    EXPECT_EQ(saved() - written, c.since ? 1u : 0u);
  }
}

TEST_F(OutputTest, AChosenFolderIsMadeWithItsFirstScreenshot) {
  Choose(L"SaveFolder", Chosen);
  Choose(L"Format", L"JPEG+PNG");
  Choose(L"Naming", L"Sortable");
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_TRUE(os.HasFolder(ChosenShots));
  EXPECT_EQ(os.FilesIn(ChosenShots), (std::vector<std::wstring>{Sortable + L".jpg", Sortable + L".png"}));
  EXPECT_TRUE(os.FilesIn(ShotsDir).empty());
  ASSERT_TRUE(Told().Last);
  EXPECT_EQ(Told().Last->Path, ChosenShots + L"\\" + Sortable + L".jpg");
}

TEST_F(OutputTest, EachBatchTakesTheSettingsAsTheyAreThen) {
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  Choose(L"Format", L"PNG");
  Choose(L"Naming", L"Sortable");
  Choose(L"SaveFolder", Chosen + L"\\");
  Shot(L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 10});
  ScanAndConvert();
  Choose(L"SaveFolder", std::nullopt);
  Choose(L"Format", L"JPEG+PNG");
  Shot(L"ScreenShot3.bmp", {2011, 3, 5, 14, 7, 11});
  ScanAndConvert();
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"2011-03-05 14-07-11.jpg", L"2011-03-05 14-07-11.png",
                                                             Classic + L".jpg"}));
  EXPECT_EQ(os.FilesIn(ChosenShots), (std::vector<std::wstring>{L"2011-03-05 14-07-10.png"}));

  // A chosen folder that cannot be made keeps the bitmap and is told; given
  // up for the default, it is no longer the player's to mend.
  const std::wstring locked = L"E:\\Locked\\Oblivion";
  os.MakePathAllowed = [](const std::wstring& path) { return !path.starts_with(L"E:"); };
  Choose(L"SaveFolder", L"E:\\Locked");
  Shot(L"ScreenShot4.bmp", {2011, 3, 5, 14, 7, 12});
  EXPECT_EQ(ScanAndConvert().Waiting, 1);
  EXPECT_TRUE(Bitmap(L"ScreenShot4.bmp"));
  EXPECT_TRUE(Standing(ProblemKind::TargetNotWritable, locked));
  Choose(L"SaveFolder", std::nullopt);
  EXPECT_EQ(ScanAndConvert().Waiting, 0);
  EXPECT_FALSE(Bitmap(L"ScreenShot4.bmp"));
  EXPECT_TRUE(os.HasFile(ShotsDir + L"\\2011-03-05 14-07-12.png"));
  EXPECT_TRUE(Told().Problems.empty());
}

TEST_F(OutputTest, LeftoversOfCutWritesGoFromEveryFolderInUse) {
  Choose(L"SaveFolder", Chosen);
  os.AddFolder(ChosenShots);
  for (const wchar_t* name : {L"a.png.12-0.tmp", L"b.jpg.12-1.tmp", L"notes.tmp"}) {
    os.AddFile(ChosenShots + L"\\" + name).Bitmap = false;
  }
  for (const wchar_t* name : {L"c.png.3-0.tmp", L"Mar 5 2011 14_07_09.png"}) {
    os.AddFile(ShotsDir + L"\\" + name).Bitmap = false;
  }
  manager->Conversion().ReadOutput();
  manager->Conversion().RemoveLeftoverTempFiles();
  EXPECT_EQ(os.FilesIn(ChosenShots), (std::vector<std::wstring>{L"notes.tmp"}));
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.png"}));
}

TEST_F(OutputTest, LeftoversGoFromFoldersFiledIntoBefore) {
  Choose(L"SaveFolder", Chosen);
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  ASSERT_EQ(os.FilesIn(ChosenShots).size(), 1u);
  // Killed while writing there, then the player went back to the default.
  os.AddFile(ChosenShots + L"\\b.jpg.12-1.tmp").Bitmap = false;
  Choose(L"SaveFolder", std::nullopt);
  NewProcess();
  manager->Conversion().ReadOutput();
  manager->Conversion().RemoveLeftoverTempFiles();
  EXPECT_EQ(os.FilesIn(ChosenShots), (std::vector<std::wstring>{Classic + L".jpg"}));
}

// Converted, but the bitmap may not be deleted; the manager restarts after
// each change the player makes. Its pictures are found wherever they were
// filed, never written again, and the player is told of it once a run.
TEST_F(OutputTest, AnUndeletableBitmapIsConvertedOnceWhateverNamesAndFoldersAreChosen) {
  const std::wstring elsewhere = L"E:\\Shots";
  struct Case {
    const char* what;
    std::wstring format;
    std::optional<std::wstring> firstFolder;  // where it was converted
    std::wstring filedIn;
  } cases[] = {
      {"JPEG into the default folder", L"JPEG", std::nullopt, ShotsDir},
      {"PNG into the default folder", L"PNG", std::nullopt, ShotsDir},
      {"both into the default folder", L"JPEG+PNG", std::nullopt, ShotsDir},
      {"JPEG into a chosen folder", L"JPEG", Chosen, ChosenShots},
      {"both into a chosen folder", L"JPEG+PNG", Chosen, ChosenShots},
  };
  // Each change, then a new process.
  const std::vector<std::pair<std::wstring, std::optional<std::wstring>>> changes = {
      {L"Naming", L"Sortable"}, {L"SaveFolder", elsewhere}, {L"SaveFolder", Chosen},
      {L"Naming", L"Classic"},  {L"SaveFolder", std::nullopt}, {L"SaveFolder", elsewhere},
  };
  const std::wstring bitmap = GameDir + L"\\ScreenShot1.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", c.format);
    Choose(L"SaveFolder", c.firstFolder);
    Shot(L"ScreenShot1.bmp").Undeletable = true;
    ScanAndConvert();
    const std::vector<std::wstring> pictures = os.FilesIn(c.filedIn);
    ASSERT_EQ(pictures.size(), c.format == L"JPEG+PNG" ? 2u : 1u);
    const std::size_t saved = os.SavedExtras.size();
    for (const auto& [section, text] : changes) {
      SCOPED_TRACE(Narrow(section + L" " + text.value_or(L"(default)")));
      Choose(section, text);
      NewProcess();
      os.Failures.clear();
      for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(ScanAndConvert().Waiting, 1);
      EXPECT_EQ(os.SavedExtras.size(), saved) << "converted again";
      EXPECT_EQ(os.FilesIn(c.filedIn), pictures);
      EXPECT_TRUE(os.FilesIn(elsewhere + L"\\Oblivion").empty());
      std::size_t told = 0;
      for (const ManagerStatus::Problem& p : Told().Problems) {
        EXPECT_EQ(p.Subject, bitmap);
        EXPECT_EQ(p.Cause, ManagerStatus::CauseCode::BitmapUndeletable);
        ++told;
      }
      EXPECT_EQ(told, 1u);
      EXPECT_EQ(os.Failures, std::vector<std::wstring>{L"FileWatch.ConvertScreenshots: cannot delete " + bitmap});
    }
    // Deletable at last: it goes, and so does what was told of it.
    os.FindFile(bitmap)->Undeletable = false;
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.SavedExtras.size(), saved);
    EXPECT_TRUE(Told().Problems.empty());
  }
}

// A viewer or a sync tool opens the new PNG before it is read back: that is
// no answer about its pixels. The bitmap waits and the same PNG is read back
// again; only a real mismatch rewrites it, and the mismatched file goes.
TEST_F(OutputTest, APngHeldOpenAsItIsReadBackIsCheckedAgainNotWrittenTwice) {
  struct Case {
    const char* what;
    std::wstring format;
    bool withoutSharing;  // else held for writing, sharing everything
    bool differsOnceFree;
    std::vector<std::wstring> after;
  } cases[] = {
      {"PNG held without sharing", L"PNG", true, false, {Classic + L".png"}},
      {"PNG held for writing", L"PNG", false, false, {Classic + L".png"}},
      {"JPEG+PNG held without sharing", L"JPEG+PNG", true, false, {Classic + L".jpg", Classic + L".png"}},
      {"JPEG+PNG held for writing", L"JPEG+PNG", false, false, {Classic + L".jpg", Classic + L".png"}},
      {"PNG other pixels once free", L"PNG", false, true, {Classic + L" 2.png"}},
  };
  const std::wstring bitmap = GameDir + L"\\ScreenShot1.bmp";
  const std::wstring first = ShotsDir + L"\\" + Classic + L".png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Choose(L"Format", c.format);
    bool held = true;
    os.AfterSave = [&](const std::wstring& path) {
      if (c.withoutSharing && EndsWith(path, L".png")) os.FindFile(path)->Locked = true;
    };
    os.PngAnswer = [&](const std::wstring& path) -> std::optional<imaging::PngComparison> {
      if (path != first) return std::nullopt;
      if (held && !c.withoutSharing) return imaging::PngComparison{imaging::PngMatch::Unopened, 0, 0, L"in use"};
      if (!held && c.differsOnceFree) return imaging::PngComparison{imaging::PngMatch::Different, 1, 1, L"pixel"};
      return std::nullopt;
    };
    Shot(L"ScreenShot1.bmp");
    for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(ScanAndConvert().Waiting, 1);
    EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.SavedPngs, std::vector<std::wstring>{first});
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), c.format == L"PNG" ? 1u : 2u);
    EXPECT_FALSE(Standing(ProblemKind::BitmapRefused, bitmap)) << "told as not matching";
    EXPECT_TRUE(os.Failures.empty());

    held = false;
    if (fake::File* png = os.FindFile(first)) png->Locked = false;
    EXPECT_EQ(ScanAndConvert().Waiting, 0);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_EQ(os.FilesIn(ShotsDir), c.after);
    EXPECT_EQ(os.SavedPngs.size(), c.differsOnceFree ? 2u : 1u);
    EXPECT_TRUE(Told().Problems.empty());
  }
}

using OutputDiscoveryTest = ManagerTest;

TEST_F(OutputDiscoveryTest, AChosenFolderIsNotNeededAtTheStart) {
  // The documents' folders cannot be made: by default the games wait for
  // the next start, as ever; with a folder of the player's, they are
  // watched and nothing is made until a screenshot comes.
  struct Case {
    std::optional<std::wstring> saveFolder;
    bool watched;
  } cases[] = {{std::nullopt, false}, {L"E:\\Shots", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.saveFolder.value_or(L"(default)")));
    Restart();
    os.InstallGame(L"Oblivion", GameDir);
    os.AddFolder(L"D:\\Indie");
    os.AddedFolders = {{L"My: Game?", L"D:\\Indie"}};
    if (c.saveFolder) os.Settings[L"SaveFolder"] = *c.saveFolder;
    os.MakePathAllowed = [](const std::wstring& path) { return !path.starts_with(L"C:\\users"); };
    const System::Discovered found = System::FindGames(os);
    EXPECT_EQ(found.Found, c.watched);
    EXPECT_EQ(found.Table.size(), c.watched ? 2u : 0u);
    EXPECT_EQ(found.Problems.empty(), c.watched);
    EXPECT_EQ(manager->FindGames(), c.watched);
    EXPECT_FALSE(os.HasFolder(L"E:\\Shots"));
    if (!c.watched) continue;

    GivePicture();
    os.AddFile(GameDir + L"\\ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9});
    os.AddFile(L"D:\\Indie\\ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9});
    FileList list;
    manager->Watching().ScanFolders(list);
    manager->Conversion().ConvertScreenshots(list);
    EXPECT_EQ(os.FilesIn(L"E:\\Shots\\Oblivion"), (std::vector<std::wstring>{Classic + L".jpg"}));
    // The player's folder under its name as a file name holds it.
    EXPECT_EQ(os.FilesIn(L"E:\\Shots\\My_ Game_"), (std::vector<std::wstring>{Classic + L".jpg"}));
    EXPECT_TRUE(Told().Problems.empty());
  }
}

}  // namespace
