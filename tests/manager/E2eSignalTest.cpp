// The real SHOTWARD.exe under Wine signalling a saved screenshot: the
// shutter sound heard on a PulseAudio null sink (recorded from its monitor
// by e2e-signal), silence with the sound turned off, and the picture and its
// file on the X clipboard with the copy turned on, as xclip reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/E2eSupport.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Signal";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Signal Documents";
const std::wstring WineDrivers = L"Software\\Wine\\Drivers";
constexpr int Rate = 22050;  // the null sink's and the recording's

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

// The recording's 16-bit samples from a byte offset on, as far as written.
std::vector<std::int16_t> RecordedFrom(std::uint64_t offset) {
  const std::vector<std::uint8_t> bytes = ReadAll(Variable(L"QUARROW_SIGNAL_RECORDING"));
  std::vector<std::int16_t> samples;
  for (std::size_t at = static_cast<std::size_t>(offset & ~std::uint64_t{1}); at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  return samples;
}
std::uint64_t RecordedBytes() { return ReadAll(Variable(L"QUARROW_SIGNAL_RECORDING")).size(); }

int Loudest(const std::vector<std::int16_t>& samples) {
  int loudest = 0;
  for (const std::int16_t s : samples) loudest = std::max(loudest, std::abs(int{s}));
  return loudest;
}

// A Linux command through Z:\bin\sh, its output as text; nothing when it did
// not finish in time.
std::optional<std::string> RunUnix(const std::string& command, const std::string& tag) {
  const std::wstring scratch = Variable(L"QUARROW_SIGNAL_SCRATCH");
  const std::wstring scratchUnix = Variable(L"QUARROW_SIGNAL_SCRATCH_UNIX");
  const std::string out = Narrow(scratchUnix) + "/" + tag + ".out", done = Narrow(scratchUnix) + "/" + tag + ".done";
  const std::wstring doneHere = scratch + L"\\" + std::wstring(tag.begin(), tag.end()) + L".done";
  DeleteFileW(doneHere.c_str());
  const std::string script = command + " >'" + out + "' 2>/dev/null; echo $? >'" + done + "'";
  testsupport::Child shell;
  if (!shell.Start(L"Z:\\bin\\sh", L"-c \"" + std::wstring(script.begin(), script.end()) + L"\"")) return std::nullopt;
  if (!WaitUntil([&] { return Exists(doneHere); }, 10s)) return std::nullopt;
  std::this_thread::sleep_for(50ms);
  const std::vector<std::uint8_t> bytes = ReadAll(scratch + L"\\" + std::wstring(tag.begin(), tag.end()) + L".out");
  return std::string(bytes.begin(), bytes.end());
}

// Puts text on the Windows clipboard, which Wine hands on to the X one.
bool PutText(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const std::size_t size = (text.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
  bool put = false;
  if (void* to = memory ? GlobalLock(memory.Get()) : nullptr) {
    std::memcpy(to, text.c_str(), size);
    GlobalUnlock(memory.Get());
    put = SetClipboardData(CF_UNICODETEXT, memory.Get()) != nullptr;
    if (put) memory.Release();
  }
  CloseClipboard();
  return put;
}

}  // namespace

class SignalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Variable(L"QUARROW_SIGNAL_RECORDING").empty()) << "run through e2e-signal";
    documentsEntry_ = PointDocumentsAt(DocumentsHere);
    ASSERT_EQ(Documents(), DocumentsHere);
    audio_ = ReadText(HKEY_CURRENT_USER, WineDrivers, L"Audio");
    // Wine plays to PulseAudio only when told to, in the process it starts.
    ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, WineDrivers, L"Audio", L"pulse"));
    CleanUp();
    game_ = Root + L"\\Oblivion";
    MakeFolders(game_);
    SetInstalledPath(L"Oblivion", game_);
  }
  void TearDown() override {
    manager_.Kill();
    CleanUp();
    RemoveTree(DocumentsHere);
    SetDocumentsEntry(documentsEntry_);
    if (audio_) {
      WriteText(HKEY_CURRENT_USER, WineDrivers, L"Audio", *audio_);
    } else {
      DeleteValue(HKEY_CURRENT_USER, WineDrivers, L"Audio");
    }
  }
  void CleanUp() {
    KillStrayManagers();
    RemoveGames();
    RemoveSettings();
    RemoveTree(Root);
    RemoveTree(Documents() + L"\\My Games");
  }
  // Starts the manager, lets its first scan pass, drops one screenshot and
  // waits until it is converted; answers the picture's path.
  std::wstring SaveOneScreenshot(int number) {
    const std::wstring bitmap = game_ + L"\\ScreenShot" + std::to_wstring(number) + L".bmp";
    WriteBitmap(bitmap, 64, 40, UtcTime(2011, 7, 5, 20, 30, number));
    const std::wstring target = TargetFolder(L"Oblivion");
    const bool converted = WaitUntil([&] { return !Exists(bitmap) && !FilesIn(target).empty(); }, 20s);
    EXPECT_TRUE(converted) << "screenshot " << number << " not converted";
    const auto names = FilesIn(target);
    return names.empty() ? std::wstring() : target + L"\\" + names.back();
  }

  Manager manager_;
  std::optional<std::wstring> documentsEntry_, audio_;
  std::wstring game_;
};

