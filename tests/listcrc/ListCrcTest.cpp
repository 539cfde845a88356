/*
 * Checks the text checksums and list searches that ListCrc calls in listcrc.dll, first by their
 * results and then by how the library is loaded. The loader is state shared by the whole process,
 * so the fixture puts a new platform loader in place before and after each test. The result tests
 * run against the real library. The loading tests put a counting loader in between, which passes
 * calls on or answers null to play a missing library or export.
 */
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/Fault.h"
#include "manager/ListCrc.h"
#include "tests/manager/ListCrcTestExports.h"

namespace {

// The checksums take a bare pointer and read up to a zero, so the terminator is added here.
std::vector<std::uint16_t> Units(const std::u16string& text) {
  std::vector<std::uint16_t> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

// The temporary units live until the end of the full expression, long enough for the call to read
// them. The cast lets results be compared with unsigned hex constants.
std::uint32_t Crc32Of(const std::u16string& text) {
  return static_cast<std::uint32_t>(ListCrc::CRC32(Units(text).data()));
}
std::uint32_t CrcOf(const std::u16string& text) { return static_cast<std::uint32_t>(ListCrc::CRC(Units(text).data())); }

class ListCrcTest : public ::testing::Test {
 protected:
  void SetUp() override { ListCrc::UseLoader(ListCrc::MakePlatformLoader()); }
  // A FakeLoader refers to a map local to its test, so it must not stay in use for the next one.
  void TearDown() override { ListCrc::UseLoader(ListCrc::MakePlatformLoader()); }
};

TEST_F(ListCrcTest, WorkedExamples) {
  // The high half is the sum of the characters, 0x61 + 0x62 + 0x63 = 0x126. The low half takes
  // each character by exclusive or and then rotates left by one: 0xC2, 0x140, 0x246.
  EXPECT_EQ(Crc32Of(u"abc"), 0x01260246u);
  EXPECT_EQ(CrcOf(u"abc"), 0x01260246u);
  // CRC folds capitals before it counts them, so this equals the value for abc, while CRC32 below
  // takes them as they are.
  EXPECT_EQ(CrcOf(u"ABC"), 0x01260246u);
  EXPECT_EQ(Crc32Of(u"ABC"), 0x00C60386u);
}

struct TextCase {
  const char* what;
  std::u16string text;
  std::uint32_t crc32;
  // Differs from crc32 only where a capital was folded: A counts as 0x61, which rotated gives
  // 0xC2.
  std::uint32_t crc;
};

TEST_F(ListCrcTest, TextEdgeCases) {
  const std::vector<TextCase> cases = {
      {"empty text", u"", 0u, 0u},
      // sum 0x41, hash rol(0x41) = 0x82
      {"one capital", u"A", 0x00410082u, 0x006100C2u},
      // U+0101 counts by its low byte 1
      {"unit above U+00FF", u"\u0101", 0x00010002u, 0x00010002u},
      // U+00C4 is no ASCII capital: not folded
      {"Latin-1 capital", u"\u00C4", 0x00C40188u, 0x00C40188u},
      // Z and [ border the folded range
      {"range borders", u"@[", 0x009B01B6u, 0x009B01B6u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32Of(c.text), c.crc32) << c.what;
    EXPECT_EQ(CrcOf(c.text), c.crc) << c.what;
  }
}

TEST_F(ListCrcTest, ZeroLowByteEndsText) {
  // U+0100 and U+0400 have a zero low byte: the text ends there.
  EXPECT_EQ(CrcOf(u"abc\u0100xyz"), CrcOf(u"abc"));
  EXPECT_EQ(CrcOf(u"abc\u0400"), CrcOf(u"abc\u0400qq"));
  // Ended at its first unit, the text counts as empty.
  EXPECT_EQ(CrcOf(u"\u0100abc"), 0u);
}

TEST_F(ListCrcTest, CrcFoldsOnlyAsciiCapitals) {
  const std::u16string lower = u"c:\\games\\oblivion\\screenshot12.bmp";
  const std::u16string upper = u"C:\\GAMES\\OBLIVION\\SCREENSHOT12.BMP";
  EXPECT_EQ(CrcOf(lower), CrcOf(upper));
  EXPECT_NE(Crc32Of(lower), Crc32Of(upper));
  // Without capitals there is nothing to fold, and both checksums agree.
  EXPECT_EQ(Crc32Of(u"12\\_3"), CrcOf(u"12\\_3"));
  EXPECT_NE(CrcOf(u"\u00E4"), CrcOf(u"\u00C4"));
}

TEST_F(ListCrcTest, FindCrc) {
  // A 0 ends a list, so it can never be found as a key, and the 9 behind the end in afterEnd is
  // not reached. Of equal entries the first one's index is the answer.
  const std::uint32_t list[] = {5, 7, 0};
  const std::uint32_t endOnly[] = {0};
  const std::uint32_t twice[] = {7, 7, 0};
  const std::uint32_t afterEnd[] = {5, 0, 9};
  struct Case {
    const std::uint32_t* list;
    std::int32_t key;
    std::int32_t index;
  };
  const std::vector<Case> cases = {
      {list, 7, 1}, {list, 5, 0}, {list, 9, -1}, {list, 0, -1}, {endOnly, 5, -1},
      {endOnly, 0, -1}, {twice, 7, 0}, {afterEnd, 9, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListCrc::FindCRC(c.list, c.key), c.index) << "key " << c.key;
  }
  // Keys with the top bit set are ordinary keys.
  const std::uint32_t high[] = {0x80000001u, 0xFFFFFFFFu, 0};
  // -1 has the bits of 0xFFFFFFFF and matches that entry; here it is no wildcard, unlike in
  // FindCRCCRC.
  EXPECT_EQ(ListCrc::FindCRC(high, -1), 1);
  EXPECT_EQ(ListCrc::FindCRC(high, static_cast<std::int32_t>(0x80000001u)), 0);
}

// The index counts pairs, not values: 5,2 stands at values 2 and 3 and is found at 1. A key of -1
// matches any value in its place, so -1,-1 finds the first pair, but never the pair that ends the
// list.
TEST_F(ListCrcTest, FindCrcCrc) {
  const std::uint32_t pairs[] = {5, 1, 5, 2, 0, 0};
  struct Case {
    std::int32_t first, second, index;
  };
  const std::vector<Case> cases = {
      {5, 2, 1}, {5, -1, 0}, {-1, 2, 1}, {6, -1, -1}, {0, 2, -1}, {0, -1, -1}, {-1, -1, 0}, {5, 3, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListCrc::FindCRCCRC(pairs, c.first, c.second), c.index) << c.first << "," << c.second;
  }
  // A pair with first value 0 ends the list even when its second is not 0.
  const std::uint32_t ended[] = {0, 4, 4, 4, 0, 0};
  EXPECT_EQ(ListCrc::FindCRCCRC(ended, 4, 4), -1);
}

TEST_F(ListCrcTest, TextCrcKeysAWideText) {
  EXPECT_EQ(static_cast<std::uint32_t>(TextCRC(L"ABC")), 0x01260246u);
  EXPECT_EQ(TextCRC(L""), 0);
}

// A loader that counts its calls and can lack the library or an export.
class FakeLoader final : public ListCrc::Loader {
 public:
  // The map belongs to the test and must outlive the loader's use; the test reads the counts from
  // it after giving the loader away. An empty missingExport matches no name, so every export is
  // then passed on.
  FakeLoader(std::map<std::string, int>& calls, bool hasLibrary, std::string missingExport)
      : calls_(calls), hasLibrary_(hasLibrary), missingExport_(std::move(missingExport)),
        real_(ListCrc::MakePlatformLoader()) {}
  void* Load(const std::wstring& name) override {
    ++calls_["load"];
    EXPECT_EQ(name, L"listcrc.dll");
    return hasLibrary_ ? real_->Load(name) : nullptr;
  }
  void* Find(void* library, const char* exportName) override {
    ++calls_[exportName];
    // The comparison is by content, as one side is a std::string.
    return exportName == missingExport_ ? nullptr : real_->Find(library, exportName);
  }

 private:
  std::map<std::string, int>& calls_;
  bool hasLibrary_;
  std::string missingExport_;
  std::unique_ptr<ListCrc::Loader> real_;
};

TEST_F(ListCrcTest, LoadsOnceAndKeepsEachExport) {
  std::map<std::string, int> calls;
  ListCrc::UseLoader(std::make_unique<FakeLoader>(calls, true, ""));
  EXPECT_TRUE(calls.empty()) << "nothing is loaded before the first call";
  const std::uint32_t list[] = {3, 0};
  // Two exports in three rounds: six calls, yet one load and one lookup for each export.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(TextCRC(L"abc")), 0x01260246u);
    EXPECT_EQ(ListCrc::FindCRC(list, 3), 0);
  }
  EXPECT_EQ(calls["load"], 1);
  EXPECT_EQ(calls["CRC"], 1);
  EXPECT_EQ(calls["FindCRC"], 1);
  // CRC32 was never called, so it was never looked up: each export is fetched at its own first
  // use.
  EXPECT_EQ(calls["CRC32"], 0);
}

TEST_F(ListCrcTest, MissingLibraryIsAFaultOfTheCaller) {
  std::map<std::string, int> calls;
  ListCrc::UseLoader(std::make_unique<FakeLoader>(calls, false, ""));
  const std::uint32_t list[] = {3, 0};
  try {
    ListCrc::FindCRC(list, 3);
    // Reached only if nothing was thrown; FAIL then ends the test.
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Number(), FaultNumber::DllNotFound);
    EXPECT_NE(f.Text().find(L"listcrc.dll"), std::wstring::npos);
  }
  // Every later call tries the library again and faults again.
  EXPECT_THROW(TextCRC(L"abc"), Fault);
  // One attempt by FindCRC and one by TextCRC: a failed load is not remembered.
  EXPECT_EQ(calls["load"], 2);
}

