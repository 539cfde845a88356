// The texts: every language's string table against the English one, the
// insertion points, the numbers' forms and the choice of the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/SettingsLayout.h"
#include "config/Texts.h"
#include "config/TextTables.h"
#include "shared/Utilities.h"
#include "tests/config/RealTexts.h"

namespace {

using Texts::Language;

std::string Narrow(const std::wstring& text) { return Utf8Text(text); }

std::string Tag(Language language) { return Narrow(Texts::FactsOf(language).Tag); }

// Turns an id back into its name for the failure messages by searching the name-to-id table from
// the start. An id the table doesn't hold comes out as its number, so the message still points at
// something.
std::string NameOf(int id) {
  for (const auto& [name, number] : RealTexts::Ids()) {
    if (number == id) return name;
  }
  return std::to_string(id);
}

// The texts whose mnemonics share one window or menu: each letter once.
std::vector<std::pair<std::string, std::vector<int>>> MnemonicGroups() {
  // Built from the layout table, so a control added there with a text joins the check by itself. A
  // TextId of 0 means the control has no text in the tables. The Start/Stop button is left out, so
  // a key in its text is not compared with the others.
  std::vector<int> settings;
  for (const ControlSpec& item : SettingsControls) {
    if (item.TextId && item.Id != ControlId::CmdStartStop) settings.push_back(item.TextId);
  }
  // A letter may be used again in another group; only texts listed under the same name compete for
  // it.
  return {{"the settings window", settings},
          {"the Screenshots window", {IDS_SHOTS_GAME_LABEL}},
          {"the pictures' menu", {IDS_MENU_OPEN, IDS_MENU_COPY, IDS_MENU_SHOW_IN_FOLDER, IDS_MENU_DELETE, IDS_MENU_RELOAD}},
          {"the name dialog", {IDS_DIALOG_OK, IDS_DIALOG_CANCEL}}};
}

// Most checks here are EXPECT or ADD_FAILURE, so one run reports the faults of many texts and
// languages together. The ASSERTs stand where going on would throw or read an empty optional; they
// end the whole test, and the languages not yet reached go unchecked.
TEST(StringTables, EveryLanguageHasEveryTextWithEnglishsInsertionPointsAndKeys) {
  const auto& ids = RealTexts::Ids();
  // Without this floor an empty or badly read id list would let the loops below pass with nothing
  // compared.
  ASSERT_GT(ids.size(), 140u);
  const auto& tables = RealTexts::Tables();
  ASSERT_EQ(tables.count(Language::English), 1u) << "config/lang/en.rc";
  const auto& english = tables.at(Language::English).Read.Texts;
  for (const Texts::LanguageFacts& facts : Texts::Languages) {
    const std::string tag = Narrow(facts.Tag);
    const auto found = tables.find(facts.Lang);
    // A language may be listed before its table exists. That is printed and not counted as a
    // failure, because a Book falls back to English text by text.
    if (found == tables.end()) {
      std::cout << tag << ": no table yet, the window shows English\n";
      continue;
    }
    const Texts::StringTable& table = found->second.Read;
    for (const std::string& fault : table.Faults) ADD_FAILURE() << tag << ".rc " << fault;
    ASSERT_TRUE(table.LanguageIds.has_value()) << tag << ".rc names no LANGUAGE";
    EXPECT_EQ(table.LanguageIds->first, facts.Primary) << tag << ".rc: its LANGUAGE";
    // Another sublanguage of the same language is found too; Chinese only
    // as Simplified.
    if (facts.Lang == Language::ChineseSimplified) {
      EXPECT_EQ(table.LanguageIds->second, facts.Sub) << tag;
    }
    int missing = 0;
    for (const auto& [name, id] : ids) {
      const auto text = table.Texts.find(id);
      // An empty text counts as missing, just as an absent one does: a text port also answers an
      // empty string for a text it doesn't have.
      if (text == table.Texts.end() || text->second.empty()) {
        ++missing;
        ADD_FAILURE() << tag << ": no text for " << name;
        continue;
      }
      // Fatal because english.at(id) on the next line throws for an id that English lacks.
      ASSERT_EQ(english.count(id), 1u) << name;
      const std::wstring& own = english.at(id);
      EXPECT_EQ(Texts::InsertionPoints(text->second), Texts::InsertionPoints(own))
          << tag << ": " << name << " \"" << Narrow(text->second) << "\" against \"" << Narrow(own) << "\"";
      const auto keys = Texts::Mnemonics(text->second);
      EXPECT_LE(keys.size(), 1u) << tag << ": " << name << " has more than one &";
      // Only the number of keys has to agree with English, not the letter, which each language
      // picks for itself. Where English has no key, the translation must have none either.
      EXPECT_EQ(keys.size(), Texts::Mnemonics(own).size()) << tag << ": " << name << ", a key as in English";
    }
    for (const auto& [group, members] : MnemonicGroups()) {
      // Maps each key to the name of the text that took it first. It starts empty for each group
      // in each language, so neither another window nor another language can cause a clash.
      std::map<wchar_t, std::string> taken;
      for (const int id : members) {
        const auto text = table.Texts.find(id);
        if (text == table.Texts.end()) continue;
        for (const wchar_t key : Texts::Mnemonics(text->second)) {
          // When the key is already there, emplace changes nothing and returns the existing entry.
          // That is why at->second names the earlier text in the message. Mnemonics gives
          // capitals, so "&g" and "&G" clash.
          const auto [at, added] = taken.emplace(key, NameOf(id));
          EXPECT_TRUE(added) << tag << ": " << NameOf(id) << " and " << at->second << " share a key in " << group;
        }
      }
    }
    // Each language by its own name, alike in every table.
    for (const Texts::LanguageFacts& named : Texts::Languages) {
      // A name this table lacks is passed over here, and the failure is left to the loop over the
      // ids above.
      const auto text = table.Texts.find(named.NameId);
      if (text != table.Texts.end()) {
        EXPECT_EQ(text->second, english.at(named.NameId)) << tag << ": " << NameOf(named.NameId);
      }
    }
    std::cout << tag << ": " << table.Texts.size() << " texts, " << missing << " missing\n";
  }
}

TEST(StringTables, EnglishKeepsTheWindowsDesignedCaptions) {
  for (const ControlSpec& item : SettingsControls) {
    // The English caption exists twice, in the layout table and in the English string table, and
    // this keeps the two equal. Unlike the mnemonic groups, it takes in the Start/Stop button too.
    if (!item.TextId) continue;
    EXPECT_EQ(RealTexts::English(item.TextId), item.Caption) << Narrow(item.Name);
  }
}

TEST(StringTables, TheReaderTakesTheCompilersQuotesAndEscapesAndTellsWhatItCannotRead) {
  // The reader knows only the names it is handed, so IDS_UNKNOWN in the text below becomes a
  // fault.
  const std::map<std::string, int> ids = {{"IDS_A", 1}, {"IDS_B", 2}, {"IDS_C", 3}};
  const Texts::StringTable read = Texts::ParseStringTable(
      "#pragma code_page(65001)\n"
      "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      "STRINGTABLE\nBEGIN\n"
      "  // a comment\n"
      "  IDS_A \"Send \"\"%1\"\" to C:\\\\Bin?\"\n"
      "  IDS_B, \"Größe: %1%%\"  // after it\n"
      "  IDS_UNKNOWN \"x\"\n"
      "  IDS_A \"twice\"\n"
      "  IDS_C \"not closed\n"
      "END\n",
      ids);
  ASSERT_TRUE(read.LanguageIds.has_value());
  EXPECT_EQ(*read.LanguageIds, std::make_pair(0x07, 0x01));
  EXPECT_EQ(read.Texts.at(1), L"Send \"%1\" to C:\\Bin?");
  // The comma after the name and the comment after the text are both accepted. "%1%%" comes
  // through untouched, since the percent signs belong to Format, which makes "85%" of it for the
  // value 85.
  EXPECT_EQ(read.Texts.at(2), L"Gr\u00f6\u00dfe: %1%%");
  EXPECT_EQ(read.Texts.count(3), 0u);
  // The faults come in the order of the lines: the unknown name, the second IDS_A, the unclosed
  // IDS_C. Fatal, as the checks below index into the list.
  ASSERT_EQ(read.Faults.size(), 3u);
  EXPECT_NE(read.Faults[0].find("IDS_UNKNOWN"), std::string::npos);
  EXPECT_NE(read.Faults[1].find("a second text of IDS_A"), std::string::npos);
  EXPECT_NE(read.Faults[2].find("not a text"), std::string::npos);
}

TEST(Format, FillsNumberedInsertionPointsInTheTextsOrderOnce) {
  struct Case {
    const wchar_t* pattern;
    std::vector<std::wstring> values;
    const wchar_t* formatted;
  };
  // The edge cases fix how a pattern is read. "%10" takes both digits, giving the tenth value and
  // not the first followed by a 0. In "%%1" the doubled sign is used up first, leaving a plain
  // "%1". A number beyond the values given, such as %3 with one value, becomes empty, while "%0"
  // and a lone "%" stay as written.
  for (const Case& c : {
           Case{L"Warning: %1: %2", {L"A", L"B"}, L"Warning: A: B"},
           Case{L"%2 \u2014 %1", {L"A", L"B"}, L"B \u2014 A"},  // another language's order
           Case{L"%1%%", {L"85"}, L"85%"},
           Case{L"%1 %%1", {L"x"}, L"x %1"},
           Case{L"%1", {L"%2"}, L"%2"},  // a value is not read again
           Case{L"%3 and %1", {L"a"}, L" and a"},
           Case{L"%10.", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"ten"}, L"ten."},
           Case{L"100% sure, %", {}, L"100% sure, %"},
           Case{L"%0 stays", {L"x"}, L"%0 stays"},
       }) {
    EXPECT_EQ(Texts::Format(c.pattern, c.values), c.formatted) << Narrow(c.pattern);
  }
  // A doubled percent sign hides the digit after it, so "%%3" adds no 3, and the repeated %1
  // counts once.
  EXPECT_EQ(Texts::InsertionPoints(L"%2 of %1, %1%% and %%3"), (std::set<int>{1, 2}));
}

