// What the manager tells the player, who sees nothing of a program without
// a window: a small status the settings window reads (the last picture, the
// count since the start, the problems standing now) and a log of what was
// done. Platform-free: the writes go through ReportOutput. Nothing here
// shows anything on the screen, so nothing comes over a running game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/DateTime.h"
#include "shared/ManagerStatus.h"

namespace Manager {

using ManagerStatus::CauseCode;
using ManagerStatus::ProblemKind;

// Where the report goes. Every call may fail; a failure never stops the
// manager and is not retried until the next change.
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  // Replaces the stored status with the record's text, whole.
  virtual bool WriteStatus(const std::wstring& text) = 0;
  // The current log file's size in bytes; 0 when there is none.
  virtual std::uint64_t LogSize() = 0;
  // Appends bytes to the current log file, making it and its folder when
  // missing.
  virtual bool AppendLog(const std::string& bytes) = 0;
  // The current log file becomes the older one, replacing it; the next
  // append starts a new file.
  virtual bool RotateLog() = 0;
  // The stored status's text as it stands now; nothing when it cannot be
  // read back (nothing is then rewritten).
  virtual std::optional<std::wstring> ReadStatus() { return std::nullopt; }
};

class ReportClock {
 public:
  virtual ~ReportClock() = default;
  // Local time to the whole second.
  virtual DateTime Now() = 0;
};

// Each log file stays below this; with the older one, the log takes at most
// twice as much.
inline constexpr std::uint64_t LogFileBytes = 256 * 1024;
// The log's files, by name; the subjects of the log's own problems.
inline constexpr wchar_t LogName[] = L"manager.log";
inline constexpr wchar_t OlderLogName[] = L"manager.log.1";

class StatusReport {
 public:
  StatusReport(ReportOutput& output, ReportClock& clock) : output_(output), clock_(clock) {}

  // The manager has found what to watch (gamesFound games and folders; 0 is
  // the problem "no supported game found"); begins a new count and a new
  // list of problems.
  void Started(std::size_t gamesFound);
  // A screenshot of game was saved as the picture file path; captured is when
  // the game took it (local time).
  void Saved(const std::wstring& game, const std::wstring& path, const DateTime& captured);
  // A problem stands with subject (the folder or file it concerns); an empty
  // cause (Unknown) takes its kind's (ManagerStatus::KindCause). Reported again unchanged, it changes nothing.
  void Problem(ProblemKind kind, const std::wstring& subject, CauseCode cause = CauseCode::Unknown);
  // The problem of that kind with that subject is over.
  void Cleared(ProblemKind kind, const std::wstring& subject);
  // Every problem about subject is over (a bitmap converted at last, say).
  void ClearedAll(const std::wstring& subject);
  // The manager is ending; the last picture and the problems stay readable.
  void Stopped();
  // Writes the status again when the stored one is no longer what was
  // written (another program changed it); reads it at most once a second.
  void Recheck();

  const ManagerStatus::Status& Current() const { return status_; }

 private:
  // Writes the status when it differs from what was last written.
  void Publish();
  void Log(const std::wstring& text);
  // The log's own problem about file stands (or is over), told once.
  void LogProblem(const wchar_t* file, CauseCode cause, bool stands);

  ReportOutput& output_;
  ReportClock& clock_;
  ManagerStatus::Status status_;
  std::wstring written_;  // the text last written successfully
  DateTime checked_{};    // when Recheck last read the store
  bool loggingFault_ = false;  // reporting the log's own problem
};

// A local time as the log writes it: 2026-03-05 14:07:09.
std::wstring LogTime(const DateTime& time);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& text);

}  // namespace Manager
