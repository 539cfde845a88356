// What the manager writes and where, shared by both programs through the
// settings store: the format (JPEG, PNG or both), the folder the pictures are
// filed under and the style of their names. A value that stands for none of
// its choices (none, empty, misspelt, a folder that is no absolute path)
// means the default, which is what a player who changed nothing has always
// had: JPEG, Documents\My Games\<game>\Screen Shots, "Mar 5 2011 14_07_09".
// A stored value is never rewritten: a folder the player typed stays theirs
// to mend.
#pragma once

#include <optional>
#include <string>

#include "shared/SettingsKeys.h"

namespace OutputSettings {

enum class Format { Jpeg, Png, JpegPng };
enum class Naming { Classic, Sortable };

struct Output {
  Format Kind = Format::Jpeg;
  // Empty: the default folder under the documents.
  std::wstring SaveFolder;
  Naming Names = Naming::Classic;
};

// Stored texts as the window writes them: "JPEG", "PNG", "JPEG+PNG";
// "Classic", "Sortable". Read in any case, with surrounding spaces.
std::optional<Format> ParseFormat(const std::wstring& stored);
std::wstring FormatText(Format format);
std::optional<Naming> ParseNaming(const std::wstring& stored);
std::wstring NamingText(Naming naming);
// The folder a stored text names, without surrounding spaces, quotes or a
// trailing backslash (a drive's root keeps its own); empty for the default
// and for a text that is no absolute path (a drive letter, colon and
// backslash, or a UNC name).
std::wstring ParseSaveFolder(const std::wstring& stored);

inline bool WritesJpeg(Format format) { return format != Format::Png; }
inline bool WritesPng(Format format) { return format != Format::Jpeg; }

// The folder a game's pictures go to: <SaveFolder>\<name>, or by default
// <documents>\My Games\<name>\Screen Shots.
std::wstring TargetFolder(const std::wstring& documents, const std::wstring& saveFolder,
                          const std::wstring& folderName);

// All three from a settings store (GetSetting of the shared store, or a
// program's port to it).
template <class Store>
Output Load(Store& store) {
  using namespace SettingsKeys;
  Output output;
  output.Kind = ParseFormat(store.GetSetting(Application, FormatSection, ValueKey, L"")).value_or(Format::Jpeg);
  output.SaveFolder = ParseSaveFolder(store.GetSetting(Application, SaveFolderSection, ValueKey, L""));
  output.Names = ParseNaming(store.GetSetting(Application, NamingSection, ValueKey, L"")).value_or(Naming::Classic);
  return output;
}

}  // namespace OutputSettings