// The sound as stored -> whether the save is heard: a short burst well
// above the floor, or nothing but silence while the recording goes on.
TEST_F(SignalE2eTest, ASavedScreenshotSoundsUnlessTheSoundIsOff) {
  const struct {
    const wchar_t* stored;  // nullptr: none stored
    bool heard;
  } cases[] = {{nullptr, true}, {L"Off", false}, {L"On", true}};
  int number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? Narrow(c.stored) : "(none stored)");
    RemoveTree(TargetFolder(L"Oblivion"));
    if (c.stored) SetSetting(L"Sound", c.stored);
    manager_.Start();
    std::this_thread::sleep_for(2s);  // its start-up and first scan
    const std::uint64_t from = RecordedBytes();
    SaveOneScreenshot(number++);
    if (c.heard) {
      EXPECT_TRUE(WaitUntil([&] { return Loudest(RecordedFrom(from)) > 3000; }, 5s, 100ms))
          << "no sound recorded; loudest " << Loudest(RecordedFrom(from));
      std::this_thread::sleep_for(500ms);
      // Short: from its first to its last audible sample under 0.3 s.
      const auto samples = RecordedFrom(from);
      const auto audible = [](std::int16_t s) { return std::abs(int{s}) > 300; };
      const auto first = std::find_if(samples.begin(), samples.end(), audible);
      const auto last = std::find_if(samples.rbegin(), samples.rend(), audible);
      if (first != samples.end()) {
        const auto span = (samples.rend() - last) - (first - samples.begin());
        EXPECT_LT(span, Rate * 3 / 10) << "the sound lasts " << span << " samples";
        std::printf("recorded: loudest sample %d, audible for %d ms\n", Loudest(samples),
                    static_cast<int>(span * 1000 / Rate));
      }
    } else {
      std::this_thread::sleep_for(2s);
      const auto samples = RecordedFrom(from);
      // Silence is only shown by a recording that went on meanwhile.
      EXPECT_GT(samples.size(), std::size_t{Rate}) << "the recording stood still";
      EXPECT_LT(Loudest(samples), 64) << "a sound with the sound off";
    }
    ASSERT_TRUE(manager_.Stop().has_value());
  }
}

// With the copy on, the picture (as a bitmap) and its file are on the X
// clipboard after the save; with it off, what was there stays.
TEST_F(SignalE2eTest, TheClipboardGetsThePictureAndItsFileWhenAskedFor) {
  SetSetting(L"Sound", L"Off");
  ASSERT_TRUE(PutText(L"before the screenshot"));
  ASSERT_TRUE(WaitUntil([] { return RunUnix("xclip -selection clipboard -o", "text") == "before the screenshot"; },
                        10s, 200ms))
      << "the Windows clipboard does not reach the X display " << Narrow(Variable(L"DISPLAY"));

  SetSetting(L"Clipboard", L"Off");
  manager_.Start();
  SaveOneScreenshot(1);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(RunUnix("xclip -selection clipboard -o", "text"), "before the screenshot");
  ASSERT_TRUE(manager_.Stop().has_value());

  SetSetting(L"Clipboard", L"On");
  manager_.Start();
  RemoveTree(TargetFolder(L"Oblivion"));
  const std::wstring picture = SaveOneScreenshot(2);
  ASSERT_FALSE(picture.empty());
  std::optional<std::string> targets;
  EXPECT_TRUE(WaitUntil(
      [&] {
        targets = RunUnix("xclip -selection clipboard -t TARGETS -o", "targets");
        return targets && targets->find("image/") != std::string::npos;
      },
      10s, 200ms))
      << "targets: " << targets.value_or("(none)");
  // The picture itself, 64 by 40, as the bitmap Wine makes of the DIB.
  const auto bmp = RunUnix("xclip -selection clipboard -t image/bmp -o", "bmp");
  ASSERT_TRUE(bmp.has_value());
  ASSERT_GE(bmp->size(), 26u) << "no bitmap on the clipboard";
  EXPECT_EQ(bmp->substr(0, 2), "BM");
  const auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>((*bmp)[at + i])} << (8 * i);
    return v;
  };
  EXPECT_EQ(word(18), 64u);
  EXPECT_EQ(word(22), 40u);
  // The file, as a link to the picture the manager wrote.
  const auto uris = RunUnix("xclip -selection clipboard -t text/uri-list -o", "uris");
  ASSERT_TRUE(uris.has_value());
  // Wine escapes every byte of the path.
  std::string path;
  for (std::size_t at = 0; at < uris->size(); ++at) {
    const char ch = (*uris)[at];
    if (ch == '%' && at + 2 < uris->size()) {
      path += static_cast<char>(std::stoi(uris->substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else if (ch != '\r' && ch != '\n') {
      path += ch;
    }
  }
  const std::string unix = Narrow(UnixPathOf(picture));
  EXPECT_EQ(path, "file://" + unix) << "uri-list: " << *uris;
  ASSERT_TRUE(manager_.Stop().has_value());
}
