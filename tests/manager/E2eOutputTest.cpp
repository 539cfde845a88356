// The real SHOTWARD.exe under Wine writing what the player chose: each
// format, a folder of the player's choice made on the first screenshot,
// sortable names with their collision suffixes, and a folder that cannot be
// made told in the status while the bitmap waits.
// Runs with TZ=Europe/Berlin. The PNGs and WebPs, with copies of their
// bitmaps, go to QUARROW_E2E_OUTPUT_OUT for ImageMagick and exiftool
// (e2e-output-check).
#include <gtest/gtest.h>

#include <objbase.h>
#include <wincodec.h>
#include <webp/decode.h>

#include <algorithm>
#include <set>
#include <thread>
#include <variant>

#include "shared/Handles.h"
#include "shared/ManagerStatus.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"
#include "tests/support/WicDecode.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Output";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Output Documents";

// 2011-07-05 22:30:01 in Berlin's summer time.
const FILETIME Taken = UtcTime(2011, 7, 5, 20, 30, 1);

// The pixels of a 24-bit bottom-up bitmap as WIC gives them: BGR, top row
// first, no padding.
std::vector<BYTE> BgrOf(const std::vector<std::uint8_t>& bmp, int width, int height) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t stride = (w * 3 + 3) & ~std::size_t{3};
  std::vector<BYTE> bgr;
  if (bmp.size() < 54 + stride * h) return bgr;
  for (std::size_t y = h; y-- > 0;) {
    const auto row = bmp.begin() + static_cast<std::ptrdiff_t>(54 + y * stride);
    bgr.insert(bgr.end(), row, row + static_cast<std::ptrdiff_t>(w * 3));
  }
  return bgr;
}

std::optional<ManagerStatus::Status> StoredStatus() {
  const auto text = ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
  if (!text) return std::nullopt;
  return ManagerStatus::Decode(*text);
}

// The problems standing about a subject that begins with the text.
std::vector<ManagerStatus::Problem> ProblemsAbout(const std::wstring& subject) {
  std::vector<ManagerStatus::Problem> found;
  if (const auto status = StoredStatus()) {
    for (const auto& problem : status->Problems) {
      if (Lower(problem.Subject).rfind(Lower(subject), 0) == 0) found.push_back(problem);
    }
  }
  return found;
}

std::set<std::wstring> NamesIn(const std::wstring& folder) {
  const auto names = FilesIn(folder);
  return {names.begin(), names.end()};
}

// A WebP's pixels as libwebp decodes them, in WIC's layout; nothing when it
// is no WebP. Wine's WIC may have no WebP decoder.
std::optional<wictest::Decoded> DecodeWebp(const std::vector<std::uint8_t>& file) {
  int width = 0, height = 0;
  std::uint8_t* bgr = WebPDecodeBGR(file.data(), file.size(), &width, &height);
  if (bgr == nullptr) return std::nullopt;
  wictest::Decoded picture;
  picture.Width = static_cast<UINT>(width);
  picture.Height = static_cast<UINT>(height);
  picture.Pixels.assign(bgr, bgr + std::size_t{picture.Width} * picture.Height * 3);
  WebPFree(bgr);
  return picture;
}

ULONGLONG LastWriteOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

struct Com {
  Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~Com() { CoUninitialize(); }
};

}  // namespace

class OutputE2eTest : public ManagerFixture {
 protected:
  OutputE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    ASSERT_TRUE(InBerlinTime()) << "run with TZ=Europe/Berlin";
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    game_ = Root + L"\\Oblivion";
    InstallOblivion(game_);
  }
  void RemoveLeftovers() override {
    RemoveTree(Root);
    RemoveTree(Documents() + L"\\My Games");
  }
  void KeepForCheck(const std::wstring& path, const std::wstring& name) {
    EXPECT_TRUE(e2e::KeepForCheck(L"QUARROW_E2E_OUTPUT_OUT", path, name));
  }

  std::wstring game_;
};

