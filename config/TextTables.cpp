#include "config/TextTables.h"

#include <cctype>
#include <sstream>

#include "shared/Utilities.h"

namespace Texts {

namespace {

std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The symbols a LANGUAGE statement uses for the program's languages.
const std::map<std::string, int>& LanguageSymbols() {
  static const std::map<std::string, int> symbols = {
      {"LANG_NEUTRAL", 0x00},    {"LANG_ENGLISH", 0x09},    {"LANG_CHINESE", 0x04},
      {"LANG_CHINESE_SIMPLIFIED", 0x04},                     {"LANG_RUSSIAN", 0x19},
      {"LANG_GERMAN", 0x07},     {"LANG_FRENCH", 0x0c},     {"LANG_SPANISH", 0x0a},
      {"LANG_POLISH", 0x15},     {"LANG_PORTUGUESE", 0x16}, {"LANG_JAPANESE", 0x11},
      {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01}, {"SUBLANG_ENGLISH_US", 0x01},
      {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},                  {"SUBLANG_RUSSIAN_RUSSIA", 0x01},
      {"SUBLANG_GERMAN", 0x01},  {"SUBLANG_FRENCH", 0x01},  {"SUBLANG_SPANISH", 0x01},
      {"SUBLANG_SPANISH_MODERN", 0x03},                      {"SUBLANG_POLISH_POLAND", 0x01},
      {"SUBLANG_PORTUGUESE_BRAZILIAN", 0x01},                {"SUBLANG_JAPANESE_JAPAN", 0x01},
  };
  return symbols;
}

std::optional<int> NumberOf(const std::string& word, const std::map<std::string, int>& names) {
  const auto found = names.find(word);
  if (found != names.end()) return found->second;
  if (word.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const int value = std::stoi(word, &used, 0);
    if (used == word.size()) return value;
  } catch (...) {
  }
  return std::nullopt;
}

// A quoted text from at (its opening quote); the index after its closing
// quote, or npos when it does not close on the line.
std::size_t ReadQuoted(const std::string& line, std::size_t at, std::string& out) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      return i + 1;
    }
    if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      continue;
    }
    out += c;
  }
  return std::string::npos;
}

}  // namespace

std::map<std::string, int> ParseTextIds(const std::string& header) {
  std::map<std::string, int> ids;
  std::istringstream lines(header);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(Trimmed(line));
    std::string define, name, number;
    if (!(words >> define >> name >> number) || define != "#define") continue;
    if (const std::optional<int> value = NumberOf(number, {})) ids[name] = *value;
  }
  return ids;
}

StringTable ParseStringTable(const std::string& utf8, const std::map<std::string, int>& ids) {
  StringTable table;
  std::istringstream lines(utf8);
  std::string line;
  bool inTable = false;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string text = Trimmed(line);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (text.empty() || text.rfind("//", 0) == 0 || text[0] == '#') continue;
    if (!inTable) {
      if (text.rfind("LANGUAGE", 0) == 0) {
        std::string rest = text.substr(8);
        for (char& c : rest) c = c == ',' ? ' ' : c;
        std::istringstream words(rest);
        std::string primary, sub;
        words >> primary >> sub;
        const std::optional<int> p = NumberOf(primary, LanguageSymbols());
        const std::optional<int> s = NumberOf(sub, LanguageSymbols());
        if (p && s) {
          table.LanguageIds = std::make_pair(*p, *s);
        } else {
          table.Faults.push_back(where + "a LANGUAGE of unknown words");
        }
      } else if (text == "BEGIN" || text == "{") {
        inTable = true;
      } else if (text != "STRINGTABLE") {
        table.Faults.push_back(where + "not read: " + text);
      }
      continue;
    }
    if (text == "END" || text == "}") {
      inTable = false;
      continue;
    }
    const std::size_t quote = text.find('"');
    std::string name = Trimmed(text.substr(0, quote == std::string::npos ? text.size() : quote));
    if (!name.empty() && name.back() == ',') name = Trimmed(name.substr(0, name.size() - 1));
    std::string value;
    const std::size_t after = quote == std::string::npos ? quote : ReadQuoted(text, quote, value);
    if (after == std::string::npos || (after < text.size() && Trimmed(text.substr(after)).rfind("//", 0) != 0 &&
                                       !Trimmed(text.substr(after)).empty())) {
      table.Faults.push_back(where + "not a text: " + text);
      continue;
    }
    const std::optional<int> id = NumberOf(name, ids);
    if (!id) {
      table.Faults.push_back(where + "an unknown id: " + name);
      continue;
    }
    if (!table.Texts.emplace(*id, WideFromUtf8(value)).second) table.Faults.push_back(where + "a second text of " + name);
  }
  if (inTable) table.Faults.push_back("the STRINGTABLE does not end");
  return table;
}

std::wstring TableTexts::Find(Language language, int id) const {
  const auto table = tables_.find(language);
  if (table == tables_.end()) return L"";
  const auto text = table->second.find(id);
  return text == table->second.end() ? L"" : text->second;
}

}  // namespace Texts
