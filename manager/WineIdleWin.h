// The idle scheduling class asked of Linux when the manager runs under Wine.
#pragma once

#include <chrono>
#include <memory>

#include "manager/WineIdle.h"

namespace WineIdle {

// Whether this process runs under Wine: its ntdll exports wine_get_version.
bool UnderWine();

// /proc read through Wine's Z: drive. The Wine server opens the files, so
// "self" is the server's entry.
std::unique_ptr<ProcFiles> WineProcFiles();

// What this process knows of itself: its arguments and the WINEPREFIX of
// its environment, which a Linux program it starts inherits.
Self ThisManager();

// Under Wine: runs chrt on the manager's own Linux process, which moves
// every thread it has into the idle class (threads made later inherit it),
// and waits up to the timeout for it to have done so. Answers whether it
// did; elsewhere, or when the process is not told apart for certain, or
// chrt cannot be run, it changes nothing.
bool IdleUnderWine(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

}  // namespace WineIdle
