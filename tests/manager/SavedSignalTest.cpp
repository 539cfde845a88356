// The signals of a save: the shutter sound's burst rule, the two settings as
// the manager reads them per batch, and what reaches the platform after a
// real conversion over the fake world.
#include <optional>
#include <string>
#include <vector>

#include "manager/SavedSignal.h"
#include "tests/manager/ManagerTest.h"

namespace {

TEST(SoundGate, ABurstSoundsAtMostOncePerHalfSecond) {
  // save times in ms -> whether each one sounds
  struct Case {
    const char* what;
    std::vector<std::uint64_t> at;
    std::vector<bool> sounds;
  } cases[] = {
      {"one save", {1000}, {true}},
      {"the first save at the clock's start", {0, 499, 500}, {true, false, true}},
      {"a burst of five within 0.4 s", {1000, 1100, 1200, 1300, 1400}, {true, false, false, false, false}},
      {"a gap counts from the last sound, not the last save", {1000, 1300, 1600, 1900, 2100},
       {true, false, true, false, true}},
      {"just under and at the gap", {5000, 5499, 5999, 6000}, {true, false, true, false}},
      {"two saves in the same millisecond", {7000, 7000}, {true, false}},
      {"far apart", {1000, 60000, 3600000}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Manager::SoundGate gate;
    std::vector<bool> sounded;
    for (const std::uint64_t at : c.at) sounded.push_back(gate.Sounds(at));
    EXPECT_EQ(sounded, c.sounds);
  }
}

class SavedSignalTest : public WatchedGameTest {
 protected:
  void Setting(const wchar_t* section, const std::optional<std::wstring>& text) {
    if (text) {
      os.Settings[section] = *text;
    } else {
      os.Settings.erase(section);
    }
  }
  // One screenshot converted at the virtual moment given.
  void ConvertOneAt(std::int64_t at, const std::wstring& name = L"ScreenShot1.bmp",
                    DateTime created = {2011, 3, 5, 14, 7, 9}) {
    os.Now = at;
    Shot(name, created);
    ScanAndConvert();
    ASSERT_FALSE(Bitmap(name)) << "not converted";
  }
};

TEST_F(SavedSignalTest, TheSettingsAsStoredGiveSoundAndClipboard) {
  // stored Sound, stored Clipboard -> sound played, clipboard offered
  struct Case {
    std::optional<std::wstring> sound, clipboard;
    bool sounds, copies;
  } cases[] = {
      {std::nullopt, std::nullopt, true, false},  // a player who changed nothing
      {L"On", L"Off", true, false},
      {L"Off", L"On", false, true},
      {L"On", L"On", true, true},
      {L"Off", L"Off", false, false},
      {L" off ", L"ON", false, true},  // any case, with spaces
      {L"", L"", true, false},          // empty: the default
      {L"0", L"1", true, false},        // neither switch: the default
      {L"No", L"Yes", true, false},
      {L"Offf", L"On!", true, false},
      {std::wstring(L"Off\0On", 6), std::wstring(L"On\0Off", 6), false, true},  // as far as the NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sound ? std::string(c.sound->begin(), c.sound->end()) : "(none)") << " / "
                                    << (c.clipboard ? std::string(c.clipboard->begin(), c.clipboard->end()) : "(none)"));
    Restart();
    Setting(L"Sound", c.sound);
    Setting(L"Clipboard", c.clipboard);
    ConvertOneAt(10000);
    EXPECT_EQ(os.Sounds.size(), c.sounds ? 1u : 0u);
    EXPECT_EQ(os.ClipboardOffers.size(), c.copies ? 1u : 0u);
    // Read, never rewritten.
    EXPECT_EQ(os.Settings.count(L"Sound") != 0, c.sound.has_value());
    EXPECT_EQ(os.Settings.count(L"Clipboard") != 0, c.clipboard.has_value());
    if (c.sound) {
      EXPECT_EQ(os.Settings[L"Sound"], *c.sound);
    }
    if (c.clipboard) {
      EXPECT_EQ(os.Settings[L"Clipboard"], *c.clipboard);
    }
  }
}

TEST_F(SavedSignalTest, AChangedSettingCountsFromTheNextBatch) {
  ConvertOneAt(10000, L"ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9});
  Setting(L"Sound", L"Off");
  Setting(L"Clipboard", L"On");
  ConvertOneAt(20000, L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 10});
  Setting(L"Sound", L"On");
  Setting(L"Clipboard", L"Off");
  ConvertOneAt(30000, L"ScreenShot3.bmp", {2011, 3, 5, 14, 7, 11});
  ASSERT_EQ(os.Sounds.size(), 2u);
  EXPECT_LT(os.Sounds[0], 20000);
  EXPECT_GE(os.Sounds[1], 30000);
  ASSERT_EQ(os.ClipboardOffers.size(), 1u);
  EXPECT_EQ(os.ClipboardOffers[0].Path, ShotsDir + L"\\Mar 5 2011 14_07_10.jpg");
}

TEST_F(SavedSignalTest, ABurstInOneBatchSoundsOnceAndEveryPictureIsOffered) {
  Setting(L"Clipboard", L"On");
  os.Now = 10000;
  Shot(L"ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9});
  Shot(L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 9});
  Shot(L"ScreenShot3.bmp", {2011, 3, 5, 14, 7, 10});
  ScanAndConvert();
  EXPECT_EQ(os.Sounds.size(), 1u);
  // Each offer replaces the one before: the last one is the last picture.
  ASSERT_EQ(os.ClipboardOffers.size(), 3u);
  EXPECT_EQ(os.ClipboardOffers.back().Path, ShotsDir + L"\\Mar 5 2011 14_07_10.jpg");
}

TEST_F(SavedSignalTest, TheClipboardGetsThePicturesPixelsAndItsFirstFile) {
  Setting(L"Clipboard", L"On");
  Setting(L"Format", L"JPEG+PNG");
  ConvertOneAt(10000);
  ASSERT_EQ(os.ClipboardOffers.size(), 1u);
  EXPECT_EQ(os.ClipboardOffers[0].Path, ShotsDir + L"\\Mar 5 2011 14_07_09.jpg");
  // The fake picture's pixels are its bitmap's path.
  const std::wstring pixels = GameDir + L"\\ScreenShot1.bmp";
  EXPECT_EQ(os.ClipboardOffers[0].Dib, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));

