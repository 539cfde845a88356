// What the manager knows of each kind of picture it files, one row a kind:
// how its head (or end) is read for source records, what makes the file whole, and
// whether it is read back against the picture before the bitmap goes. The
// kind's name and extension are its row in imaging/PictureKind.h; its save
// is the picture's. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureKind.h"
#include "manager/SourceMark.h"

namespace FileWatch {

struct OutputFormat {
  imaging::PictureKind Kind;
  // The source records and picture size the file's first bytes carry.
  PictureFound (*ReadFound)(const std::vector<std::uint8_t>& start);
  // Whether those bytes hold the whole head, so that no longer read of the
  // file can change what ReadFound answers.
  bool (*HoldsHead)(const std::vector<std::uint8_t>& start);
  // Whether the file's last EndBytes bytes close a file of the kind.
  std::size_t EndBytes;
  bool (*EndsWhole)(const std::vector<std::uint8_t>& end);
  // Where the records close the file instead (WebP): those its last
  // EndBytes bytes carry. Null where the head carries them.
  std::vector<SourceRecord> (*ReadEndRecords)(const std::vector<std::uint8_t>& end);
  // Lossless: it counts only once read back as the very pixels.
  bool ReadBack;
};

const OutputFormat& FormatOf(imaging::PictureKind kind);
// The kinds of a set, in the order their files are written.
std::vector<imaging::PictureKind> KindsIn(imaging::KindSet kinds);
// The kind whose extension ends the path, in any case.
std::optional<imaging::PictureKind> KindOfPath(const std::wstring& path);

}  // namespace FileWatch