TEST_F(ListCrcTest, MissingExportIsAFaultOfTheCaller) {
  std::map<std::string, int> calls;
  // The library itself loads, so the fault must name the export and carry a number other than that
  // of a missing library.
  ListCrc::UseLoader(std::make_unique<FakeLoader>(calls, true, "FindCRC"));
  const std::uint32_t list[] = {3, 0};
  try {
    ListCrc::FindCRC(list, 3);
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Number(), FaultNumber::EntryPointNotFound);
    EXPECT_NE(f.Text().find(L"FindCRC"), std::wstring::npos);
  }
  // The other exports still work.
  EXPECT_EQ(static_cast<std::uint32_t>(TextCRC(L"abc")), 0x01260246u);
}

#ifdef _WIN32
// By its full path in the program's folder: a library of the name in the
// working folder alone is not loaded.
TEST_F(ListCrcTest, ThePlatformLoaderLooksInTheProgramsFolderOnly) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  const auto loader = ListCrc::MakePlatformLoader();
  const auto library = static_cast<HMODULE>(loader->Load(L"listcrc.dll"));
  ASSERT_NE(library, nullptr);
  wchar_t loaded[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(library, loaded, MAX_PATH), 0u);
  EXPECT_EQ(std::filesystem::path(loaded), folder / L"listcrc.dll");

  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path elsewhere =
      std::filesystem::temp_directory_path() / (L"listcrc-cwd-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(elsewhere);
  // Copied under another name because listcrc.dll is already loaded by now, and Windows would
  // answer its bare name with the loaded module wherever it lies.
  std::filesystem::copy_file(folder / L"listcrc.dll", elsewhere / L"listcrc_elsewhere.dll",
                             std::filesystem::copy_options::overwrite_existing);
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));
  // The control: it shows that the copy can be loaded and that Windows does look in the working
  // folder, so the null below is due to the loader's full path.
  const HMODULE byName = LoadLibraryW(L"listcrc_elsewhere.dll");
  EXPECT_NE(byName, nullptr) << "the bare name is found in the working folder";
  EXPECT_EQ(ListCrc::MakePlatformLoader()->Load(L"listcrc_elsewhere.dll"), nullptr);
  // Windows does not delete a library while it is loaded, nor a folder that is the working folder,
  // so both are let go before the removal.
  if (byName) FreeLibrary(byName);
  SetCurrentDirectoryW(before);
  std::error_code ignored;
  // With an error code the removal does not throw; a folder left behind does not fail the test.
  std::filesystem::remove_all(elsewhere, ignored);
}
#endif

}  // namespace