TEST(Mnemonics, OneLetterAfterASingleAmpersand) {
  // The key comes back as a capital although the text has a small g, which lets keys be compared
  // regardless of case.
  EXPECT_EQ(Texts::Mnemonics(L"Lan&guage:"), std::vector<wchar_t>{L'G'});
  EXPECT_EQ(Texts::Mnemonics(L"Save && go"), std::vector<wchar_t>{});
  EXPECT_EQ(Texts::Mnemonics(L"&\u0424\u0430\u0439\u043b"), std::vector<wchar_t>{L'\u0424'});
  // The single & disappears and the doubled one becomes the one & a reader sees.
  EXPECT_EQ(Texts::WithoutMnemonics(L"Cop&y && paste"), L"Copy & paste");
}

TEST(Plural, EachLanguagesFormOfACount) {
  struct Case {
    Language language;
    std::uint64_t count;
    Texts::Plural form;
  };
  using P = Texts::Plural;
  // Russian goes by the last digits with the teens apart: 21 is One and 24 is Few, but 11 and 13
  // are Many. Polish shares Few for 22 but keeps One for 1 itself, so 21 is Many. French counts 0
  // as One, and Chinese and Japanese have Many even for 1.
  for (const Case& c : {Case{Language::English, 1, P::One}, Case{Language::English, 0, P::Many},
                        Case{Language::English, 21, P::Many}, Case{Language::Russian, 1, P::One},
                        Case{Language::Russian, 21, P::One}, Case{Language::Russian, 11, P::Many},
                        Case{Language::Russian, 3, P::Few}, Case{Language::Russian, 13, P::Many},
                        Case{Language::Russian, 24, P::Few}, Case{Language::Russian, 5, P::Many},
                        Case{Language::Polish, 1, P::One}, Case{Language::Polish, 21, P::Many},
                        Case{Language::Polish, 22, P::Few}, Case{Language::Polish, 12, P::Many},
                        Case{Language::French, 0, P::One}, Case{Language::French, 2, P::Many},
                        Case{Language::PortugueseBrazil, 1, P::One}, Case{Language::German, 0, P::Many},
                        Case{Language::ChineseSimplified, 1, P::Many}, Case{Language::Japanese, 1, P::Many}}) {
    EXPECT_EQ(Texts::PluralOf(c.language, c.count), c.form) << Tag(c.language) << " " << c.count;
  }
}

