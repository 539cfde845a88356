// The manager's status record: its text form both ways, torn and foreign
// texts refused, and (under Wine) the registry store a reader may read at
// any moment.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "shared/ManagerStatus.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>

#include "shared/ManagerStatusWin.h"
#endif

namespace {

using namespace ManagerStatus;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

Status Sample() {
  Status status;
  status.Running = true;
  status.Started = {2026, 3, 5, 14, 0, 1};
  status.SavedSinceStart = 3;
  status.Last = Picture{L"Oblivion", L"C:\\Users\\Zoë\\Documents\\My Games\\Oblivion\\Screen Shots\\Mar 5 2011 14_07_09.jpg",
                        {2011, 3, 5, 14, 7, 9}};
  status.Problems = {
      {ProblemKind::TargetNotFolder, L"C:\\Users\\Zoë\\Documents\\My Games\\Skyrim\\Screen Shots",
       CauseCode::TargetNotFolderAtStart},
      // Every character the text form uses itself, in a field.
      {ProblemKind::BitmapRefused, L"D:\\50%\tgames\\line\nbreak\r%41\\ScreenShot1.bmp", CauseCode::BitmapDamaged},
  };
  return status;
}

TEST(ManagerStatusRecord, ReadsBackWhatWasWritten) {
  const Status cases[] = {Status{}, Sample(), [] {
                            Status s = Sample();
                            s.Last.reset();
                            s.Running = false;
                            s.Problems = {{ProblemKind::NoGame, L"", CauseCode::NoGame}};
                            return s;
                          }()};
  for (const Status& status : cases) {
    const auto decoded = Decode(Encode(status));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, status);
  }
}

// One odd file time (a year Windows' file times reach but the text form
// does not, or a local time before 1601) must not make the whole record
// unreadable: it is written as the nearest time the reader takes.
TEST(ManagerStatusRecord, ATimeOutsideTheReadableYearsIsWrittenAsTheNearestOne) {
  const struct {
    DateTime written, read;
  } cases[] = {
      {{30827, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}},
      {{10000, 1, 1, 0, 0, 0}, {9999, 12, 31, 23, 59, 59}},
      {{1600, 12, 31, 19, 0, 0}, {1601, 1, 1, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0}, {1601, 1, 1, 0, 0, 0}},
      {{-5, 1, 1, 0, 0, 0}, {1601, 1, 1, 0, 0, 0}},
      {{1601, 1, 1, 0, 0, 0}, {1601, 1, 1, 0, 0, 0}},
      {{9999, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}},
      {{1899, 12, 30, 0, 0, 0}, {1899, 12, 30, 0, 0, 0}},
      {{2024, 13, 32, 24, 60, 61}, {2024, 12, 31, 23, 59, 59}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.written.Year) + "-" + std::to_string(c.written.Month));
    for (const bool asStart : {false, true}) {
      Status status = Sample();
      (asStart ? status.Started : status.Last->Captured) = c.written;
      const std::optional<Status> read = Decode(Encode(status));
      ASSERT_TRUE(read.has_value()) << "the record became unreadable";
      EXPECT_EQ(asStart ? read->Started : read->Last->Captured, c.read);
      EXPECT_EQ(read->Last->Path, status.Last->Path);
      EXPECT_EQ(read->Problems, status.Problems);
    }
  }
}

TEST(ManagerStatusRecord, ATornOrForeignTextIsNoStatus) {
  const std::wstring whole = Encode(Sample());
  // Cut at every length: only the whole text reads.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(Decode(whole.substr(0, length)).has_value()) << length;
  }
  EXPECT_TRUE(Decode(whole).has_value());

  const auto replaced = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring text = whole;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::wstring cases[] = {
      L"",
      L"Y",
      L"Error",
      replaced(L"SHOTWARD status 1", L"SHOTWARD status 2"),
      // A line lost inside, with the count then wrong.
      replaced(L"saved\t3\n", L""),
      // Same length, broken fields.
      replaced(L"saved\t3", L"saved\tx"),
      replaced(L"running\t1", L"running\t2"),
      replaced(L"2011-03-05 14:07:09", L"2011-13-05 14:07:09"),
      replaced(L"%25", L"%2G"),
      std::wstring(MostChars + 1, L'a'),
  };
  int index = 0;
  for (const std::wstring& text : cases) {
    EXPECT_FALSE(Decode(text).has_value()) << "case " << index;
    ++index;
  }
}

// The sample's record with the first "from" made "to", and its closing
// count following the new length.
std::wstring SampleWith(const std::wstring& from, const std::wstring& to) {
  std::wstring text = Encode(Sample());
  text.replace(text.find(from), from.size(), to);
  text.erase(text.rfind(L"end\t"));
  return text + L"end\t" + std::to_wstring(text.size()) + L"\n";
}

