/*
 * Checks how stored setting texts become output choices and how choices become text again. A text
 * that matches no format or naming reads as none, and an unusable save folder reads as an empty
 * string; Load turns both into the defaults. The format is read in two ways, as one Format and as
 * a KindSet, and the two must accept the same texts. TargetFolder expects its save folder in the
 * form that ParseSaveFolder returns.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shared/OutputSettings.h"

namespace {

using namespace OutputSettings;
using imaging::KindSet;
using imaging::PictureKind;

// Every text goes through both parsers, so a case also proves that a format's name is not taken
// for a naming, nor the other way round.
TEST(OutputSettings, StoredTextsReadAsTheirChoiceAndAnythingElseAsNone) {
  struct Case {
    std::wstring text;
    std::optional<Format> format;
    std::optional<Naming> naming;
  };
  // Case and outer spaces do not matter, and a text ends at its first zero character: the 8
  // characters PNG, zero, JPEG read as PNG. The order within a pair does matter, so JPEG+WEBP is a
  // choice and WEBP+JPEG is none.
  const std::vector<Case> cases = {
      {L"JPEG", Format::Jpeg, std::nullopt},
      {L"PNG", Format::Png, std::nullopt},
      {L"JPEG+PNG", Format::JpegPng, std::nullopt},
      {L" png ", Format::Png, std::nullopt},
      {std::wstring(L"PNG\0JPEG", 8), Format::Png, std::nullopt},
      {L"Jpeg+Png", Format::JpegPng, std::nullopt},
      {L"WEBP", Format::Webp, std::nullopt},
      {L"JPEG+WEBP", Format::JpegWebp, std::nullopt},
      {L" jpeg+webp ", Format::JpegWebp, std::nullopt},
      {L"WebP", Format::Webp, std::nullopt},
      {L"WEBP+JPEG", std::nullopt, std::nullopt},
      {L"PNG+WEBP", std::nullopt, std::nullopt},
      {L"JPEG+PNG+WEBP", std::nullopt, std::nullopt},
      {L"JPG", std::nullopt, std::nullopt},
      {L"PNG+JPEG", std::nullopt, std::nullopt},
      {L"JPEG PNG", std::nullopt, std::nullopt},
      {L"", std::nullopt, std::nullopt},
      {L"Classic", std::nullopt, Naming::Classic},
      {L"sortable", std::nullopt, Naming::Sortable},
      {L"  SORTABLE", std::nullopt, Naming::Sortable},
      {L"Sorted", std::nullopt, std::nullopt},
      {L"1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFormat(c.text), c.format);
    EXPECT_EQ(ParseNaming(c.text), c.naming);
  }
  for (const Format f : FormatChoices) EXPECT_EQ(ParseFormat(FormatText(f)), f);
  for (const Naming n : {Naming::Classic, Naming::Sortable}) EXPECT_EQ(ParseNaming(NamingText(n)), n);
  // The round trips above would still pass if a text changed in the writer and the parser
  // together, but settings already stored would stop reading. These literals pin the stored
  // spelling.
  EXPECT_EQ(FormatText(Format::JpegPng), L"JPEG+PNG");
  EXPECT_EQ(FormatText(Format::Webp), L"WEBP");
  EXPECT_EQ(FormatText(Format::JpegWebp), L"JPEG+WEBP");
  EXPECT_EQ(NamingText(Naming::Sortable), L"Sortable");
}

TEST(OutputSettings, TheSaveFolderIsAnAbsolutePathOrTheDefault) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"D:\\Shots", L"D:\\Shots"},
      {L"D:\\Shots\\", L"D:\\Shots"},
      {L"D:\\Shots\\\\", L"D:\\Shots"},
      {L"  \"D:\\My Shots\"  ", L"D:\\My Shots"},
      {L"D:/Shots/Mine", L"D:\\Shots\\Mine"},
      {L"D:\\", L"D:\\"},
      {L"Z:\\home\\ann\\Pictures\\Bilder Ä", L"Z:\\home\\ann\\Pictures\\Bilder Ä"},
      {L"\\\\nas\\share\\shots\\", L"\\\\nas\\share\\shots"},
      {L"", L""},
      {L"   ", L""},
      {L"Shots", L""},           // relative: it would depend on the program's folder
      {L"..\\Shots", L""},
      {L"D:Shots", L""},
      {L"\\Shots", L""},
      {L"\\\\", L""},
      {L"\\\\\\x\\y", L""},
      {L"D:\\Sh*ts", L""},
      {L"D:\\a|b", L""},
      {L"D:\\a:b", L""},
      {L"D:\\a\"b", L""},
      // A server alone is no folder; "\\.\" and "\\?\" lead to devices and raw paths.
      {L"\\\\server", L""},
      {L"\\\\server\\", L""},
      {L"\\\\server\\\\share", L""},
      {L"\\\\.\\", L""},
      {L"\\\\.\\C:\\Shots", L""},
      {L"\\\\.\\pipe\\shots", L""},
      {L"\\\\?\\C:\\Shots", L""},
      {L"\\\\?\\UNC\\nas\\share", L""},
      {L"//./COM1", L""},
      {L"\\\\nas\\s", L"\\\\nas\\s"},
      // Windows drops the spaces and dots that end a name: cut once, with the
      // backslashes they leave.
      {L"D:\\Shots.", L"D:\\Shots"},
      {L"D:\\Shots \\", L"D:\\Shots"},
      {L"D:\\Shots. . \\ .\\", L"D:\\Shots"},
      {L"D:\\ .", L"D:\\"},
      {L"D:\\..", L"D:\\.."},
      {L"D:\\Shots\\.\\", L"D:\\Shots\\."},
      {L"\\\\nas\\share. \\", L"\\\\nas\\share"},
      {L"\\\\nas\\. ", L""},
  };
  for (const auto& [stored, folder] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(ParseSaveFolder(stored), folder);
    // What is kept reads back as itself: the window shows and stores it so.
    EXPECT_EQ(ParseSaveFolder(ParseSaveFolder(stored)), ParseSaveFolder(stored));
  }
}

// Without a save folder the path runs through My Games and ends in Screen Shots; with one, only
// the game's name is added.
TEST(OutputSettings, TargetFolderIsTheDefaultOrTheGameUnderTheChosenFolder) {
  EXPECT_EQ(TargetFolder(L"C:\\Users\\ann\\Documents", L"", L"Oblivion"),
            L"C:\\Users\\ann\\Documents\\My Games\\Oblivion\\Screen Shots");
  // A closing backslash on the documents folder must not be doubled.
  EXPECT_EQ(TargetFolder(L"C:\\Users\\ann\\Documents\\", L"", L"Morrowind"),
            L"C:\\Users\\ann\\Documents\\My Games\\Morrowind\\Screen Shots");
  EXPECT_EQ(TargetFolder(L"C:\\Users\\ann\\Documents", L"D:\\Shots", L"Skyrim"), L"D:\\Shots\\Skyrim");
  // A drive's root keeps its backslash when parsed, so joining must not add a second one here.
  EXPECT_EQ(TargetFolder(L"C:\\Users\\ann\\Documents", L"D:\\", L"Skyrim"), L"D:\\Skyrim");
}

// Stands in for the settings store. It has no base class, so Load accepts it for its GetSetting
// alone. The setting's name arrives as the section while the key is the same for all, hence the
// map is keyed by section. The checks inside GetSetting cover every lookup that Load makes.
struct MapStore {
  std::map<std::wstring, std::wstring> values;
  std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultText) {
    EXPECT_EQ(application, L"SHOTWARD");
    EXPECT_EQ(key, L"Value");
    const auto it = values.find(section);
    // A missing setting hands back the caller's own default text, so an empty map acts like a
    // first start.
    return it == values.end() ? defaultText : it->second;
  }
};

TEST(OutputSettings, LoadReadsEachKeyAndUnreadableValuesMeanTheDefaults) {
  MapStore none;
  const Output defaults = Load(none);
  EXPECT_EQ(defaults.Kind, Format::Jpeg);
  EXPECT_EQ(defaults.SaveFolder, L"");
  EXPECT_EQ(defaults.Names, Naming::Classic);

  MapStore chosen{{{L"Format", L"JPEG+PNG"}, {L"SaveFolder", L"E:\\Shots"}, {L"Naming", L"Sortable"}}};
  const Output output = Load(chosen);
  EXPECT_EQ(output.Kind, Format::JpegPng);
  EXPECT_EQ(output.SaveFolder, L"E:\\Shots");
  EXPECT_EQ(output.Names, Naming::Sortable);

  // All three values are present but refused: GIF is no format, Shots is a relative path and
  // Newest is no naming. Each has to fall back on its own, just as if it were missing.
  MapStore unreadable{{{L"Format", L"GIF"}, {L"SaveFolder", L"Shots"}, {L"Naming", L"Newest"}}};
  const Output fallen = Load(unreadable);
  EXPECT_EQ(fallen.Kind, Format::Jpeg);
  EXPECT_EQ(fallen.SaveFolder, L"");
  EXPECT_EQ(fallen.Names, Naming::Classic);
  // Formats has to agree with Kind, both for a choice that was read and for one that fell back.
  EXPECT_EQ(output.Formats, (KindSet{PictureKind::Jpeg, PictureKind::Png}));
  EXPECT_EQ(fallen.Formats, KindSet{PictureKind::Jpeg});
  EXPECT_EQ(KindsOf(Format::JpegPng), (KindSet{PictureKind::Jpeg, PictureKind::Png}));
  EXPECT_EQ(KindsOf(Format::Jpeg), KindSet{PictureKind::Jpeg});
  EXPECT_EQ(KindsOf(Format::Png), KindSet{PictureKind::Png});
  EXPECT_EQ(KindsOf(Format::Webp), KindSet{PictureKind::Webp});
  EXPECT_EQ(KindsOf(Format::JpegWebp), (KindSet{PictureKind::Jpeg, PictureKind::Webp}));

  MapStore webp{{{L"Format", L"JPEG+WEBP"}}};
  EXPECT_EQ(Load(webp).Kind, Format::JpegWebp);
  EXPECT_EQ(Load(webp).Formats, (KindSet{PictureKind::Jpeg, PictureKind::Webp}));
  // Two lossless copies were never offered: the default, as for any text
  // the window does not store.
  MapStore lossless{{{L"Format", L"PNG+WEBP"}}};
  // The whole text is refused: PNG is not kept as the half that could be read, so the result is
  // JPEG.
  EXPECT_EQ(Load(lossless).Kind, Format::Jpeg);
  EXPECT_EQ(Load(lossless).Formats, KindSet{PictureKind::Jpeg});
}

// The manager reads the stored text as a set of kinds; the window's three
// texts keep their meaning, and any other reads as none (the default).
TEST(OutputSettings, StoredFormatsReadAsASetOfKinds) {
  struct Case {
    std::wstring text;
    std::optional<KindSet> formats;
  };
  const KindSet both{PictureKind::Jpeg, PictureKind::Png};
  const KindSet jpegWebp{PictureKind::Jpeg, PictureKind::Webp};
  // The same rules as for ParseFormat, seen as sets. Spaces are dropped around the text but not
  // around the plus, so " jpeg+png " reads and "JPEG + PNG" does not. The 12 characters of the
  // zero case are JPEG+PNG, a zero and GIF, and reading stops at the zero. Empty parts, repeated
  // kinds and unknown kinds refuse the whole text.
  const std::vector<Case> cases = {
      {L"JPEG", KindSet{PictureKind::Jpeg}},
      {L"PNG", KindSet{PictureKind::Png}},
      {L"JPEG+PNG", both},
      {L" jpeg+png ", both},
      {std::wstring(L"JPEG+PNG\0GIF", 12), both},
      {L"PNG+JPEG", std::nullopt},  // never written: not read as a set the window did not store
      {L"JPEG+JPEG", std::nullopt},
      {L"JPEG+", std::nullopt},
      {L"+PNG", std::nullopt},
      {L"JPEG + PNG", std::nullopt},
      {L"JPEG+GIF", std::nullopt},
      {L"", std::nullopt},
      {L"+", std::nullopt},
      {L"WEBP", KindSet{PictureKind::Webp}},
      {L"JPEG+WEBP", jpegWebp},
      {L"jpeg+webp", jpegWebp},
      {L"WEBP+JPEG", std::nullopt},
      {L"PNG+WEBP", std::nullopt},
      {L"JPEG+PNG+WEBP", std::nullopt},
      {L"WEBP+WEBP", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFormats(c.text), c.formats);
  }
  // These five sets are the ones a stored text can give, and each must survive being written and
  // read again.
  for (const KindSet set : {KindSet{PictureKind::Jpeg}, KindSet{PictureKind::Png}, both, KindSet{PictureKind::Webp},
                            jpegWebp}) {
    EXPECT_EQ(ParseFormats(FormatsText(set)), set);
  }
  // A set has no order of its own to write, so the text must put JPEG first: PNG+JPEG would read
  // back as none.
  EXPECT_EQ(FormatsText(both), L"JPEG+PNG");
  EXPECT_EQ(FormatsText(jpegWebp), L"JPEG+WEBP");
}

}  // namespace
