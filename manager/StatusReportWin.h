// The report's Win32 output: the status into the registry store beside the
// settings, the log into manager.log and manager.log.1 in a folder.
#pragma once

#include <string>

#include "manager/StatusReport.h"

namespace Manager {

// %LOCALAPPDATA%\Quarrow Screenshot Manager; empty when LOCALAPPDATA is not
// known.
std::wstring DefaultLogFolder();

class WindowsReportOutput final : public ReportOutput {
 public:
  explicit WindowsReportOutput(std::wstring logFolder) : folder_(std::move(logFolder)) {}
  bool WriteStatus(const std::wstring& text) override;
  std::uint64_t LogSize() override;
  bool AppendLog(const std::string& bytes) override;
  bool RotateLog() override;
  std::optional<std::wstring> ReadStatus() override;

 private:
  std::wstring LogPath() const;
  std::wstring folder_;
};

class LocalReportClock final : public ReportClock {
 public:
  DateTime Now() override;
};

}  // namespace Manager
