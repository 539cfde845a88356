// The kinds of file a picture is saved as, each one row: its name as the
// settings store it and its extension. Free of the encoders, so that the
// settings and the manager's decisions can name a kind without them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace imaging {

// In the order a screenshot's files are written.
enum class PictureKind : std::uint8_t { Jpeg, Png, Webp };

struct PictureKindRow {
  PictureKind Kind;
  const wchar_t* Name;       // as stored: "JPEG", "PNG", "WEBP"
  const wchar_t* Extension;  // lower case, with its dot
};

inline constexpr std::array<PictureKindRow, 3> PictureKinds{{
    {PictureKind::Jpeg, L"JPEG", L".jpg"},
    {PictureKind::Png, L"PNG", L".png"},
    {PictureKind::Webp, L"WEBP", L".webp"},
}};

static_assert(PictureKinds[0].Kind == PictureKind::Jpeg && PictureKinds[1].Kind == PictureKind::Png &&
                  PictureKinds[2].Kind == PictureKind::Webp,
              "rows in the order of the kinds");

constexpr const PictureKindRow& RowOf(PictureKind kind) { return PictureKinds[static_cast<std::size_t>(kind)]; }
constexpr const wchar_t* ExtensionOf(PictureKind kind) { return RowOf(kind).Extension; }

// A set of kinds, listed in the table's order.
class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<PictureKind> kinds) {
    for (const PictureKind kind : kinds) Add(kind);
  }
  constexpr void Add(PictureKind kind) { bits_ |= Bit(kind); }
  constexpr bool Has(PictureKind kind) const { return (bits_ & Bit(kind)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(KindSet, KindSet) = default;

 private:
  static constexpr std::uint32_t Bit(PictureKind kind) { return std::uint32_t{1} << static_cast<unsigned>(kind); }
  std::uint32_t bits_ = 0;
};

}  // namespace imaging
