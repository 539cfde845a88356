// The program's real string tables, read from their .rc source
// (QUARROW_TEXTS_DIR, config/ of the source tree), for the tests: the English
// texts the window shows, and every language's table.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/TextTables.h"

namespace RealTexts {

// Turns the program's string table sources into the texts that tests compare with. Data runs from
// TextIds.h through Ids to Tables, which parses each language's .rc file with those numbers, then
// to Port, which gathers the tables by language, and to English, which looks up a single text.
// Ids, Tables and Port each keep their result in a local static, so the files are read once, at
// first use. The constants at the end start that chain during static initialisation in a program
// that includes this header. A file that cannot be opened reads as an empty text.
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder comes from a macro which the build must define as a path.
inline std::filesystem::path ConfigFolder() { return std::filesystem::path(QUARROW_TEXTS_DIR); }

inline const std::map<std::string, int>& Ids() {
  static const std::map<std::string, int> ids = Texts::ParseTextIds(FileText(ConfigFolder() / "TextIds.h"));
  return ids;
}

// Each language's table as read, by the language of its file's name; the
// languages without a file yet are missing.
struct Table {
  std::filesystem::path File;
  Texts::StringTable Read;
};
inline const std::map<Texts::Language, Table>& Tables() {
  // Filled inside a lambda so that the map can be const once complete. The returned reference
  // stays valid until the program's statics are destroyed.
  static const std::map<Texts::Language, Table> tables = [] {
    std::map<Texts::Language, Table> read;
    for (const Texts::LanguageFacts& facts : Texts::Languages) {
      const std::wstring tag = facts.Tag;
      // The tag is narrowed one character at a time, which holds for ASCII tags only; a tag "xx"
      // leads to lang/xx.rc.
      const std::filesystem::path file = ConfigFolder() / "lang" / (std::string(tag.begin(), tag.end()) + ".rc");
      // Skipped rather than parsed as an empty text, so a language without a file has no entry
      // instead of an empty table.
      if (!std::filesystem::exists(file)) continue;
      read[facts.Lang] = {file, Texts::ParseStringTable(FileText(file), Ids())};
    }
    return read;
  }();
  return tables;
}

// The tables as the window's texts.
inline const Texts::TableTexts& Port() {
  // As a local static it is built when first asked for, so a constant initialised at start finds
  // it ready, whichever source file's constants come first.
  static const Texts::TableTexts port = [] {
    Texts::TableTexts texts;
    for (const auto& [language, table] : Tables()) texts.Add(language, table.Read.Texts);
    return texts;
  }();
  return port;
}

inline std::wstring English(int id) { return Port().Find(Texts::Language::English, id); }
// The book is built on Port's object, which outlasts the tests, not on a temporary.
inline Texts::Book EnglishBook() { return Texts::Book(Port(), Texts::Language::English); }

}  // namespace RealTexts

// The English texts under the names the tests know them by.
inline const std::wstring RunningCaption = RealTexts::English(IDS_RUNNING_CAPTION);
// Being inline, these constants are one object each for the whole program, however many sources
// include the header.
inline const std::wstring StoppedCaption = RealTexts::English(IDS_STOPPED_CAPTION);
inline const std::wstring StartingCaption = RealTexts::English(IDS_STARTING_CAPTION);
inline const std::wstring StoppingCaption = RealTexts::English(IDS_STOPPING_CAPTION);
inline const std::wstring RunningTooltip = RealTexts::English(IDS_RUNNING_TOOLTIP);
inline const std::wstring StoppedTooltip = RealTexts::English(IDS_STOPPED_TOOLTIP);
inline const std::wstring OldManagerNotice = RealTexts::English(IDS_OLD_MANAGER_NOTICE);
inline const std::wstring FolderAddedNotice = RealTexts::English(IDS_FOLDER_ADDED_NOTICE);
inline const std::wstring FolderRemovedNotice = RealTexts::English(IDS_FOLDER_REMOVED_NOTICE);
inline const std::wstring ChooseFolderNotice = RealTexts::English(IDS_CHOOSE_FOLDER_NOTICE);
inline const std::wstring NameTakenNotice = RealTexts::English(IDS_NAME_TAKEN_NOTICE);
inline const std::wstring NoGameText = RealTexts::English(IDS_NO_GAME);
inline const std::wstring ShotsFolderGoneNotice = RealTexts::English(IDS_SHOTS_FOLDER_GONE_NOTICE);
// Two texts make this one: the placeholder for a game's name is set into the text for the default
// save folder.
inline const std::wstring DefaultSaveFolderText =
    Texts::Format(RealTexts::English(IDS_SAVE_FOLDER_DEFAULT), {RealTexts::English(IDS_GAME_PLACEHOLDER)});
inline const std::wstring SaveFolderPickerTitle = RealTexts::English(IDS_SAVE_FOLDER_PICKER);
inline const std::wstring GameFolderPickerTitle = RealTexts::English(IDS_GAME_FOLDER_PICKER);
inline const std::wstring SaveFolderChosenNotice = RealTexts::English(IDS_SAVE_FOLDER_CHOSEN_NOTICE);
inline const std::wstring SaveFolderDefaultNotice = RealTexts::English(IDS_SAVE_FOLDER_DEFAULT_NOTICE);
inline const std::wstring SaveFolderRefusedNotice = RealTexts::English(IDS_SAVE_FOLDER_REFUSED_NOTICE);
inline const std::wstring SaveFolderMissingNotice = RealTexts::English(IDS_SAVE_FOLDER_MISSING_NOTICE);
inline const std::wstring MoveOutRefusedNotice = RealTexts::English(IDS_MOVE_OUT_REFUSED_NOTICE);
inline const std::wstring ProtonWarning = RealTexts::English(IDS_PROTON_WARNING);
// In the order of the tip numbers, so index 0 holds IDS_TIP_1. A further tip has to be added here
// by hand.
inline const std::vector<std::wstring> InformationTexts = {
    RealTexts::English(IDS_TIP_1), RealTexts::English(IDS_TIP_2), RealTexts::English(IDS_TIP_3),
    RealTexts::English(IDS_TIP_4), RealTexts::English(IDS_TIP_5), RealTexts::English(IDS_TIP_6)};
inline const std::wstring SettingsCaption = RealTexts::English(IDS_SETTINGS_TITLE);
inline const std::wstring NameDialogCaption = RealTexts::English(IDS_NAME_DIALOG_TITLE);
// A line of the added folders' list, of a folder not there.
inline std::wstring MissingFolderLine(const std::wstring& name, const std::wstring& folder) {
  // The name goes first and the folder second; the order must agree with the places marked in the
  // table's text.
  return Texts::Format(RealTexts::English(IDS_FOLDER_LINE_MISSING), {name, folder});
}