TEST(LanguageChoice, TheSettingElseWindowsLanguageElseEnglish) {
  struct Case {
    // A Windows language id: the low ten bits are the language, the bits above them the
    // sublanguage. 0x0C07 is language 0x07 with sublanguage 3, so Austrian German is found as
    // German. Chinese also needs the sublanguage: 0x0804 (2) and 0x1004 (4) are taken as
    // Simplified, 0x0404 (1) and 0x0C04 (3) are not.
    std::uint16_t ui;
    // Read leniently: case, surrounding spaces and "_" for "-" don't matter, and "de-AT" falls
    // back to its language. A tag that matches no language, or an empty one, gives way to the
    // Windows language and not straight to English.
    const wchar_t* setting;
    Language language;
  };
  for (const Case& c : {
           Case{0x0409, L"", Language::English},
           Case{0x0407, L"", Language::German},            // de-DE
           Case{0x0C07, L"", Language::German},            // de-AT
           Case{0x0807, L"", Language::German},            // de-CH
           Case{0x0419, L"", Language::Russian},
           Case{0x0804, L"", Language::ChineseSimplified},  // zh-CN
           Case{0x1004, L"", Language::ChineseSimplified},  // zh-SG
           Case{0x0004, L"", Language::ChineseSimplified},  // zh-Hans
           Case{0x0404, L"", Language::English},            // zh-TW: Traditional characters
           Case{0x0C04, L"", Language::English},            // zh-HK
           Case{0x0416, L"", Language::PortugueseBrazil},
           Case{0x0816, L"", Language::PortugueseBrazil},   // pt-PT
           Case{0x0C0A, L"", Language::Spanish},
           Case{0x080A, L"", Language::Spanish},            // es-MX
           Case{0x040C, L"", Language::French},
           Case{0x0C0C, L"", Language::French},             // fr-CA
           Case{0x0415, L"", Language::Polish},
           Case{0x0411, L"", Language::Japanese},
           Case{0x0413, L"", Language::English},            // Dutch: not spoken
           Case{0x0000, L"", Language::English},
           Case{0x0407, L"ru", Language::Russian},
           Case{0x0409, L"zh-CN", Language::ChineseSimplified},
           Case{0x0409, L"ZH-cn", Language::ChineseSimplified},
           Case{0x0409, L" pt-BR ", Language::PortugueseBrazil},
           Case{0x0409, L"pt", Language::PortugueseBrazil},
           Case{0x0409, L"de-AT", Language::German},
           Case{0x0409, L"de_DE", Language::German},
           Case{0x0407, L"en", Language::English},
           Case{0x0407, L"zh-TW", Language::German},       // not spoken: Windows'
           Case{0x0407, L"klingon", Language::German},
           Case{0x0407, L"-", Language::German},
       }) {
    EXPECT_EQ(Texts::ChooseLanguage(c.ui, c.setting), c.language)
        << std::hex << c.ui << " with \"" << Narrow(c.setting) << "\"";
  }
}