  // PNG alone: the PNG, once it read back as the picture.
  Restart();
  Setting(L"Clipboard", L"On");
  Setting(L"Format", L"PNG");
  ConvertOneAt(10000);
  ASSERT_EQ(os.ClipboardOffers.size(), 1u);
  EXPECT_EQ(os.ClipboardOffers[0].Path, ShotsDir + L"\\Mar 5 2011 14_07_09.png");
}

TEST_F(SavedSignalTest, NothingSignalsWithoutANewPicture) {
  Setting(L"Clipboard", L"On");
  // A PNG that reads back as other pixels keeps the bitmap: not saved.
  Setting(L"Format", L"PNG");
  os.PngAnswer = [](const std::wstring&) {
    return std::optional<imaging::PngComparison>({imaging::PngMatch::Different, 0, 0, L"other pixels"});
  };
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  // A save that fails keeps it too.
  os.PngAnswer = nullptr;
  Setting(L"Format", L"JPEG");
  os.DiskFull = true;
  ScanAndConvert();
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_TRUE(os.Sounds.empty());
  EXPECT_TRUE(os.ClipboardOffers.empty());
}

TEST_F(SavedSignalTest, NoSoundDeviceIsLoggedOnceAndTheManagerGoesOn) {
  os.SoundFails = true;
  ConvertOneAt(10000, L"ScreenShot1.bmp", {2011, 3, 5, 14, 7, 9});
  ConvertOneAt(20000, L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 10});
  EXPECT_EQ(os.FilesIn(ShotsDir),
            (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg", L"Mar 5 2011 14_07_10.jpg"}));
  const auto told = std::count_if(os.Failures.begin(), os.Failures.end(), [](const std::wstring& text) {
    return text.find(L"shutter sound") != std::wstring::npos;
  });
  EXPECT_EQ(told, 1);
}

}  // namespace
