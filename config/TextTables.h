// The string tables read from their .rc source, for the native tests: the
// ids of config/TextIds.h and each language's STRINGTABLE as the resource
// compiler reads them (UTF-8; "" a quotation mark; the C escapes \\ \" \n
// \t). Platform-free.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/Texts.h"

namespace Texts {

// The "#define NAME number" lines of a header.
std::map<std::string, int> ParseTextIds(const std::string& header);

struct StringTable {
  // The LANGUAGE statement's primary language and sublanguage, when known.
  std::optional<std::pair<int, int>> LanguageIds;
  std::map<int, std::wstring> Texts;
  // Lines that could not be read, ids named twice or unknown: each as said.
  std::vector<std::string> Faults;
};
StringTable ParseStringTable(const std::string& utf8, const std::map<std::string, int>& ids);

// The tables of the languages read, as a port.
class TableTexts final : public TextPort {
 public:
  void Add(Language language, std::map<int, std::wstring> texts) { tables_[language] = std::move(texts); }
  bool Has(Language language) const { return tables_.count(language) != 0; }
  std::wstring Find(Language language, int id) const override;

 private:
  std::map<Language, std::map<int, std::wstring>> tables_;
};

}  // namespace Texts
