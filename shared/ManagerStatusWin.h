// The manager's status in the registry store beside the settings (Win32).
#pragma once

#include <optional>
#include <string>

#include "shared/ManagerStatus.h"

namespace ManagerStatus {

// The record's text, written in one registry call so that a reader sees the
// old text or the new one and never part of either; false on failure.
bool Write(const std::wstring& text);
// The text stored, empty when there is none or it cannot be read.
std::wstring ReadText();
// Decoded; nothing when missing or unreadable.
std::optional<Status> Read();

}  // namespace ManagerStatus