// Each format leaves its files and nothing else; a PNG holds exactly the
// bitmap's pixels as Windows' decoder reads them, a WebP as libwebp's does,
// with the capture moment as its file time.
TEST_F(OutputE2eTest, EachFormatWritesItsFilesAndThePngIsTheBitmapExactly) {
  wchar_t out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"QUARROW_E2E_OUTPUT_OUT", out, MAX_PATH) != 0) RemoveTree(out);
  const Com com;
  struct Case {
    const wchar_t* format;  // as stored; empty: none stored
    std::set<std::wstring> files;
  };
  const std::vector<Case> cases = {
      {L"", {L"Jul 5 2011 22_30_01.jpg"}},
      {L"JPEG", {L"Jul 5 2011 22_30_01.jpg"}},
      {L"PNG", {L"Jul 5 2011 22_30_01.png"}},
      {L"JPEG+PNG", {L"Jul 5 2011 22_30_01.jpg", L"Jul 5 2011 22_30_01.png"}},
      {L"WEBP", {L"Jul 5 2011 22_30_01.webp"}},
      {L"JPEG+WEBP", {L"Jul 5 2011 22_30_01.jpg", L"Jul 5 2011 22_30_01.webp"}},
  };
  const int width = 97, height = 61;  // rows of odd length: padded in the bitmap
  const std::wstring target = TargetFolder(L"Oblivion");
  for (const Case& c : cases) {
    const std::wstring format = c.format;
    SCOPED_TRACE(Narrow(format.empty() ? L"(none stored)" : format));
    RemoveTree(target);
    if (!format.empty()) SetSetting(L"Format", format);
    const std::wstring bitmap = game_ + L"\\ScreenShot1.bmp";
    WriteBitmap(bitmap, width, height, Taken);
    const std::vector<std::uint8_t> bmp = ReadAll(bitmap);
    manager.Start();
    EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap) && NamesIn(target).size() >= c.files.size(); }, 20s));
    ASSERT_TRUE(manager.Stop().has_value());
    EXPECT_EQ(NamesIn(target), c.files);

    for (const std::wstring& name : c.files) {
      SCOPED_TRACE(Narrow(name));
      const std::wstring path = target + L"\\" + name;
      const std::wstring extension = name.substr(name.rfind(L'.'));
      const bool png = extension == L".png", webp = extension == L".webp";
      wictest::Decoded picture;
      if (webp) {
        const std::optional<wictest::Decoded> decoded = DecodeWebp(ReadAll(path));
        if (!decoded) {
          ADD_FAILURE() << "libwebp cannot decode it";
          continue;
        }
        picture = *decoded;
        const ULONGLONG taken = ULONGLONG{Taken.dwHighDateTime} << 32 | Taken.dwLowDateTime;
        EXPECT_NEAR(static_cast<double>(LastWriteOf(path)), static_cast<double>(taken), 2e7) << "not the capture moment";
      } else {
        const auto decoded = wictest::Decode(ReadAll(path));
        if (const auto* refused = std::get_if<std::string>(&decoded)) {
          ADD_FAILURE() << *refused;
          continue;
        }
        picture = std::get<wictest::Decoded>(decoded);
        EXPECT_TRUE(png ? picture.Container == GUID_ContainerFormatPng : picture.Container == GUID_ContainerFormatJpeg);
      }
      EXPECT_EQ(picture.Width, UINT{width});
      EXPECT_EQ(picture.Height, UINT{height});
      if (!png && !webp) continue;
      EXPECT_TRUE(picture.Pixels == BgrOf(bmp, width, height)) << "the pixels are not the bitmap's";
      std::wstring kept = format + L" shot";
      for (wchar_t& ch : kept) {
        if (ch == L'+') ch = L'-';
      }
      KeepForCheck(path, kept + extension);
      const std::wstring copy = Root + L"\\copy.bmp";
      WriteBitmap(copy, width, height, Taken);
      ASSERT_EQ(ReadAll(copy), bmp);
      KeepForCheck(copy, kept + L".bmp");
    }
  }
}

