// The record a JPEG, PNG or WebP carries of the bitmap it was made from, so that a
// bitmap whose picture already stands (a run ended before the bitmap was
// deleted, a bitmap that cannot be deleted) is never converted a second time,
// and a new picture under the same name, size and time is never taken for it.
// A JPEG carries it as a comment segment, a PNG as a Comment text chunk, a
// WebP as its private chunk, the file's last.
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

// What is known of a JPEG or PNG found under a candidate name: the source
// records its head carries, its picture's size and whether the file ends as
// one of its kind.
struct PictureFound {
  std::vector<SourceRecord> Records;
  std::uint32_t Width = 0, Height = 0;
  bool Whole = false;
};
// The records and the frame size of the JPEG whose first bytes are given.
PictureFound ReadJpegFound(const std::vector<std::uint8_t>& jpegStart);
// Whether the last bytes of a file close a JPEG.
bool EndsAsJpeg(const std::vector<std::uint8_t>& jpegEnd);

// The records (Comment texts, tEXt or iTXt, before the pixels) and the size
// (IHDR) of the PNG whose first bytes are given; a chunk whose CRC fails
// says nothing, and a file that does not open with a sound IHDR is no PNG.
PictureFound ReadPngFound(const std::vector<std::uint8_t>& pngStart);
// Whether the last bytes of a file are a whole IEND chunk.
bool EndsAsPng(const std::vector<std::uint8_t>& pngEnd);

// The size (VP8X, or a lone VP8L) of the WebP whose first bytes are given;
// its records close the file and are read from its end (ReadWebpEndRecords).
// A file that does not open as a RIFF WebP is none.
PictureFound ReadWebpFound(const std::vector<std::uint8_t>& webpStart);
// The records of a WebP's last bytes: the private chunk (imaging's
// WebpSourceChunk) that ends them exactly, RIFF padding included; none for
// a file cut short, which lost it.
std::vector<SourceRecord> ReadWebpEndRecords(const std::vector<std::uint8_t>& webpEnd);
// Whether the last bytes of a file are a whole private chunk, as every WebP
// with a record ends.
bool EndsAsWebp(const std::vector<std::uint8_t>& webpEnd);

// Whether the picture was made from the bitmap at hand (its record, as
// SourceMarker writes it, and its decoded size): the same names and the
// same content checksum; a record without one counts only with the same
// picture size. Never for a file that is not whole.
bool MadeFrom(const PictureFound& picture, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height);

// Whether those bytes hold the JPEG's (or PNG's) whole head, so that no
// longer read of the file can change the answer.
bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart);
bool HoldsWholePngHead(const std::vector<std::uint8_t>& pngStart);
bool HoldsWholeWebpHead(const std::vector<std::uint8_t>& webpStart);

}  // namespace FileWatch