// A port with a few texts: the rest missing.
struct FewTexts : Texts::TextPort {
  // Answers an empty string for whatever isn't listed, which is how a port reports a missing text.
  // Russian has only the last-pair pattern and the Few form, so the other lookups exercise the
  // fallback.
  std::wstring Find(Language language, int id) const override {
    if (language == Language::English && id == IDS_LIST_PAIR) return L"%1, %2";
    if (language == Language::English && id == IDS_LIST_PAIR_LAST) return L"%1 and %2";
    if (language == Language::English && id == IDS_TIP_1) return L"Tip";
    if (language == Language::Russian && id == IDS_LIST_PAIR_LAST) return L"%1 \u0438 %2";
    if (language == Language::Russian && id == IDS_SHOTS_COUNT_FEW) return L"%1 \u0441\u043d\u0438\u043c\u043a\u0430";
    return L"";
  }
};

TEST(Book, ALanguageWithoutATextShowsEnglishsAndListsInItsOwnWords) {
  const FewTexts port;
  const Texts::Book russian(port, Language::Russian);
  EXPECT_EQ(russian.Text(IDS_TIP_1), L"Tip");
  // Missing in English as well: the result is an empty string.
  EXPECT_EQ(russian.Text(IDS_TIP_2), L"");
  EXPECT_EQ(russian.List({}), L"");
  EXPECT_EQ(russian.List({L"A"}), L"A");
  // The fallback works for each pattern separately: the comma comes from English's IDS_LIST_PAIR,
  // the last joint from Russian's own IDS_LIST_PAIR_LAST.
  EXPECT_EQ(russian.List({L"A", L"B", L"C"}), L"A, B \u0438 C");
  // With two entries only the last-pair pattern is used, so no comma appears.
  EXPECT_EQ(Texts::Book(port, Language::English).List({L"A", L"B"}), L"A and B");
  // 3 is Few in Russian, so the second id is chosen, and the count itself fills %1.
  EXPECT_EQ(russian.Counted(IDS_SHOTS_COUNT_ONE, IDS_SHOTS_COUNT_FEW, IDS_SHOTS_COUNT_MANY, 3),
            L"3 \u0441\u043d\u0438\u043c\u043a\u0430");
}

}  // namespace
