/*
 * Turns a manager's Status into one text and back. Encode writes a header, one line per fact with
 * tabs between the fields, and a closing line that counts the characters before it. Decode checks
 * that frame first and then reads line by line; a malformed text gives nothing at all, not a
 * partly filled Status. Problem kinds and causes travel as names from two tables used in both
 * directions, and a name the tables lack is still accepted, as Other or Unknown.
 */
#include "shared/ManagerStatus.h"

#include <array>
#include <cwchar>
#include <utility>

namespace ManagerStatus {

namespace {

// Decode compares the whole line, so a text with any other header is refused.
constexpr wchar_t Header[] = L"SHOTWARD status 1";

struct KindName {
  ProblemKind Kind;
  const wchar_t* Name;
};
// ProblemKind::Other has no row: NameOf and KindOf fall back to it.
constexpr std::array<KindName, 7> KindNames = {{
    {ProblemKind::NoGame, L"no-game"},
    {ProblemKind::GameFolder, L"game-folder"},
    {ProblemKind::TargetNotFolder, L"target-not-folder"},
    {ProblemKind::TargetNotWritable, L"target-not-writable"},
    {ProblemKind::DiskFull, L"disk-full"},
    {ProblemKind::BitmapRefused, L"bitmap-refused"},
    {ProblemKind::BitmapWaiting, L"bitmap-waiting"},
}};

// Name is what the status text carries; English is the sentence EnglishCause answers.
struct CauseRow {
  CauseCode Code;
  const wchar_t* Name;
  const wchar_t* English;
};
// The array's size must match its rows: a larger one would leave rows with null names, which
// CauseOf would compare with. Changing a Name makes texts already written with the old one read as
// Unknown.
constexpr std::array<CauseRow, 21> CauseRows = {{
    {CauseCode::NoGame, L"no-game", L"No supported game found"},
    {CauseCode::GameFolder, L"game-folder", L"A game folder is missing or cannot be read"},
    {CauseCode::TargetNotFolder, L"target-not-folder", L"The Screen Shots folder is a file"},
    {CauseCode::TargetNotWritable, L"target-not-writable", L"The Screen Shots folder cannot be written"},
    {CauseCode::DiskFull, L"disk-full", L"The disk of the Screen Shots folder is full"},
    {CauseCode::BitmapRefused, L"bitmap-refused", L"A screenshot is too large or damaged and was kept"},
    {CauseCode::BitmapTooLarge, L"bitmap-too-large", L"A screenshot is too large to convert and was kept"},
    {CauseCode::BitmapDamaged, L"bitmap-damaged", L"A screenshot is damaged or unreadable and was kept"},
    {CauseCode::BitmapWaiting, L"bitmap-waiting", L"A screenshot still waits after several tries"},
    {CauseCode::PngDiffers, L"png-differs", L"A screenshot was kept: its PNG did not match it"},
    {CauseCode::WebpDiffers, L"webp-differs", L"A screenshot was kept: its WebP did not match it"},
    {CauseCode::BitmapUndeletable, L"bitmap-undeletable", L"A screenshot was converted, but it cannot be deleted"},
    {CauseCode::ChosenNotFolder, L"chosen-not-folder", L"The folder chosen for screenshots is a file"},
    {CauseCode::ChosenNotWritable, L"chosen-not-writable", L"The folder chosen for screenshots cannot be made or written"},
    {CauseCode::ChosenDiskFull, L"chosen-disk-full", L"The disk of the folder chosen for screenshots is full"},
    {CauseCode::TargetNotFolderAtStart, L"target-not-folder-at-start",
     L"The Screen Shots folder is a file; restart once it is not"},
    {CauseCode::TargetNotMadeAtStart, L"target-not-made-at-start",
     L"The Screen Shots folder cannot be made; restart once it can"},
    {CauseCode::Other, L"other", L"Something stops the manager"},
    {CauseCode::WatchFailed, L"watch-failed", L"The game folders cannot be watched; scanning instead"},
    {CauseCode::LogNotWritten, L"log-not-written", L"The manager's log cannot be written"},
    {CauseCode::LogNotRotated, L"log-not-rotated", L"The manager's log is full: its older file cannot be replaced"},
}};

// The pointer goes into the constant table, so it stays good; null when the code has no row, as
// for Unknown.
const CauseRow* RowOf(CauseCode code) {
  for (const CauseRow& row : CauseRows) {
    if (row.Code == code) return &row;
  }
  return nullptr;
}

std::wstring NameOf(ProblemKind kind) {
  for (const KindName& k : KindNames) {
    if (k.Kind == kind) return k.Name;
  }
  return L"other";
}

// "other" is not in the table either, so it comes back as Other by the same fallback as a name
// this program does not know.
ProblemKind KindOf(const std::wstring& name) {
  for (const KindName& k : KindNames) {
    if (name == k.Name) return k.Kind;
  }
  return ProblemKind::Other;
}

// Fields are separated by tabs and records by line feeds: those two, the
// carriage return and the escape character itself go as %XX; paths stay
// readable in the registry editor.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    if (c == L'%' || c == L'\t' || c == L'\n' || c == L'\r') {
      wchar_t code[4] = {};
      // The largest character escaped is "%" itself, 0x25, so two digits are enough and the buffer
      // holds three characters and the end mark. A tab becomes "%09".
      std::swprintf(code, 4, L"%%%02X", static_cast<unsigned>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Goes through the text once and does not look again at what it has decoded: "%2509" gives the
// text "%09", not a tab. Nothing is returned when an escape is cut short or has a digit that is
// not hexadecimal.
std::optional<std::wstring> Unescape(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%09" passes with i at 0, "%0" does not.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<wchar_t>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Keeps empty parts, so there is one part more than there are separators. Even an empty text gives
// one part, which is why Decode can take fields[0] without a test.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

// Within what ParseTime reads back: a file time past 9999 (Windows' own
// go to 30827) or a local time before 1601 would otherwise make the whole
// record unreadable, and the window's status blank.
DateTime Readable(const DateTime& t) {
  if (t.Year < 1601) return {1601, 1, 1, 0, 0, 0};
  if (t.Year > 9999) return {9999, 12, 31, 23, 59, 59};
  // Each field is held to its range by itself; the day may be 31 in any month, as ParseTime also
  // allows.
  const auto within = [](int value, int low, int high) { return value < low ? low : value > high ? high : value; };
  return {t.Year, within(t.Month, 1, 12), within(t.Day, 1, 31), within(t.Hour, 0, 23), within(t.Minute, 0, 59),
          within(t.Second, 0, 59)};
}

// Readable keeps the year at four digits and the other fields at two, which gives exactly the 19
// characters ParseTime asks for.
std::wstring TimeText(const DateTime& time) {
  const DateTime t = Readable(time);
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return text;
}

std::optional<std::uint64_t> Number(const std::wstring& text, std::uint64_t most) {
  // Nineteen digits stay below 2 to the 64th, so the sum below cannot overflow before it is
  // compared with the limit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (value > most) return std::nullopt;
  return value;
}

std::optional<DateTime> ParseTime(const std::wstring& text) {
  // yyyy-mm-dd hh:mm:ss
  if (text.size() != 19 || text[4] != L'-' || text[7] != L'-' || text[10] != L' ' || text[13] != L':' ||
      text[16] != L':') {
    return std::nullopt;
  }
  // Reads one fixed stretch of digits and answers nothing outside low to high: "13" at the month's
  // place is above 12 and refuses the whole time.
  const auto field = [&](std::size_t at, std::size_t length, std::uint64_t low, std::uint64_t high) {
    const auto value = Number(text.substr(at, length), high);
    return value && *value >= low ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
  };
  const auto year = field(0, 4, 1601, 9999);
  const auto month = field(5, 2, 1, 12);
  const auto day = field(8, 2, 1, 31);
  const auto hour = field(11, 2, 0, 23);
  const auto minute = field(14, 2, 0, 59);
  const auto second = field(17, 2, 0, 59);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  return DateTime{*year, *month, *day, *hour, *minute, *second};
}

}  // namespace

// Unknown has no row, so it borrows the sentence of Other; another code without a row gives an
// empty text, not null.
const wchar_t* EnglishCause(CauseCode code) {
  const CauseRow* row = RowOf(code == CauseCode::Unknown ? CauseCode::Other : code);
  return row ? row->English : L"";
}

// The switch has no default, so a compiler that warns of unhandled enumerators can point out a
// kind added later.
CauseCode KindCause(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::NoGame: return CauseCode::NoGame;
    case ProblemKind::GameFolder: return CauseCode::GameFolder;
    case ProblemKind::TargetNotFolder: return CauseCode::TargetNotFolder;
    case ProblemKind::TargetNotWritable: return CauseCode::TargetNotWritable;
    case ProblemKind::DiskFull: return CauseCode::DiskFull;
    case ProblemKind::BitmapRefused: return CauseCode::BitmapRefused;
    case ProblemKind::BitmapWaiting: return CauseCode::BitmapWaiting;
    case ProblemKind::Other: break;
  }
  return CauseCode::Other;
}

// "unknown" is no row's name, so CauseOf turns it back into Unknown.
const wchar_t* CauseName(CauseCode code) {
  const CauseRow* row = RowOf(code);
  return row ? row->Name : L"unknown";
}

CauseCode CauseOf(std::wstring_view name) {
  for (const CauseRow& row : CauseRows) {
    if (name == row.Name) return row.Code;
  }
  return CauseCode::Unknown;
}

std::wstring Encode(const Status& status) {
  std::wstring text = std::wstring(Header) + L"\n";
  text += std::wstring(L"running\t") + (status.Running ? L"1" : L"0") + L"\n";
  text += L"started\t" + TimeText(status.Started) + L"\n";
  text += L"saved\t" + std::to_wstring(status.SavedSinceStart) + L"\n";
  // Without a picture the line is left out, and Decode then leaves Last empty.
  if (status.Last) {
    text += L"last\t" + Escape(status.Last->Game) + L"\t" + Escape(status.Last->Path) + L"\t" +
            TimeText(status.Last->Captured) + L"\n";
  }
  std::size_t kept = 0;
  for (const Problem& problem : status.Problems) {
    // Problems past the limit are dropped, because Decode refuses a text that has more.
    if (kept++ == MostProblems) break;
    text += L"problem\t" + NameOf(problem.Kind) + L"\t" + Escape(problem.Subject) + L"\t" + CauseName(problem.Cause) +
            L"\n";
  }
  // The size is taken before this line is appended. A running status with nothing saved, no
  // picture and no problems has 18 + 10 + 28 + 8 = 64 characters so far, so the line says 64.
  text += L"end\t" + std::to_wstring(text.size()) + L"\n";
  return text;
}

std::optional<Status> Decode(const std::wstring& text) {
  if (text.size() > MostChars || text.empty() || text.back() != L'\n') return std::nullopt;
  // The closing line counts the characters before it.
  const std::size_t endLine = text.rfind(L"end\t", text.size() - 1);
  if (endLine == std::wstring::npos || (endLine > 0 && text[endLine - 1] != L'\n')) return std::nullopt;
  // The digits lie between the four characters of "end" with its tab and the final line feed. The
  // text ends in a line feed, so the length cannot fall below zero.
  const auto counted = Number(text.substr(endLine + 4, text.size() - 1 - (endLine + 4)), MostChars);
  if (!counted || *counted != endLine) return std::nullopt;

  // The part before the closing line ends in a line feed, so Split leaves an empty last part,
  // which is checked and then removed.
  std::vector<std::wstring> lines = Split(text.substr(0, endLine), L'\n');
  if (lines.empty() || lines.front() != Header || !lines.back().empty()) return std::nullopt;
  lines.pop_back();

  Status status;
  // These mark the lines that must come exactly once: a second one fails its condition and ends in
  // the last branch, which refuses the text.
  bool running = false, started = false, saved = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::wstring> fields = Split(lines[i], L'\t');
    const std::wstring& name = fields[0];
    if (name == L"running" && fields.size() == 2 && !running) {
      if (fields[1] != L"0" && fields[1] != L"1") return std::nullopt;
      status.Running = fields[1] == L"1";
      running = true;
    } else if (name == L"started" && fields.size() == 2 && !started) {
      const auto time = ParseTime(fields[1]);
      if (!time) return std::nullopt;
      status.Started = *time;
      started = true;
    } else if (name == L"saved" && fields.size() == 2 && !saved) {
      // The limit makes the narrowing cast below exact.
      const auto count = Number(fields[1], UINT32_MAX);
      if (!count) return std::nullopt;
      status.SavedSinceStart = static_cast<std::uint32_t>(*count);
      saved = true;
    } else if (name == L"last" && fields.size() == 4 && !status.Last) {
      const auto game = Unescape(fields[1]);
      const auto path = Unescape(fields[2]);
      const auto time = ParseTime(fields[3]);
      if (!game || !path || !time) return std::nullopt;
      status.Last = Picture{*game, *path, *time};
    } else if (name == L"problem" && fields.size() == 4) {
      const auto subject = Unescape(fields[2]);
      if (!subject || status.Problems.size() == MostProblems) return std::nullopt;
      // Kind and cause need no Unescape, as the names in the tables hold none of the escaped
      // characters.
      status.Problems.push_back({KindOf(fields[1]), *subject, CauseOf(fields[3])});
    } else {
      // Reached by an unknown line name, a wrong number of fields or a repeated line, so a new
      // sort of line must be added to Encode and Decode together.
      return std::nullopt;
    }
  }
  // The picture and the problems may be missing; these three lines may not.
  if (!running || !started || !saved) return std::nullopt;
  return status;
}

}  // namespace ManagerStatus
