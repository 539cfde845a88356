/*
 * Pins down how screenshot settings are found in, read from and switched on in the INI files of
 * five games. The cases run in memory: a table supplies file contents by path, a rule is looked up
 * by game name, the rule yields the file paths, and those paths yield the settings. Further cases
 * cover number parsing, splitting a base name into folder and leaf, and the byte edit that turns
 * screenshots on. That edit is applied, compared with the expected bytes and then read back
 * through the same path a game's file takes, so reading and writing must agree. Each case builds
 * its own reader, so no state passes between cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shared/GameIni.h"
#include "shared/Utilities.h"

namespace {

using namespace GameIni;

// Has no trailing backslash, unlike MyGames below, so everything appended to it starts with one.
const std::wstring Install = L"C:\\Games\\Game";
const std::wstring Documents = L"C:\\Users\\ann\\Documents";
// Built from Documents, which must therefore stay defined above it: globals in one source file are
// initialised in order of definition.
const std::wstring MyGames = Documents + L"\\My Games\\";
const std::wstring MorrowindIni = Install + L"\\Morrowind.ini";
const std::wstring OblivionIni = MyGames + L"Oblivion\\Oblivion.ini";
// The second place an Oblivion file can be. Its bUseMyGamesDirectory value decides whether this
// file or the one under My Games counts.
const std::wstring OblivionInstallIni = Install + L"\\Oblivion.ini";
const std::wstring SkyrimIni = MyGames + L"Skyrim\\Skyrim.ini";
const std::wstring SkyrimCustomIni = MyGames + L"Skyrim\\SkyrimCustom.ini";
const std::wstring Fallout3Ini = MyGames + L"Fallout3\\FALLOUT.INI";
// Same file name as for Fallout 3; only the folder tells the two games apart.
const std::wstring FalloutNVIni = MyGames + L"FalloutNV\\FALLOUT.INI";

// Files in memory; ANSI read as Latin-1, which every code page agrees on for
// the letters the cases use.
class MapReader final : public Reader {
 public:
  explicit MapReader(std::map<std::wstring, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> ReadFile(const std::wstring& path) override {
    // The lookup is exact, case included, so a path that FilesOf spells differently from the
    // constants above counts as a missing file.
    const auto found = files_.find(path);
    // A missing file gives nullopt, which is distinct from a file that exists and is empty.
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }
  std::wstring FromAnsi(std::string_view bytes) override {
    std::wstring text;
    // The step through unsigned char matters where char is signed: byte C4 would otherwise be
    // sign-extended instead of becoming U+00C4.
    for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
  }

 private:
  std::map<std::wstring, std::string> files_;
};

// A text as UTF-16 bytes with its byte order mark.
std::string Utf16(const std::wstring& text, bool little) {
  // The mark is U+FEFF in the chosen byte order, FF FE for little-endian and FE FF for big-endian.
  std::string bytes = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  // A character beyond U+FFFF takes two units. U+1F600 is D83D DE00, so its little-endian bytes
  // are 3D D8 00 DE.
  for (const char16_t unit : Utf16Text(text)) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    // Braces make a string of exactly these two bytes, zero bytes included. Parentheses would
    // select the constructor that takes a count and a fill character.
    bytes += little ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// Looks up a rule that a case depends on. An unknown name throws, which gtest reports as a failure
// of that test, instead of a null pointer being dereferenced. The reference points at whatever
// RuleFor returned; nothing is copied.
const Rule& RuleOf(const wchar_t* game) {
  const Rule* rule = RuleFor(game);
  if (!rule) throw std::runtime_error("no rule");
  return *rule;
}

// The lookup ignores case but nothing else: a blank inside or before the name, as in "Fallout 3"
// or " Oblivion", already finds no rule.
TEST(GameIni, EachKnownGameHasItsRuleInAnyCaseAndNoOtherNameHasOne) {
  struct Case {
    std::wstring name;
    const wchar_t* game;  // nullptr: none
    // Not always the game's name with .exe added: Skyrim's is TESV.exe.
    const wchar_t* program;
  };
  const std::vector<Case> cases = {
      {L"Morrowind", L"Morrowind", L"Morrowind.exe"}, {L"OBLIVION", L"Oblivion", L"Oblivion.exe"},
      {L"skyrim", L"Skyrim", L"TESV.exe"},            {L"Fallout3", L"Fallout3", L"Fallout3.exe"},
      {L"falloutnv", L"FalloutNV", L"FalloutNV.exe"}, {L"Fallout 3", nullptr, nullptr},
      {L"New Vegas", nullptr, nullptr},               {L"Nehrim", nullptr, nullptr},
      {L"", nullptr, nullptr},                        {L" Oblivion", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rule* rule = RuleFor(c.name);
    // Cases without a rule stop here, because the comparisons below would build strings from null
    // pointers.
    if (!c.game) {
      EXPECT_EQ(rule, nullptr);
      continue;
    }
    // ASSERT, not EXPECT, since the next lines dereference the rule. A failure ends the whole
    // test, leaving the later cases unrun.
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(std::wstring(rule->Game), c.game);
    EXPECT_EQ(std::wstring(rule->Program), c.program);
  }
}

// FilesOf names paths whether or not the files exist, as the cases with no files show. For
// Oblivion it also reads the file in the install folder: bUseMyGamesDirectory must be in [General]
// and read as 0 to keep that file in use. A missing key, a 1 or the same key under [Display] leads
// to My Games.
TEST(GameIni, FilesOfEachGameAreWhereItReadsThem) {
  struct Case {
    const wchar_t* game;
    std::map<std::wstring, std::string> files;
    std::wstring main;
    // Empty for a game without a second file; among these cases only Skyrim has one.
    std::wstring custom;
  };
  const std::vector<Case> cases = {
      {L"Morrowind", {}, MorrowindIni, L""},
      {L"Oblivion", {}, OblivionIni, L""},
      {L"Skyrim", {}, SkyrimIni, SkyrimCustomIni},
      {L"Fallout3", {}, Fallout3Ini, L""},
      {L"FalloutNV", {}, FalloutNVIni, L""},
      // Oblivion's own folder keeps it there only when it says 0.
      {L"Oblivion", {{OblivionInstallIni, "[General]\r\nbUseMyGamesDirectory=0\r\n"}}, OblivionInstallIni, L""},
      {L"Oblivion", {{OblivionInstallIni, "[general]\nbusemygamesdirectory = 0 ; here\n"}}, OblivionInstallIni, L""},
      {L"Oblivion", {{OblivionInstallIni, "[General]\r\nbUseMyGamesDirectory=1\r\n"}}, OblivionIni, L""},
      {L"Oblivion", {{OblivionInstallIni, "[General]\r\nSLocalSavePath=Saves\\\r\n"}}, OblivionIni, L""},
      {L"Oblivion", {{OblivionInstallIni, "[Display]\r\nbUseMyGamesDirectory=0\r\n"}}, OblivionIni, L""},
      // Only Oblivion looks in its own folder.
      {L"Fallout3", {{Install + L"\\FALLOUT.INI", "[General]\r\nbUseMyGamesDirectory=0\r\n"}}, Fallout3Ini, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    MapReader reader(c.files);
    const Files files = FilesOf(RuleOf(c.game), Install, Documents, reader);
    EXPECT_EQ(files.Main, c.main);
    EXPECT_EQ(files.Custom, c.custom);
  }
}

// Read takes the paths from FilesOf and returns the switch, the base name and the file the switch
// belongs to. A missing key or file falls back to the game's default, off for Morrowind and on for
// the others. A key that is present but empty or holds a word reads as 0, so for Oblivion
// "bAllowScreenShot=" is off while leaving the line out is on.
TEST(GameIni, SettingsReadAsTheGamesReadThem) {
  struct Case {
    const char* what;
    const wchar_t* game;
    std::map<std::wstring, std::string> files;
    bool enabled;
    // Expected after quotes and outer blanks are removed. Blanks inside quotes stay, and an empty
    // name becomes ScreenShot.
    std::wstring baseName;
    // The file whose value decides. For Skyrim that is the custom file only if it has the switch
    // in [Display]; with the switch in neither file it is the main one.
    std::wstring enableFile;
  };
  const std::string oblivionShipped =
      "[General]\r\nSLocalSavePath=Saves\\\r\n\r\n[Display]\r\nbAllowScreenShot=1\r\niScreenShotIndex=3\r\n"
      "SScreenShotBaseName=ScreenShot\r\n\r\n[Audio]\r\nbSoundEnabled=1\r\n";
  // Byte counts matter in the cut-short UTF-16 case. The mark takes 2 bytes and the 32 units
  // through the letter A take 64, so the emoji's first half ends at byte 68. Cutting at 69 leaves
  // that half and one stray byte, and together they must read as a single U+FFFD. In the broken
  // UTF-8 case, C3 before "(" gives one U+FFFD and leaves the bracket intact, while ED A0 80, an
  // encoded surrogate, gives three, one for each byte. In Skyrim's custom file an empty base name
  // still overrides: the result is ScreenShot, not Main.
  const std::vector<Case> cases = {
      // Morrowind: off as shipped, and off without the key or the file.
      {"Morrowind as shipped", L"Morrowind",
       {{MorrowindIni,
         "[General]\r\nCreate Maps Enable=0\r\nScreen Shot Enable=0\r\nScreen Shot Base Name=ScreenShot\r\n"
         "Screen Shot Index=0\r\n\r\n[Moons]\r\nScreen Shot Enable=1\r\n"}},
       false, L"ScreenShot", MorrowindIni},
      {"Morrowind on", L"Morrowind",
       {{MorrowindIni, "[General]\r\nScreen Shot Enable=1\r\nScreen Shot Base Name=Vvardenfell\r\n"}},
       true, L"Vvardenfell", MorrowindIni},
      {"Morrowind without the key", L"Morrowind", {{MorrowindIni, "[General]\r\nShow FPS=1\r\n"}}, false,
       L"ScreenShot", MorrowindIni},
      {"Morrowind without its file", L"Morrowind", {}, false, L"ScreenShot", MorrowindIni},
      {"Morrowind's key in another section", L"Morrowind",
       {{MorrowindIni, "[Display]\r\nScreen Shot Enable=1\r\n"}}, false, L"ScreenShot", MorrowindIni},
      // Oblivion and the Fallouts: on unless set off.
      {"Oblivion as shipped", L"Oblivion", {{OblivionIni, oblivionShipped}}, true, L"ScreenShot", OblivionIni},
      {"Oblivion off", L"Oblivion",
       {{OblivionIni, "[Display]\r\nbAllowScreenShot=0\r\nSScreenShotBaseName=Shots\\Obl\r\n"}}, false,
       L"Shots\\Obl", OblivionIni},
      {"Oblivion without the key", L"Oblivion", {{OblivionIni, "[Display]\r\nfGamma=1.0\r\n"}}, true,
       L"ScreenShot", OblivionIni},
      {"Oblivion without its file", L"Oblivion", {}, true, L"ScreenShot", OblivionIni},
      {"Fallout 3 off", L"Fallout3",
       {{Fallout3Ini, "[Display]\r\nbAllowScreenShot=0\r\nSScreenShotBaseName=D:\\Shots\\F3\r\n"}}, false,
       L"D:\\Shots\\F3", Fallout3Ini},
      {"New Vegas reads its own folder, not Fallout 3's", L"FalloutNV",
       {{Fallout3Ini, "[Display]\r\nbAllowScreenShot=0\r\n"}}, true, L"ScreenShot", FalloutNVIni},
      {"New Vegas off", L"FalloutNV", {{FalloutNVIni, "[Display]\r\nbAllowScreenShot=0\r\n"}}, false,
       L"ScreenShot", FalloutNVIni},
      // The reading rules.
      {"names in any case with blanks around names and values", L"Oblivion",
       {{OblivionIni, "  [ display ]  \r\n  BALLOWSCREENSHOT \t=\t 0 \r\n sscreenshotbasename =  D:\\My Shots\\O  \r\n"}},
       false, L"D:\\My Shots\\O", OblivionIni},
      {"the first of two keys", L"Oblivion",
       {{OblivionIni, "[Display]\r\nbAllowScreenShot=0\r\nbAllowScreenShot=1\r\nSScreenShotBaseName=A\r\n"
                      "SScreenShotBaseName=B\r\n"}},
       false, L"A", OblivionIni},
      {"the first of two sections, never merged", L"Oblivion",
       {{OblivionIni, "[Display]\r\nbAllowScreenShot=0\r\n[Audio]\r\n[Display]\r\nbAllowScreenShot=1\r\n"
                      "SScreenShotBaseName=Later\r\n"}},
       false, L"ScreenShot", OblivionIni},
      {"an empty first section hides a later one", L"Oblivion",
       {{OblivionIni, "[Display]\r\n[Display]\r\nbAllowScreenShot=0\r\n"}}, true, L"ScreenShot", OblivionIni},
      {"a commented key is another key", L"Oblivion",
       {{OblivionIni, "[Display]\r\n;bAllowScreenShot=0\r\n; SScreenShotBaseName=Old\r\n"}}, true, L"ScreenShot",
       OblivionIni},
      {"a line without = is no key", L"Oblivion",
       {{OblivionIni, "[Display]\r\nbAllowScreenShot\r\nbAllowScreenShot=0\r\n"}}, false, L"ScreenShot", OblivionIni},
      {"keys before any section are in none", L"Oblivion",
       {{OblivionIni, "bAllowScreenShot=0\r\n[Display]\r\nfGamma=1\r\n"}}, true, L"ScreenShot", OblivionIni},
      {"a heading with text after it", L"Oblivion",
       {{OblivionIni, "[Display] ; video\r\nbAllowScreenShot=0\r\n"}}, false, L"ScreenShot", OblivionIni},
      {"a number and a comment", L"Oblivion", {{OblivionIni, "[Display]\r\nbAllowScreenShot=0 ; off\r\n"}}, false,
       L"ScreenShot", OblivionIni},
      {"an empty value reads 0", L"Oblivion", {{OblivionIni, "[Display]\r\nbAllowScreenShot=\r\n"}}, false,
       L"ScreenShot", OblivionIni},
      {"words read 0", L"Oblivion", {{OblivionIni, "[Display]\r\nbAllowScreenShot=true\r\n"}}, false, L"ScreenShot",
       OblivionIni},
      {"quotes around values", L"Oblivion",
       {{OblivionIni, "[Display]\r\nbAllowScreenShot=\"0\"\r\nSScreenShotBaseName=' D:\\Q\\x '\r\n"}}, false,
       L" D:\\Q\\x ", OblivionIni},
      {"an empty base name is the default", L"Oblivion",
       {{OblivionIni, "[Display]\r\nSScreenShotBaseName=  \r\n"}}, true, L"ScreenShot", OblivionIni},
      {"LF lines", L"Oblivion", {{OblivionIni, "[Display]\nbAllowScreenShot=0\nSScreenShotBaseName=Lf\n"}}, false,
       L"Lf", OblivionIni},
      {"lone CR lines", L"Oblivion", {{OblivionIni, "[Display]\rbAllowScreenShot=0\rSScreenShotBaseName=Cr\r"}}, false,
       L"Cr", OblivionIni},
      {"no line end at the end", L"Oblivion", {{OblivionIni, "[Display]\r\nSScreenShotBaseName=End"}}, true, L"End",
       OblivionIni},
      {"UTF-8 with its mark", L"Oblivion",
       {{OblivionIni, "\xEF\xBB\xBF[Display]\r\nbAllowScreenShot=0\r\nSScreenShotBaseName=D:\\\xC3\x84rger\\x\r\n"}},
       false, L"D:\\\u00C4rger\\x", OblivionIni},
      {"UTF-8 beyond U+FFFF, and bytes that are no UTF-8", L"Oblivion",
       {{OblivionIni, "\xEF\xBB\xBF[Display]\r\nSScreenShotBaseName=\xF0\x9F\x98\x80\xC3(\xED\xA0\x80\r\n"}}, true,
       L"\U0001F600\uFFFD(\uFFFD\uFFFD\uFFFD", OblivionIni},
      {"ANSI bytes", L"Oblivion",
       {{OblivionIni, "[Display]\r\nSScreenShotBaseName=D:\\\xC4rger\\x\r\n"}}, true, L"D:\\\u00C4rger\\x",
       OblivionIni},
      {"UTF-16 little-endian, as text", L"Oblivion",
       {{OblivionIni, Utf16(L"[Display]\r\nbAllowScreenShot=0\r\nSScreenShotBaseName=D:\\\u00C4\U0001F600\r\n", true)}},
       false, L"D:\\\u00C4\U0001F600", OblivionIni},
      {"UTF-16 big-endian, as text", L"Oblivion",
       {{OblivionIni, Utf16(L"[Display]\r\nbAllowScreenShot=0\r\n", false)}}, false, L"ScreenShot", OblivionIni},
      {"UTF-16 cut short in a character", L"Oblivion",
       {{OblivionIni, Utf16(L"[Display]\r\nSScreenShotBaseName=A\U0001F600", true).substr(0, 69)}}, true,
       L"A\uFFFD", OblivionIni},
      // Skyrim's custom file, key by key.
      {"Skyrim's custom file turns it on", L"Skyrim",
       {{SkyrimIni, "[Display]\r\nbAllowScreenshot=0\r\nSScreenShotBaseName=Main\r\n"},
        {SkyrimCustomIni, "[Display]\r\nbAllowScreenShot=1\r\n"}},
       true, L"Main", SkyrimCustomIni},
      {"Skyrim's custom file turns it off", L"Skyrim",
       {{SkyrimIni, "[Display]\r\nbAllowScreenshot=1\r\n"}, {SkyrimCustomIni, "[Display]\r\nbAllowScreenShot=0\r\n"}},
       false, L"ScreenShot", SkyrimCustomIni},
      {"Skyrim's custom file names only the base", L"Skyrim",
       {{SkyrimIni, "[Display]\r\nbAllowScreenshot=0\r\nSScreenShotBaseName=Main\r\n"},
        {SkyrimCustomIni, "[Display]\r\nSScreenShotBaseName=D:\\Custom\\s\r\n"}},
       false, L"D:\\Custom\\s", SkyrimIni},
      {"Skyrim's custom file sets the base empty", L"Skyrim",
       {{SkyrimIni, "[Display]\r\nSScreenShotBaseName=Main\r\n"}, {SkyrimCustomIni, "[Display]\r\nSScreenShotBaseName=\r\n"}},
       true, L"ScreenShot", SkyrimIni},
      {"Skyrim's custom file sets neither", L"Skyrim",
       {{SkyrimIni, "[Display]\r\nbAllowScreenshot=0\r\n"}, {SkyrimCustomIni, "[General]\r\nbAllowScreenShot=1\r\n"}},
       false, L"ScreenShot", SkyrimIni},
      {"Skyrim's custom file alone", L"Skyrim", {{SkyrimCustomIni, "[Display]\r\nbAllowScreenShot=0\r\n"}}, false,
       L"ScreenShot", SkyrimCustomIni},
      // Oblivion kept in its own folder reads that file only.
      {"Oblivion's own folder", L"Oblivion",
       {{OblivionInstallIni, "[General]\r\nbUseMyGamesDirectory=0\r\n[Display]\r\nbAllowScreenShot=0\r\n"},
        {OblivionIni, "[Display]\r\nbAllowScreenShot=1\r\n"}},
       false, L"ScreenShot", OblivionInstallIni},
      {"Oblivion's own folder left for My Games", L"Oblivion",
       {{OblivionInstallIni, "[General]\r\nbUseMyGamesDirectory=1\r\n[Display]\r\nbAllowScreenShot=1\r\n"},
        {OblivionIni, "[Display]\r\nbAllowScreenShot=0\r\n"}},
       false, L"ScreenShot", OblivionIni},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapReader reader(c.files);
    const Rule& rule = RuleOf(c.game);
    // Both calls need the same reader, as FilesOf may read a file to pick the path that Read then
    // opens.
    const Settings settings = Read(rule, FilesOf(rule, Install, Documents, reader), reader);
    EXPECT_EQ(settings.Enabled, c.enabled);
    EXPECT_EQ(settings.BaseName, c.baseName);
    EXPECT_EQ(settings.EnableFile, c.enableFile);
  }
}

// Parsing skips leading blanks, takes one sign and stops at the first character that is no digit,
// so "12abc" is 12 and "- 5" is 0. The prefixes 0x, 0o and 0b count only in lower case: "0X10"
// stops at the X and gives 0. A leading zero does not mean octal, so "08" is 8. Overflow wraps to
// a signed 32-bit value: 4294967295 becomes -1 and 4294967297 becomes 1.
TEST(GameIni, ProfileIntReadsAsWindowsDoes) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"1", 1},          {"0", 0},         {"1 ; on", 1},    {"", 0},        {"abc", 0},       {"  \t7", 7},
      {"+3", 3},         {"-5", -5},       {"12abc", 12},    {"08", 8},      {"0x10", 16},     {"0X10", 0},
      {"0b101", 5},      {"0o17", 15},     {"0x", 0},        {"-0x10", -16}, {"--5", 0},       {"- 5", 0},
      {"4294967295", -1}, {"4294967296", 0}, {"4294967297", 1}, {"99999999999999999999999", -159383553},
  };
  for (const auto& [value, number] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ProfileInt(value), number);
  }
}

// The last separator splits folder from leaf; forward slashes become backslashes, and doubled or
// trailing ones go, except in a drive root such as D:\. Relative names start at the install
// folder, and "..", "." stay unresolved. A leading single backslash starts at the root of the
// install drive or share, so "\Shots\x" with the game on \\nas\games gives \\nas\games\Shots. A
// drive without a backslash means the install folder if it is the install's own drive, in either
// case, and otherwise that drive's root.
TEST(GameIni, PlaceOfABaseNameIsItsFolderAndLeaf) {
  struct Case {
    std::wstring baseName;
    std::wstring install;
    std::wstring folder;
    // Empty when the base name ends in a separator.
    std::wstring leaf;
    // True once the base name carries a drive or a separator, even if the folder turns out to be
    // the install folder: "c:Shot" gives true, plain "ScreenShot" gives false.
    bool ownFolder;
  };
  const std::wstring install = L"C:\\Games\\Oblivion";
  const std::vector<Case> cases = {
      {L"ScreenShot", install, install, L"ScreenShot", false},
      {L"Vvardenfell", install, install, L"Vvardenfell", false},
      {L"D:\\Shots\\Oblivion", install, L"D:\\Shots", L"Oblivion", true},
      {L"D:/Shots/Oblivion", install, L"D:\\Shots", L"Oblivion", true},
      {L"D:\\Shot", install, L"D:\\", L"Shot", true},
      {L"D:/Shot", install, L"D:\\", L"Shot", true},
      {L"D:\\Shots\\", install, L"D:\\Shots", L"", true},
      {L"D:\\Shots\\\\x", install, L"D:\\Shots", L"x", true},
      {L"Shots\\Obl", install, install + L"\\Shots", L"Obl", true},
      {L"Shots/Sub\\Obl", install, install + L"\\Shots\\Sub", L"Obl", true},
      {L"..\\Shots\\Obl", install, install + L"\\..\\Shots", L"Obl", true},
      {L".\\Obl", install, install + L"\\.", L"Obl", true},
      {L"\\\\nas\\share\\x", install, L"\\\\nas\\share", L"x", true},
      {L"//nas/share/shots/x", install, L"\\\\nas\\share\\shots", L"x", true},
      {L"\\Shots\\x", install, L"C:\\Shots", L"x", true},
      {L"\\x", install, L"C:\\", L"x", true},
      {L"\\Shots\\x", L"\\\\nas\\games\\Oblivion", L"\\\\nas\\games\\Shots", L"x", true},
      {L"C:Shots\\x", install, install + L"\\Shots", L"x", true},
      {L"D:Shot", install, L"D:\\", L"Shot", true},
      {L"c:Shot", install, install, L"Shot", true},
      {L"Shots\\Obl", L"D:\\", L"D:\\Shots", L"Obl", true},
      {L"Z:\\home\\ann\\Bilder \u00C4\\Obl", install, L"Z:\\home\\ann\\Bilder \u00C4", L"Obl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseName + L" in " + c.install);
    const ShotPlace place = PlaceOf(c.baseName, c.install);
    EXPECT_EQ(place.Folder, c.folder);
    EXPECT_EQ(place.Leaf, c.leaf);
    EXPECT_EQ(place.OwnFolder, c.ownFolder);
  }
}

// An existing value is replaced whole, from its first to its last non-blank character, so "= 0 ; x
// " becomes "= 1  " and the text after the number goes too. A missing key is added after the last
// non-blank line of the first matching section, and a missing section is appended at the end of
// the file. New lines use the file's own line ending, or CRLF if it has none to copy. An added key
// takes the rule's spelling, an existing one keeps the file's.
TEST(GameIni, TurningOnChangesTheValueOrAddsTheKeyAndNothingElse) {
  struct Case {
    const char* what;
    const wchar_t* game;
    std::string before;
    // Compared byte for byte, so marks, ANSI bytes, blank lines and a last line without an ending
    // must survive as they were.
    std::string after;
  };
  const std::vector<Case> cases = {
      {"Morrowind's value", L"Morrowind",
       "[General]\r\nCreate Maps Enable=0\r\nScreen Shot Enable=0\r\nScreen Shot Base Name=ScreenShot\r\n",
       "[General]\r\nCreate Maps Enable=0\r\nScreen Shot Enable=1\r\nScreen Shot Base Name=ScreenShot\r\n"},
      {"the whole value between its blanks", L"Oblivion", "[Display]\r\n  bAllowScreenShot = 0 ; x  \r\nfGamma=1\r\n",
       "[Display]\r\n  bAllowScreenShot = 1  \r\nfGamma=1\r\n"},
      {"a quoted value", L"Oblivion", "[Display]\r\nbAllowScreenShot=\"0\"\r\n", "[Display]\r\nbAllowScreenShot=1\r\n"},
      {"an empty value", L"Oblivion", "[Display]\r\nbAllowScreenShot=\r\n", "[Display]\r\nbAllowScreenShot=1\r\n"},
      {"the key as spelt in the file", L"Skyrim", "[Display]\r\nbAllowScreenshot=0\r\n",
       "[Display]\r\nbAllowScreenshot=1\r\n"},
      {"the real key, not a commented one", L"Oblivion", "[Display]\r\n;bAllowScreenShot=0\r\nbAllowScreenShot=0\r\n",
       "[Display]\r\n;bAllowScreenShot=0\r\nbAllowScreenShot=1\r\n"},
      {"a key added before the blank lines ending its section", L"Oblivion",
       "[General]\r\nsLanguage=ENGLISH\r\n\r\n[Display]\r\nfGamma=1.0\r\n\r\n \t\r\n[Audio]\r\nx=1\r\n",
       "[General]\r\nsLanguage=ENGLISH\r\n\r\n[Display]\r\nfGamma=1.0\r\nbAllowScreenShot=1\r\n\r\n \t\r\n[Audio]\r\nx=1\r\n"},
      {"a key added under a bare heading", L"Oblivion", "[Display]\r\n\r\n[Audio]\r\n",
       "[Display]\r\nbAllowScreenShot=1\r\n\r\n[Audio]\r\n"},
      {"a key added to the first of two sections", L"Oblivion",
       "[Display]\r\nfGamma=1\r\n[Display]\r\nbAllowScreenShot=0\r\n",
       "[Display]\r\nfGamma=1\r\nbAllowScreenShot=1\r\n[Display]\r\nbAllowScreenShot=0\r\n"},
      {"a key added at the end without a line end", L"Oblivion", "[Display]\r\nfGamma=1.0",
       "[Display]\r\nfGamma=1.0\r\nbAllowScreenShot=1"},
      {"a section appended", L"Morrowind", "[Moons]\r\nx=1\r\n\r\n",
       "[Moons]\r\nx=1\r\n\r\n[General]\r\nScreen Shot Enable=1\r\n"},
      {"a section appended after a last line without its end", L"Oblivion", "[General]\r\nx=1",
       "[General]\r\nx=1\r\n[Display]\r\nbAllowScreenShot=1\r\n"},
      {"a section appended to an empty file", L"Oblivion", "", "[Display]\r\nbAllowScreenShot=1\r\n"},
      {"LF lines", L"Oblivion", "[Display]\nfGamma=1.0\n", "[Display]\nfGamma=1.0\nbAllowScreenShot=1\n"},
      {"LF lines, section appended", L"Oblivion", "[General]\nx=1", "[General]\nx=1\n[Display]\nbAllowScreenShot=1\n"},
      {"lone CR lines", L"Oblivion", "[Display]\rfGamma=1\r", "[Display]\rfGamma=1\rbAllowScreenShot=1\r"},
      {"a single line takes CRLF", L"Oblivion", "; settings", "; settings\r\n[Display]\r\nbAllowScreenShot=1\r\n"},
      {"the UTF-8 mark kept", L"Oblivion", "\xEF\xBB\xBF[Display]\r\nbAllowScreenShot=0\r\n",
       "\xEF\xBB\xBF[Display]\r\nbAllowScreenShot=1\r\n"},
      {"a file of the UTF-8 mark alone", L"Oblivion", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Display]\r\nbAllowScreenShot=1\r\n"},
      {"ANSI bytes kept", L"Oblivion", "[Display]\r\nSScreenShotBaseName=D:\\\xC4\r\nbAllowScreenShot=0\r\n",
       "[Display]\r\nSScreenShotBaseName=D:\\\xC4\r\nbAllowScreenShot=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rule& rule = RuleOf(c.game);
    const auto edit = TurnOnEdit(c.before, rule);
    // Must hold before the edit is dereferenced below; an empty optional there would be undefined
    // behaviour.
    ASSERT_TRUE(edit.has_value());
    const std::string after = Applied(c.before, *edit);
    EXPECT_EQ(after, c.after);
    // Checks the checker on a correct result; the last test shows it rejecting wrong ones.
    EXPECT_TRUE(OnlyEdited(c.before, after, *edit));
    EXPECT_EQ(EnabledIn(after, rule), true);
    // And the game, reading the file, finds it on.
    const std::wstring path = rule.Where == Place::InstallFolder ? MorrowindIni : MyGames + rule.MyGamesFolder + L"\\" + rule.FileName;
    // The reader knows this one path only. For Oblivion the install folder therefore has no file,
    // and FilesOf settles on My Games. Morrowind is the only install-folder game in the table,
    // which is why its path can be a constant; another such game would need its own.
    MapReader reader({{path, after}});
    EXPECT_TRUE(Read(rule, FilesOf(rule, Install, Documents, reader), reader).Enabled);
  }
}

// Reading and editing differ here: EnabledIn decodes both byte orders and finds the 0, while
// TurnOnEdit returns no edit even though the key is present. A caller has to handle that empty
// result.
TEST(GameIni, UTF16FilesAreNotEdited) {
  const Rule& rule = RuleOf(L"Oblivion");
  for (const bool little : {true, false}) {
    const std::string bytes = Utf16(L"[Display]\r\nbAllowScreenShot=0\r\n", little);
    EXPECT_FALSE(TurnOnEdit(bytes, rule).has_value());
    EXPECT_EQ(EnabledIn(bytes, rule), false);
  }
}

// OnlyEdited has to accept exactly the result of the edit and nothing near it, so every byte is
// altered in turn and the length is changed both ways.
TEST(GameIni, OnlyEditedFindsAnyOtherChange) {
  const std::string before = "[Display]\r\nbAllowScreenShot=0\r\nfGamma=1\r\n";
  // Dereferenced at once because the key is in the text, so an edit exists. It replaces the single
  // 0 at offset 28, after the 11 bytes of the heading line and the 17 of "bAllowScreenShot=".
  const Edit edit = *TurnOnEdit(before, RuleOf(L"Oblivion"));
  const std::string after = Applied(before, edit);
  ASSERT_TRUE(OnlyEdited(before, after, edit));
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::string changed = after;
    // The replacement must differ from the byte it replaces, or the altered text would equal the
    // correct one and be accepted.
    changed[i] = changed[i] == 'x' ? 'y' : 'x';
    // This covers offset 28 as well, so a wrong new value is caught just like damage to the bytes
    // around it. The offset is printed on failure.
    EXPECT_FALSE(OnlyEdited(before, changed, edit)) << i;
  }
  // The loop keeps the length unchanged, so extra bytes at the end and a lost last byte need
  // checks of their own.
  EXPECT_FALSE(OnlyEdited(before, after + "\r\n", edit));
  EXPECT_FALSE(OnlyEdited(before, after.substr(0, after.size() - 1), edit));
  // An edit beyond the bytes fits none, and applying it keeps what is there.
  const Edit beyond{before.size() + 1, 3, "1"};
  // Even the exact output of Applied is refused, so the edit's range is checked against the
  // original bytes and not only the outcome.
  EXPECT_FALSE(OnlyEdited(before, Applied(before, beyond), beyond));
  // The new text lands at the end. A plain std::string::replace would throw for a start past the
  // end.
  EXPECT_EQ(Applied(before, beyond), before + "1");
}

}  // namespace
