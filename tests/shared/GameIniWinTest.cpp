/*
 * Runs the INI switching against real files, because sharing modes, file attributes and the ANSI
 * code page cannot be judged on strings alone. A test writes exact bytes into its own scratch
 * folder, calls TurnOn, then compares the outcome, the bytes on disk and the number of files left.
 * The count matters as much as the bytes: it shows whether a backup was made and whether a stray
 * file stayed behind. SystemReader is tested separately, first alone and then as the source that
 * Read takes its settings from.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "shared/GameIni.h"
#include "shared/Handles.h"
#include "tests/shared/WinTestSupport.h"

using WinTest::ScratchFolder;

namespace {

using namespace GameIni;

// RuleFor's answer is dereferenced unchecked, so a rule for this name has to exist for the tests
// here to run.
const Rule& Oblivion() { return *RuleFor(L"Oblivion"); }

// Reads the raw bytes, so a changed line end or encoding shows up in a comparison. A file that
// cannot be opened or read gives nullopt, which equals no expected string and fails the check. One
// read into 64 KiB is enough for these small files; anything past that would be cut off.
std::optional<std::string> Bytes(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

// The files a turning-on may leave beside the INI file: its backup, no more.
int FilesIn(const std::wstring& folder) {
  int count = 0;
  WIN32_FIND_DATAW data;
  if (const FindHandle search{FindFirstFileW((folder + L"\\*").c_str(), &data)}) {
    do {
      // The search also returns the entries "." and "..", which are directories and so stay out of
      // the count.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    } while (FindNextFileW(search.Get(), &data));
  }
  return count;
}

// Differs from OnFile in a single byte, the 0 or 1 after bAllowScreenShot=, so comparing against
// the pair proves that everything else was kept.
const std::string OffFile =
    "[General]\r\nsLanguage=ENGLISH\r\n\r\n[Display]\r\nbAllowScreenShot=0\r\nSScreenShotBaseName=ScreenShot\r\n";
const std::string OnFile =
    "[General]\r\nsLanguage=ENGLISH\r\n\r\n[Display]\r\nbAllowScreenShot=1\r\nSScreenShotBaseName=ScreenShot\r\n";

TEST(GameIniWin, TurnOnChangesOneValueAndKeepsTheOldFileAsItsBackup) {
  ScratchFolder scratch(L"ini on");
  // A folder and a file name beyond ASCII.
  const std::wstring folder = scratch / L"\u00C4rger \u65E5\u672C";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring file = folder + L"\\Obl\u00EFvion.ini";
  ASSERT_TRUE(WinTest::WriteFileText(file, OffFile));

  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::TurnedOn);
  EXPECT_EQ(Bytes(file), OnFile);
  EXPECT_EQ(Bytes(file + BackupSuffix), OffFile);
  // Two files are the INI and its backup; a temporary file left over from the write would make it
  // three.
  EXPECT_EQ(FilesIn(folder), 2);

  // Already on: nothing written, the backup as it was.
  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::AlreadyOn);
  EXPECT_EQ(Bytes(file), OnFile);
  EXPECT_EQ(Bytes(file + BackupSuffix), OffFile);
  EXPECT_EQ(FilesIn(folder), 2);
}

TEST(GameIniWin, AKeyMissingFromAFileOnByDefaultIsAlreadyOn) {
  ScratchFolder scratch(L"ini default");
  const std::wstring file = scratch / L"Oblivion.ini";
  ASSERT_TRUE(WinTest::WriteFileText(file, "[Display]\r\nfGamma=1\r\n"));
  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::AlreadyOn);
  // One file means that no backup is made when there is nothing to change.
  EXPECT_EQ(FilesIn(scratch.Path()), 1);

  // Morrowind's is off without the key: it is added.
  const std::wstring morrowind = scratch / L"Morrowind.ini";
  ASSERT_TRUE(WinTest::WriteFileText(morrowind, "[General]\r\nShow FPS=0\r\n\r\n[Moons]\r\n"));
  EXPECT_EQ(TurnOn(*RuleFor(L"Morrowind"), morrowind), TurnOnOutcome::TurnedOn);
  // The new line goes after the last setting of [General] and before the blank line, not at the
  // end of the file, where it would fall under [Moons].
  EXPECT_EQ(Bytes(morrowind), "[General]\r\nShow FPS=0\r\nScreen Shot Enable=1\r\n\r\n[Moons]\r\n");
}

TEST(GameIniWin, AnExistingBackupIsNeverOverwritten) {
  ScratchFolder scratch(L"ini backup");
  const std::wstring file = scratch / L"Oblivion.ini";
  ASSERT_TRUE(WinTest::WriteFileText(file, OffFile));
  // The text differs from OffFile on purpose: had TurnOn renewed the backup, the old INI's bytes
  // would be found here instead.
  ASSERT_TRUE(WinTest::WriteFileText(file + BackupSuffix, "the player's oldest"));
  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::TurnedOn);
  EXPECT_EQ(Bytes(file), OnFile);
  EXPECT_EQ(Bytes(file + BackupSuffix), "the player's oldest");
}

TEST(GameIniWin, FilesThatCannotBeChangedStayAsTheyAre) {
  ScratchFolder scratch(L"ini refused");
  const std::wstring file = scratch / L"Oblivion.ini";
  ASSERT_TRUE(WinTest::WriteFileText(file, OffFile));

  EXPECT_EQ(TurnOn(Oblivion(), scratch / L"missing.ini"), TurnOnOutcome::Missing);
  // Here the folder is missing too. Windows reports that with a different error than a missing
  // file, yet the outcome must be the same.
  EXPECT_EQ(TurnOn(Oblivion(), scratch / L"gone\\Oblivion.ini"), TurnOnOutcome::Missing);

  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::ReadOnly);
  // Must be cleared before the next case: a read-only file cannot be opened for writing, so the
  // handle below would be invalid.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Bytes(file), OffFile);
  EXPECT_EQ(FilesIn(scratch.Path()), 1);

  {
    // Held open by another program, sharing nothing.
    const UniqueHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid());
    EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::Locked);
  }
  // The block above has closed the exclusive handle by now; while it was open, Bytes could not
  // have opened the file either.
  EXPECT_EQ(Bytes(file), OffFile);
  EXPECT_EQ(FilesIn(scratch.Path()), 1);

  // UTF-16: read, but not edited.
  const std::wstring wide = scratch / L"Wide.ini";
  // The length is given because the text is full of zero bytes and would otherwise end after the
  // first bracket. It is 2 bytes of byte order mark plus 29 characters of 2 bytes, so 60. In
  // "\0000" the escape takes three octal digits, which leaves the last 0 as the setting's value.
  const std::string utf16("\xFF\xFE[\0D\0i\0s\0p\0l\0a\0y\0]\0\r\0\n\0b\0A\0l\0l\0o\0w\0S\0c\0r\0e\0e\0n\0S\0h\0o\0t\0=\0000\0", 60);
  ASSERT_TRUE(WinTest::WriteFileText(wide, utf16));
  // Shows that the text is understood and the setting is off, so Unchanged below comes from
  // declining the edit and not from failing to find the key.
  ASSERT_EQ(EnabledIn(utf16, Oblivion()), false);
  EXPECT_EQ(TurnOn(Oblivion(), wide), TurnOnOutcome::Unchanged);
  EXPECT_EQ(Bytes(wide), utf16);
  // These are Oblivion.ini and Wide.ini: a declined edit leaves no backup.
  EXPECT_EQ(FilesIn(scratch.Path()), 2);
}

TEST(GameIniWin, TheFileKeepsItsAttributes) {
  ScratchFolder scratch(L"ini hidden");
  const std::wstring file = scratch / L"Oblivion.ini";
  ASSERT_TRUE(WinTest::WriteFileText(file, OffFile));
  // Hidden is the telling one: a newly created file does not get it by itself, so an edit that
  // swaps in a new file has to carry it over.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(TurnOn(Oblivion(), file), TurnOnOutcome::TurnedOn);
  EXPECT_EQ(Bytes(file), OnFile);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a failed call would pass both
  // tests below.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
}

TEST(GameIniWin, SystemReaderReadsBytesAndDecodesAnsi) {
  ScratchFolder scratch(L"ini reader");
  const std::wstring file = scratch / L"\u00C4.ini";
  const std::string bytes = "[Display]\r\nSScreenShotBaseName=D:\\\xC4rger\\Shot\r\n";
  ASSERT_TRUE(WinTest::WriteFileText(file, bytes));
  SystemReader reader;
  EXPECT_EQ(reader.ReadFile(file), bytes);
  EXPECT_EQ(reader.ReadFile(scratch / L"missing.ini"), std::nullopt);
  // A folder is no readable file and gives nullopt, just as a missing one does.
  EXPECT_EQ(reader.ReadFile(scratch.Path()), std::nullopt);
  {
    // The game may hold it open for writing; reading still works.
    const UniqueHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.Valid());
    // Works only if the reader's own open shares write access, since the handle above already
    // holds it.
    EXPECT_EQ(reader.ReadFile(file), bytes);
  }
  // ANSI as the system's code page has it; its letters of ASCII are ASCII.
  EXPECT_EQ(reader.FromAnsi("D:\\Shots\\x"), L"D:\\Shots\\x");
  EXPECT_EQ(reader.FromAnsi(""), L"");
  // Given a length of 5, the conversion writes no terminator. It fills at most 5 of the 8 zeroed
  // places, so a zero always ends the text.
  wchar_t expected[8] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, "\xC4rger", 5, expected, 8), 0);
  EXPECT_EQ(reader.FromAnsi("\xC4rger"), std::wstring(expected));

  // Through Read: the settings of a file on disk.
  const Rule& rule = Oblivion();
  const Settings settings = Read(rule, Files{file, {}}, reader);
  // The file has no bAllowScreenShot line, so this is the rule's default.
  EXPECT_TRUE(settings.Enabled);
  EXPECT_EQ(settings.BaseName, L"D:\\" + std::wstring(expected) + L"\\Shot");
}

}  // namespace