TEST(ManagerStatusRecord, AKindFromANewerManagerStillShowsItsCause) {
  const auto decoded = Decode(SampleWith(L"target-not-folder", L"something-new-here"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->Problems[0].Kind, ProblemKind::Other);
  EXPECT_EQ(decoded->Problems[0].Cause, CauseCode::TargetNotFolderAtStart);
}

// The record keeps causes by name: each comes back as itself, a name from
// a newer manager as Unknown (the window then shows its kind's text), and the
// log's English is there for each.
TEST(ManagerStatusRecord, EveryCauseComesBackByItsNameAndAnUnknownOneAsUnknown) {
  std::set<std::wstring> names;
  std::set<std::wstring> english;
  for (const CauseCode code : AllCauses) {
    Status status = Sample();
    status.Problems = {{ProblemKind::BitmapRefused, L"x.bmp", code}};
    const auto decoded = Decode(Encode(status));
    ASSERT_TRUE(decoded.has_value()) << Narrow(CauseName(code));
    EXPECT_EQ(decoded->Problems[0].Cause, code) << Narrow(CauseName(code));
    names.insert(CauseName(code));
    english.insert(EnglishCause(code));
    EXPECT_FALSE(std::wstring(EnglishCause(code)).empty());
  }
  EXPECT_EQ(names.size(), std::size(AllCauses)) << "one name each";
  EXPECT_EQ(english.size(), std::size(AllCauses)) << "one text each";
  EXPECT_EQ(names.count(L"unknown"), 0u);

  for (const std::wstring& name : {std::wstring(L"something-new"), std::wstring(L"A screenshot was kept"),
                                   std::wstring(L"")}) {
    EXPECT_EQ(CauseOf(name), CauseCode::Unknown) << Narrow(name);
  }
  // A record from before causes were codes holds English: its problems stay, by their kind.
  const auto old = Decode(SampleWith(L"bitmap-damaged", L"A screenshot is damaged or unreadable and was kept"));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->Problems[1].Kind, ProblemKind::BitmapRefused);
  EXPECT_EQ(old->Problems[1].Cause, CauseCode::Unknown);
  EXPECT_EQ(KindCause(old->Problems[1].Kind), CauseCode::BitmapRefused);
}

TEST(ManagerStatusRecord, KeepsAtMostItsBoundOfProblems) {
  Status status = Sample();
  status.Problems.assign(MostProblems + 5, Problem{ProblemKind::BitmapWaiting, L"x.bmp", CauseCode::BitmapWaiting});
  const auto decoded = Decode(Encode(status));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->Problems.size(), MostProblems);
}

#ifdef _WIN32
// The store's value, kept aside and put back.
class ManagerStatusStore : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ReadText(); }
  void TearDown() override {
    if (saved_.empty()) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
    } else {
      Write(saved_);
    }
  }
  std::wstring saved_;
};

TEST_F(ManagerStatusStore, WritesAndReadsTheRecordUnderTheSettingsKey) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
  EXPECT_FALSE(Read().has_value()) << "nothing stored";
  ASSERT_TRUE(Write(Encode(Sample())));
  const auto read = Read();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, Sample());

  // Where the uninstaller's removal of the settings key takes it too.
  wchar_t text[64] = {};
  DWORD bytes = sizeof(text);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value", RRF_RT_REG_SZ, nullptr, text,
                         &bytes),
            ERROR_MORE_DATA);

  // A value some tool left of another type is no status.
  const DWORD number = 7;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value", REG_DWORD, &number,
                            sizeof(number)),
            ERROR_SUCCESS);
  EXPECT_FALSE(Read().has_value());
}

// A reader polling while the record is rewritten, short and long in turn,
// sees one whole record every time.
TEST_F(ManagerStatusStore, AReaderAtAnyMomentGetsAWholeRecord) {
  Status shortOne = Sample();
  shortOne.Problems.clear();
  Status longOne = Sample();
  longOne.Problems.assign(MostProblems, Problem{ProblemKind::BitmapWaiting, std::wstring(300, L'p'), CauseCode::BitmapWaiting});
  const std::wstring texts[] = {Encode(shortOne), Encode(longOne)};
  ASSERT_TRUE(Write(texts[0]));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 400; ++i) Write(texts[i % 2]);
    done = true;
  });
  int reads = 0;
  int whole = 0;
  while (!done) {
    const auto read = Read();
    ++reads;
    if (read && (*read == shortOne || *read == longOne)) ++whole;
  }
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(whole, reads);
}
#endif

}  // namespace
