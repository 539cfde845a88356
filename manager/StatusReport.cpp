/*
 * Keeps one status record and writes both that record and a log of events through ReportOutput. A
 * report changes status_, logs a line and then publishes; Publish encodes the whole record and
 * skips the write when the text equals written_. Log can itself find a fault with the log files,
 * which goes back through Problem or Cleared and so into Log a second time, where loggingFault_
 * ends the circle.
 */
#include "manager/StatusReport.h"

#include <algorithm>
#include <cwchar>

namespace Manager {

std::wstring LogTime(const DateTime& t) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return text;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The ++i takes the low half as well, so the loop does not meet it again as a lone
      // surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // wchar_t is 32 bits natively: take what it holds beyond UTF-16 whole.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte holds the bits above the low six: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void StatusReport::Started(std::size_t gamesFound) {
  // Reset before the first Log, which may add a problem of its own; a log that still cannot be
  // written is then told afresh for this run.
  status_ = {};
  status_.Running = true;
  status_.Started = clock_.Now();
  Log(L"Started, watching " + std::to_wstring(gamesFound) + (gamesFound == 1 ? L" game" : L" games"));
  // Problem publishes by itself, so only the other branch has to.
  if (gamesFound == 0) {
    Problem(ProblemKind::NoGame, L"");
  } else {
    Publish();
  }
}

void StatusReport::Saved(const std::wstring& game, const std::wstring& path, const DateTime& captured) {
  // Set before Log, because a log fault publishes from inside it and that record should already
  // carry the new picture.
  status_.Last = ManagerStatus::Picture{game, path, captured};
  ++status_.SavedSinceStart;
  Log(L"Saved " + game + L" screenshot taken " + LogTime(captured) + L": " + path);
  Publish();
}

void StatusReport::Problem(ProblemKind kind, const std::wstring& subject, CauseCode cause) {
  // Resolved before the comparison below, so that a report without a cause matches the entry
  // stored with its kind's cause.
  const CauseCode said = cause == CauseCode::Unknown ? ManagerStatus::KindCause(kind) : cause;
  auto& problems = status_.Problems;
  // Searched anew at each use, since erasing from the list invalidates earlier iterators.
  const auto find = [&] {
    return std::find_if(problems.begin(), problems.end(), [&](const ManagerStatus::Problem& p) {
      return p.Kind == kind && p.Subject == subject;
    });
  };
  // The same kind and subject with another cause goes on: its entry is updated in place and logged
  // again.
  if (find() != problems.end() && find()->Cause == said) return;
  // A folder is a file, cannot be written or lies on a full disk: one of
  // these at a time, the one found last, or the window shows a stale one.
  const auto ofTarget = [](ProblemKind k) {
    return k == ProblemKind::TargetNotFolder || k == ProblemKind::TargetNotWritable || k == ProblemKind::DiskFull;
  };
  if (ofTarget(kind)) {
    std::erase_if(problems, [&](const ManagerStatus::Problem& p) {
      return p.Kind != kind && p.Subject == subject && ofTarget(p.Kind);
    });
  }
  const auto same = find();
  // If an entry was erased above, the list is below its bound, so the early return for a full list
  // never leaves an erasure unpublished.
  if (same != problems.end()) {
    same->Cause = said;
  } else {
    // The bound drops the newest: those standing longest are shown first.
    if (problems.size() == ManagerStatus::MostProblems) return;
    problems.push_back({kind, subject, said});
  }
  Log(L"Problem: " + std::wstring(ManagerStatus::EnglishCause(said)) + (subject.empty() ? L"" : L": " + subject));
  Publish();
}

void StatusReport::Cleared(ProblemKind kind, const std::wstring& subject) {
  auto& problems = status_.Problems;
  const auto over = std::find_if(problems.begin(), problems.end(), [&](const ManagerStatus::Problem& p) {
    return p.Kind == kind && p.Subject == subject;
  });
  if (over == problems.end()) return;
  Log(L"Over: " + std::wstring(ManagerStatus::EnglishCause(over->Cause)) + (subject.empty() ? L"" : L": " + subject));
  problems.erase(over);
  Publish();
}

void StatusReport::ClearedAll(const std::wstring& subject) {
  // The kinds are copied first because Cleared erases from the list this loop walks.
  std::vector<ProblemKind> kinds;
  for (const ManagerStatus::Problem& p : status_.Problems) {
    if (p.Subject == subject) kinds.push_back(p.Kind);
  }
  for (const ProblemKind kind : kinds) Cleared(kind, subject);
}

void StatusReport::Stopped() {
  status_.Running = false;
  Log(L"Stopped after saving " + std::to_wstring(status_.SavedSinceStart) +
      (status_.SavedSinceStart == 1 ? L" screenshot" : L" screenshots"));
  Publish();
}

void StatusReport::Recheck() {
  const DateTime now = clock_.Now();
  // Compared for equality, so a clock set back also leads to a read.
  if (now == checked_) return;
  checked_ = now;
  const std::optional<std::wstring> stored = output_.ReadStatus();
  if (!stored || *stored == written_) return;
  // Another program wrote over it: the window would lose what stands.
  written_.clear();
  // With written_ emptied, Publish no longer finds the text it wrote before and stores the
  // unchanged status again.
  Publish();
}

void StatusReport::Publish() {
  const std::wstring text = ManagerStatus::Encode(status_);
  if (text == written_) return;
  // Remembered only on success: after a failed write the next Publish tries again, even with the
  // same status.
  if (output_.WriteStatus(text)) written_ = text;
}

void StatusReport::LogProblem(const wchar_t* file, CauseCode cause, bool stands) {
  // The problem's own line goes through Log again: told once, not in a loop.
  if (loggingFault_) return;
  const bool told = std::any_of(status_.Problems.begin(), status_.Problems.end(), [&](const ManagerStatus::Problem& p) {
    return p.Kind == ProblemKind::Other && p.Subject == file;
  });
  // Covers both quiet cases: a fault already listed, and the usual run with neither a fault nor an
  // entry.
  if (told == stands) return;
  loggingFault_ = true;
  if (stands) {
    Problem(ProblemKind::Other, file, cause);
  } else {
    Cleared(ProblemKind::Other, file);
  }
  loggingFault_ = false;
}

void StatusReport::Log(const std::wstring& text) {
  const std::string line = Utf8(LogTime(clock_.Now()) + L"  " + text) + "\r\n";
  // Measured before appending, in UTF-8 bytes with the line end: at 262100 bytes a line of 60
  // would pass 262144, so the file is rotated first and the line opens the new one.
  const std::uint64_t size = output_.LogSize();
  if (size + line.size() > LogFileBytes) {
    const bool rotated = output_.RotateLog();
    LogProblem(OlderLogName, ManagerStatus::CauseCode::LogNotRotated, !rotated);
    // A file that cannot make room takes what the two would, and no more.
    if (!rotated && size + line.size() > 2 * LogFileBytes) return;
  }
  // The append runs before LogProblem is entered, so a line about the log's recovery follows the
  // line that got through.
  LogProblem(LogName, ManagerStatus::CauseCode::LogNotWritten, !output_.AppendLog(line));
}

}  // namespace Manager
