/*
 * Ties each picture kind to the functions that read its records and check its ends, in one
 * constant table that FormatOf looks up. KindsIn and KindOfPath go through imaging::PictureKinds
 * instead, so their answers follow that table's order.
 */
#include "manager/OutputFormats.h"

#include <array>

#include "shared/Utilities.h"

namespace FileWatch {

namespace {

using imaging::PictureKind;

// In the order of imaging::PictureKinds.
constexpr std::array<OutputFormat, imaging::PictureKinds.size()> Formats{{
    {PictureKind::Jpeg, ReadJpegFound, HoldsWholeHead, 2, EndsAsJpeg, nullptr, false},
    {PictureKind::Png, ReadPngFound, HoldsWholePngHead, 12, EndsAsPng, nullptr, true},
    // The record follows the image data; a file name's record fits well
    // within the last 4 KiB.
    {PictureKind::Webp, ReadWebpFound, HoldsWholeWebpHead, 4096, EndsAsWebp, ReadWebpEndRecords, true},
}};
// FormatOf uses the kind's value as the index, so a row out of place would judge one kind's files
// by another's functions.
static_assert(Formats[0].Kind == PictureKind::Jpeg && Formats[1].Kind == PictureKind::Png &&
                  Formats[2].Kind == PictureKind::Webp,
              "rows in the order of the kinds");

}  // namespace

const OutputFormat& FormatOf(PictureKind kind) { return Formats[static_cast<std::size_t>(kind)]; }

std::vector<PictureKind> KindsIn(imaging::KindSet kinds) {
  std::vector<PictureKind> listed;
  for (const imaging::PictureKindRow& row : imaging::PictureKinds) {
    if (kinds.Has(row.Kind)) listed.push_back(row.Kind);
  }
  return listed;
}

std::optional<PictureKind> KindOfPath(const std::wstring& path) {
  const std::wstring lower = LowerCase(path);
  for (const imaging::PictureKindRow& row : imaging::PictureKinds) {
    const std::wstring extension = row.Extension;
    // Only the path is lower-cased, so a row's extension must be lower case to match. The length
    // test keeps the subtraction from wrapping.
    if (lower.size() >= extension.size() && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0) {
      return row.Kind;
    }
  }
  return std::nullopt;
}

}  // namespace FileWatch
