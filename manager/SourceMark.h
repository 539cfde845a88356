// The record a JPEG carries of the bitmap it was made from, so that a bitmap
// whose JPEG already stands (a run ended before the bitmap was deleted, a
// bitmap that cannot be deleted) is never converted a second time, and a new
// picture under the same name, size and time is never taken for it.
// Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/JpegExtras.h"

namespace FileWatch {

// A comment segment naming the bitmap, its size and last-write time, the
// checksum key of its folder (two folders of one game file into one target)
// and the checksum of its bytes. JPEGs of earlier versions carry the same
// record without the content checksum.
imaging::JpegMarker SourceMarker(std::int32_t folderKey, const std::wstring& name, std::uint64_t size,
                                 std::uint64_t lastWrite, std::uint32_t content);

// A source record read back: the text that names the bitmap (name, size,
// time, folder) and its content checksum, which older records lack.
struct SourceRecord {
  std::vector<std::uint8_t> Names;
  std::optional<std::uint32_t> Content;
};
// Nothing when the segment is no source record.
std::optional<SourceRecord> ReadSourceRecord(const imaging::JpegMarker& segment);

// What is known of a JPEG found under a candidate name: the source records
// its head carries, its frame's size and whether the file ends as a JPEG.
struct JpegFound {
  std::vector<SourceRecord> Records;
  std::uint32_t Width = 0, Height = 0;
  bool Whole = false;
};
// The records and the frame size of the JPEG whose first bytes are given.
JpegFound ReadJpegFound(const std::vector<std::uint8_t>& jpegStart);
// Whether the last bytes of a file close a JPEG.
bool EndsAsJpeg(const std::vector<std::uint8_t>& jpegEnd);

// Whether the JPEG was made from the bitmap at hand (its record, as
// SourceMarker writes it, and its decoded size): the same names and the
// same content checksum; a record without one counts only with the same
// picture size. Never for a JPEG that is not whole.
bool MadeFrom(const JpegFound& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height);

// Whether those bytes hold the JPEG's whole head, so that no longer read of
// the file can change the answer.
bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart);

}  // namespace FileWatch