// A chosen folder that is not there yet is made on the first screenshot;
// three screenshots of one second take sortable names with suffixes, each
// name in both formats.
TEST_F(OutputE2eTest, AChosenFolderIsMadeOnTheFirstScreenshotAndSortableNamesTakeSuffixes) {
  const std::wstring chosen = Root + L"\\Bilder Ä\\Spiele";
  SetSetting(L"SaveFolder", chosen);
  SetSetting(L"Naming", L"Sortable");
  SetSetting(L"Format", L"JPEG+PNG");
  for (int i = 1; i <= 3; ++i) WriteBitmap(game_ + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", 40 + i, 30, Taken);
  ASSERT_FALSE(Exists(Root + L"\\Bilder Ä"));
  manager.Start();
  const std::wstring target = chosen + L"\\Oblivion";
  const std::set<std::wstring> expected = {
      L"2011-07-05 22-30-01.jpg",   L"2011-07-05 22-30-01.png",   L"2011-07-05 22-30-01 2.jpg",
      L"2011-07-05 22-30-01 2.png", L"2011-07-05 22-30-01 3.jpg", L"2011-07-05 22-30-01 3.png",
  };
  EXPECT_TRUE(WaitUntil([&] { return FilesIn(game_).empty() && NamesIn(target).size() >= expected.size(); }, 30s));
  ASSERT_TRUE(manager.Stop().has_value());
  EXPECT_EQ(NamesIn(target), expected);
  EXPECT_TRUE(FilesIn(TargetFolder(L"Oblivion")).empty()) << "the default folder got pictures";
  // Each bitmap's two files are the same picture: the widths tell which.
  const Com com;
  std::set<std::pair<std::wstring, UINT>> widths;
  for (const std::wstring& name : expected) {
    const auto decoded = wictest::Decode(ReadAll(target + L"\\" + name));
    ASSERT_TRUE(std::holds_alternative<wictest::Decoded>(decoded)) << Narrow(name);
    widths.emplace(name.substr(0, name.size() - 4), std::get<wictest::Decoded>(decoded).Width);
  }
  EXPECT_EQ(widths.size(), 3u) << "a name's JPEG and PNG hold pictures of different sizes";
}

// A chosen folder where a file stands cannot be made: the player is told,
// the bitmap waits, and it is converted once the folder can be made.
TEST_F(OutputE2eTest, AChosenFolderThatCannotBeMadeIsToldAndTheBitmapWaits) {
  const std::wstring chosen = Root + L"\\Blocked";
  WriteBitmap(chosen, 1, 1, Taken);  // a file where the folder should be
  SetSetting(L"SaveFolder", chosen);
  SetSetting(L"Format", L"PNG");
  const std::wstring bitmap = game_ + L"\\ScreenShot1.bmp";
  WriteBitmap(bitmap, 64, 48, Taken);
  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return !ProblemsAbout(chosen).empty(); }, 20s)) << "the player was not told";
  for (const auto& problem : ProblemsAbout(chosen)) {
    EXPECT_TRUE(problem.Kind == ManagerStatus::ProblemKind::TargetNotFolder ||
                problem.Kind == ManagerStatus::ProblemKind::TargetNotWritable)
        << Narrow(ManagerStatus::EnglishCause(problem.Cause));
  }
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(Exists(bitmap)) << "the bitmap went with nowhere to keep its picture";
  EXPECT_TRUE(manager.Running());

  ASSERT_TRUE(DeleteFileW(chosen.c_str()));
  const std::wstring target = chosen + L"\\Oblivion";
  EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap) && NamesIn(target).size() == 1; }, 60s))
      << "the waiting bitmap was not converted once the folder could be made";
  EXPECT_EQ(NamesIn(target), std::set<std::wstring>{L"Jul 5 2011 22_30_01.png"});
  EXPECT_TRUE(WaitUntil([&] { return ProblemsAbout(chosen).empty(); }, 5s)) << "the problem is still told";
  ASSERT_TRUE(manager.Stop().has_value());
}

// A menu or map screenshot of few colours is kept as a paletted PNG, which
// the manager reads back as the bitmap's pixels before the bitmap goes.
TEST_F(OutputE2eTest, AFewColourScreenshotBecomesAPalettedPngAndItsBitmapGoes) {
  const Com com;
  SetSetting(L"Format", L"PNG");
  const int width = 97, height = 61;
  bmptest::BmpFields fields;
  fields.width = width;
  fields.height = height;
  std::vector<std::uint32_t> values;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Panels, their borders and a stroke of text: six colours.
      const bool border = x % 30 < 2 || y % 20 < 2;
      const bool ink = y % 20 > 8 && y % 20 < 13 && x % 5 < 2;
      values.push_back(border ? 0xA88C5C : ink ? 0xECDCB4 : 0x3A3024 + static_cast<std::uint32_t>(x / 30) * 0x040404);
    }
  }
  fields.pixels = bmptest::PackRows(width, height, 24, values);
  const std::vector<std::uint8_t> bmp = bmptest::WriteBmp(fields);
  const std::wstring bitmap = game_ + L"\\ScreenShot1.bmp";
  {
    UniqueHandle file(CreateFileW(bitmap.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr) != 0);
    ASSERT_EQ(written, bmp.size());
    SetFileTime(file.Get(), nullptr, nullptr, &Taken);
  }
  const std::wstring target = TargetFolder(L"Oblivion");
  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap) && NamesIn(target).size() == 1; }, 20s))
      << "the bitmap stayed: its PNG was not read back as its pixels";
  ASSERT_TRUE(manager.Stop().has_value());
  ASSERT_EQ(NamesIn(target), std::set<std::wstring>{L"Jul 5 2011 22_30_01.png"});
  const std::vector<std::uint8_t> png = ReadAll(target + L"\\Jul 5 2011 22_30_01.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png[25], 3) << "not paletted (IHDR's colour type)";
  EXPECT_TRUE(std::search(png.begin(), png.end(), std::begin("PLTE"), std::begin("PLTE") + 4) != png.end());
}
