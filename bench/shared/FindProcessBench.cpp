// Milliseconds per FindProcess call for a name that is not running, with the
// machine's normal process list: the settings window asks four times a
// second. Beside it, a bare snapshot walk of the same list as the reference.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

#include "shared/Handles.h"
#include "shared/ProcessesWin.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <class Call>
double MillisecondsPerCall(int calls, Call&& call) {
  call();  // warm up
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < calls; ++i) call();
  QueryPerformanceCounter(&end);
  return Seconds(start, end) * 1000.0 / calls;
}

int SnapshotWalk() {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) ++count;
  return count;
}

}  // namespace

int main() {
  const int processes = SnapshotWalk();
  const int calls = 400;
  std::uint32_t found = 0;
  const double status = MillisecondsPerCall(calls, [&] { found |= FindProcess(L"NoSuchProgram.exe", 0); });
  const double reference = MillisecondsPerCall(calls, [] { SnapshotWalk(); });
  std::printf("processes running: %d\n", processes);
  std::printf("FindProcess, process-status listing: %.3f ms per call\n", status);
  std::printf("reference, bare snapshot walk:       %.3f ms per call\n", reference);
  std::printf("budget: 5 ms per call (four calls a second)%s\n", found ? " [a match was found: not a miss]" : "");
  return status < 5.0 && found == 0 ? 0 : 1;
}
