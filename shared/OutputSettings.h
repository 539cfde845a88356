// What the manager writes and where, shared by both programs through the
// settings store: the formats (a set of the kinds in imaging/PictureKind.h), the folder the pictures are
// filed under and the style of their names. A value that stands for none of
// its choices (none, empty, misspelt, a folder that is no absolute path)
// means the default, which is what a player who changed nothing has always
// had: JPEG, Documents\My Games\<game>\Screen Shots, "Mar 5 2011 14_07_09".
// A stored value is never rewritten: a folder the player typed stays theirs
// to mend.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "imaging/PictureKind.h"
#include "shared/SettingsKeys.h"

namespace OutputSettings {

// The window's choices of formats.
enum class Format { Jpeg, Png, JpegPng, Webp, JpegWebp };
inline constexpr std::array<Format, 5> FormatChoices{Format::Jpeg, Format::Png, Format::JpegPng, Format::Webp,
                                                     Format::JpegWebp};
enum class Naming { Classic, Sortable };

struct Output {
  // What the manager writes, never empty.
  imaging::KindSet Formats{imaging::PictureKind::Jpeg};
  // The window's choice that stands for Formats.
  Format Kind = Format::Jpeg;
  // Empty: the default folder under the documents.
  std::wstring SaveFolder;
  Naming Names = Naming::Classic;
};

// Stored formats: the kinds' names joined by "+" in the order of their table
// ("JPEG", "PNG", "JPEG+PNG", "WEBP", "JPEG+WEBP"), each once, and only the
// sets the window offers: two lossless copies of one screenshot were never a
// choice. Read in any case, with surrounding spaces.
std::optional<imaging::KindSet> ParseFormats(const std::wstring& stored);
std::wstring FormatsText(imaging::KindSet formats);
imaging::KindSet KindsOf(Format format);
// The window's choice of a stored text, as the window writes it; nothing
// for a set the window does not offer. "Classic", "Sortable" likewise.
std::optional<Format> ParseFormat(const std::wstring& stored);
std::wstring FormatText(Format format);
std::optional<Naming> ParseNaming(const std::wstring& stored);
std::wstring NamingText(Naming naming);
// The folder a stored text names, without surrounding spaces, quotes or a
// trailing backslash (a drive's root keeps its own); empty for the default
// and for a text that is no absolute path (a drive letter, colon and
// backslash, or a UNC name).
std::wstring ParseSaveFolder(const std::wstring& stored);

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
  const std::wstring formats = store.GetSetting(Application, FormatSection, ValueKey, L"");
  output.Formats = ParseFormats(formats).value_or(KindsOf(Format::Jpeg));
  output.Kind = ParseFormat(formats).value_or(Format::Jpeg);
  output.SaveFolder = ParseSaveFolder(store.GetSetting(Application, SaveFolderSection, ValueKey, L""));
  output.Names = ParseNaming(store.GetSetting(Application, NamingSection, ValueKey, L"")).value_or(Naming::Classic);
  return output;
}

}  // namespace OutputSettings
