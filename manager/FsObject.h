// The folder object of the manager: whether a folder exists and the names of
// its own files (no sub-folders, no descent). Failures raise a Fault.
#pragma once

#include <functional>
#include <string>

namespace FsObject {

bool FolderExists(const std::wstring& path);
// Hands each file's name to visit, in the platform's order, until visit
// answers false.
void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit);

}  // namespace FsObject
