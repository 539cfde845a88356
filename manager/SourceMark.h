// The record a JPEG carries of the bitmap it was made from, so that a bitmap
// whose JPEG already stands (a run ended before the bitmap was deleted, a
// bitmap that cannot be deleted) is never converted a second time.
// Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JpegExtras.h"

namespace FileWatch {

// A comment segment naming the bitmap, its size and last-write time, and the
// checksum key of its folder (two folders of one game file into one target).
imaging::JpegMarker SourceMarker(std::int32_t folderKey, const std::wstring& name, std::uint64_t size,
                                 std::uint64_t lastWrite);

// Whether the JPEG whose first bytes are given carries the marker.
bool CarriesMarker(const std::vector<std::uint8_t>& jpegStart, const imaging::JpegMarker& marker);
// Whether those bytes hold the JPEG's whole head, so that no longer read of
// the file can change the answer.
bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart);

}  // namespace FileWatch
