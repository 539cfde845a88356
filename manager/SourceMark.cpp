/*
 * Writes a line of text into a picture that names the bitmap it was made from, and reads it back
 * to tell whether an existing picture already stands for a bitmap. The text is built as a JPEG
 * comment segment; comments found in PNG and the private end chunk of WebP are wrapped as such a
 * segment too, so ReadSourceRecord parses all three. The head readers take a file's first bytes
 * and tell whether a longer read could add anything, while the end checks take its last bytes.
 * MadeFrom then compares records, and refuses a picture whose Whole flag is not set.
 */
#include "manager/SourceMark.h"

#include <algorithm>
#include <cstdio>

#include "imaging/JpegHeader.h"
#include "imaging/WebpWriter.h"
#include "manager/ContentChecksum.h"

namespace FileWatch {
namespace {

// Appends one code point as one to four bytes: U+00E9 becomes C3 A9. A surrogate without its
// partner takes the three-byte branch, D800 giving ED A0 80, so names that differ only there still
// give different records.
void PutUtf8(std::vector<std::uint8_t>& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

namespace {

constexpr char ContentTag[] = ", content CRC-32 ";
// Without the closing NUL, which is not written into the record: 17 bytes.
constexpr std::size_t TagLength = sizeof(ContentTag) - 1;
constexpr char RecordStart[] = "Made from ";

// Reads exactly eight bytes, so the caller checks the length first. Only capital digits pass, as
// %08X writes them: "0000001F" gives 31, "0000001f" gives nothing.
std::optional<std::uint32_t> Hex8(const std::uint8_t* text) {
  std::uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

// Builds a record such as "Made from shot.bmp, 1000 bytes, written 5, folder 0000002A, content
// CRC-32 0000001F". ReadSourceRecord depends on the opening words and on the checksum coming last,
// and MadeFrom compares the rest byte for byte, so a change of wording would stop earlier pictures
// from matching.
imaging::JpegMarker SourceMarker(std::int32_t folderKey, const std::wstring& name, std::uint64_t size,
                                 std::uint64_t lastWrite, std::uint32_t content) {
  imaging::JpegMarker marker;
  marker.code = 0xFE;
  std::vector<std::uint8_t>& out = marker.data;
  PutText(out, RecordStart);
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(name[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size()) {
      const auto low = static_cast<std::uint32_t>(name[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // A surrogate pair makes one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600. The
        // low half is then skipped.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    PutUtf8(out, c);
  }
  // The name stays out of this buffer, so its length does not matter here. With both 64-bit
  // numbers at 20 digits the text is 100 characters and a NUL.
  char fields[128];
  std::snprintf(fields, sizeof(fields), ", %llu bytes, written %llu, folder %08X%s%08X",
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(lastWrite),
                static_cast<std::uint32_t>(folderKey), ContentTag, content);
  PutText(out, fields);
  return marker;
}

// Splits a record into the text before the content tag and the checksum after it. A record without
// a readable checksum is still accepted, with its whole text in Names and Content empty.
std::optional<SourceRecord> ReadSourceRecord(const imaging::JpegMarker& segment) {
  const std::vector<std::uint8_t>& data = segment.data;
  const std::string start = RecordStart;
  if (segment.code != 0xFE || data.size() < start.size() || !std::equal(start.begin(), start.end(), data.begin())) {
    return std::nullopt;
  }
  SourceRecord record{data, std::nullopt};
  if (data.size() >= TagLength + 8) {
    // Counted back from the end, so a file name that happens to contain the tag's words is not
    // mistaken for it.
    const std::size_t tag = data.size() - 8 - TagLength;
    if (std::equal(ContentTag, ContentTag + TagLength, data.begin() + static_cast<std::ptrdiff_t>(tag))) {
      if (const auto content = Hex8(data.data() + data.size() - 8)) {
        record.Names.resize(tag);
        record.Content = content;
      }
    }
  }
  return record;
}

PictureFound ReadJpegFound(const std::vector<std::uint8_t>& jpegStart) {
  PictureFound found;
  const auto header = imaging::ReadJpegHeader(jpegStart);
  if (!header) return found;
  for (const imaging::JpegMarker& segment : header->segments) {
    if (auto record = ReadSourceRecord(segment)) found.Records.push_back(std::move(*record));
  }
  found.Width = header->width;
  found.Height = header->height;
  return found;
}

// FF D9 is the JPEG end-of-image marker; bytes after it make the answer false.
bool EndsAsJpeg(const std::vector<std::uint8_t>& jpegEnd) {
  return jpegEnd.size() >= 2 && jpegEnd[jpegEnd.size() - 2] == 0xFF && jpegEnd.back() == 0xD9;
}

// The bitmap's record must be split as ReadSourceRecord does it, with the checksum in Content and
// not in Names. One matching record among several is enough. A width of 0 means the bitmap's size
// is unknown, and then records without a checksum do not match.
bool MadeFrom(const PictureFound& picture, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
  if (!picture.Whole) return false;
  return std::any_of(picture.Records.begin(), picture.Records.end(), [&](const SourceRecord& record) {
    if (record.Names != bitmap.Names) return false;
    // The checksum decides alone here; the pixel sizes are not consulted.
    if (record.Content) return record.Content == bitmap.Content;
    // Written before records carried the content: a picture of another size
    // under the same name, size and time is surely another screenshot.
    return width != 0 && picture.Width == width && picture.Height == height;
  });
}

// True means a longer start is not needed, which includes bytes in which no header was found.
bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart) {
  const auto header = imaging::ReadJpegHeader(jpegStart);
  return !header || header->complete;
}

namespace {

constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t PngEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr char CommentKeyword[] = "Comment";

// PNG stores its numbers high byte first. The casts come before the shifts, as a byte would
// otherwise be shifted as a signed int.
std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The text of a Comment chunk as PNG writers keep it: tEXt, or an iTXt
// without compression (the writer's choice for a text outside ASCII).
std::optional<std::vector<std::uint8_t>> CommentText(const std::string& type, std::span<const std::uint8_t> data) {
  const std::size_t keyword = sizeof(CommentKeyword);  // with its NUL
  // The NUL is compared too, so a longer keyword that begins with "Comment" is not taken.
  if (data.size() < keyword || !std::equal(CommentKeyword, CommentKeyword + keyword, data.begin())) {
    return std::nullopt;
  }
  std::span<const std::uint8_t> rest = data.subspan(keyword);
  if (type == "iTXt") {
    // Compression flag and method, then the language tag and the
    // translated keyword, each ended by a NUL.
    if (rest.size() < 2 || rest[0] != 0) return std::nullopt;
    rest = rest.subspan(2);
    // Either field may be empty and is then just its NUL; a missing NUL means the chunk is
    // malformed.
    for (int field = 0; field < 2; ++field) {
      const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
      if (nul == rest.end()) return std::nullopt;
      rest = rest.subspan(static_cast<std::size_t>(nul - rest.begin()) + 1);
    }
  } else if (type != "tEXt") {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(rest.begin(), rest.end());
}

struct PngHead {
  PictureFound Found;
  bool Complete = false;  // up to the pixels, or no PNG: no longer read tells more
};

// Walks the chunks from the signature up to the first IDAT or IEND, taking the size from IHDR and
// records from comments on the way. Comments placed after the pixels are not seen.
PngHead ReadPngHead(const std::vector<std::uint8_t>& bytes) {
  PngHead head;
  const std::size_t signature = sizeof(PngSignature);
  if (bytes.size() < signature) {
    // Too short to judge by the full signature: bytes that agree so far, or none at all, ask for
    // more, while one that differs settles that this is no PNG.
    head.Complete = !std::equal(bytes.begin(), bytes.end(), PngSignature);
    return head;
  }
  if (!std::equal(PngSignature, PngSignature + signature, bytes.begin())) {
    head.Complete = true;
    return head;
  }
  std::size_t at = signature;
  bool sized = false;
  // The cut check below lets at move on only past a chunk that fits, so this subtraction cannot
  // wrap.
  while (bytes.size() - at >= 8) {
    const std::uint32_t length = Big32(&bytes[at]);
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // Tested before the cut check, because the pixel data usually reaches far past the bytes read
    // and its length does not matter here.
    if (sized && (type == "IDAT" || type == "IEND")) {
      head.Complete = true;
      return head;
    }
    // The first comparison keeps the second subtraction from wrapping. With 30 bytes, at 8 and
    // length 13, 14 bytes follow the chunk's head: the data fits, but 1 byte is left for a
    // checksum of 4.
    if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) return head;  // cut here
    const std::span<const std::uint8_t> typeAndData(&bytes[at + 4], 4 + std::size_t{length});
    // A PNG chunk's checksum covers its type and data but not its length. After IHDR, a chunk that
    // fails it is passed over and the walk goes on.
    const bool sound = ContentChecksum(typeAndData) == Big32(&bytes[at + 8 + length]);
    const std::span<const std::uint8_t> data = typeAndData.subspan(4);
    if (!sized) {
      // The first chunk is the picture's size, or this is no PNG.
      if (type != "IHDR" || length != 13 || !sound) {
        head.Complete = true;
        return head;
      }
      head.Found.Width = Big32(&data[0]);
      head.Found.Height = Big32(&data[4]);
      sized = true;
    } else if (sound) {
      if (auto text = CommentText(type, data)) {
        if (auto record = ReadSourceRecord(imaging::JpegMarker{0xFE, std::move(*text)})) {
          head.Found.Records.push_back(std::move(*record));
        }
      }
    }
    // Length, type and checksum take 12 bytes besides the data: after IHDR, 8 + 12 + 13 = 33.
    at += 12 + std::size_t{length};
  }
  return head;
}

}  // namespace

PictureFound ReadPngFound(const std::vector<std::uint8_t>& pngStart) { return ReadPngHead(pngStart).Found; }

// The file must end in exactly the empty IEND chunk, so a cut file or one with bytes added behind
// it fails.
bool EndsAsPng(const std::vector<std::uint8_t>& pngEnd) {
  return pngEnd.size() >= sizeof(PngEnd) &&
         std::equal(std::begin(PngEnd), std::end(PngEnd), pngEnd.end() - sizeof(PngEnd));
}

bool HoldsWholePngHead(const std::vector<std::uint8_t>& pngStart) { return ReadPngHead(pngStart).Complete; }

namespace {

constexpr std::size_t RiffHead = 12;  // "RIFF", the size, "WEBP"

std::uint32_t Little32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
std::uint32_t Little24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
// Needs at to be no greater than the size, or the subtraction wraps.
bool IsType(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* type) {
  return bytes.size() - at >= 4 && std::equal(type, type + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

struct WebpHead {
  PictureFound Found;
  bool Complete = false;  // the first chunk's head, or no WebP: no longer read tells more
};

WebpHead ReadWebpHead(const std::vector<std::uint8_t>& bytes) {
  WebpHead head;
  const std::uint8_t riff[RiffHead] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  for (std::size_t i = 0; i < std::min(bytes.size(), RiffHead); ++i) {
    // Bytes 4 to 7 hold the file's size, which varies, and are left out. A short start that agrees
    // so far falls through to the length check and stays incomplete.
    if ((i < 4 || i >= 8) && bytes[i] != riff[i]) {
      head.Complete = true;
      return head;
    }
  }
  if (bytes.size() < RiffHead + 8) return head;
  const std::uint32_t length = Little32(&bytes[RiffHead + 4]);
  const std::size_t data = RiffHead + 8;
  if (IsType(bytes, RiffHead, "VP8X")) {
    if (bytes.size() < data + 10) return head;
    if (length >= 10) {
      // VP8X keeps each side less one in 24 bits: 7F 07 00 reads as 1919, a width of 1920.
      head.Found.Width = 1 + Little24(&bytes[data + 4]);
      head.Found.Height = 1 + Little24(&bytes[data + 7]);
    }
  } else if (IsType(bytes, RiffHead, "VP8L")) {
    if (bytes.size() < data + 5) return head;
    if (length >= 5 && bytes[data] == 0x2F) {
      // VP8L packs both sides, each less one, into 14 bits apiece with the width lowest: 010DC77F
      // gives 1919 and 1079, so 1920 by 1080.
      const std::uint32_t bits = Little32(&bytes[data + 1]);
      head.Found.Width = 1 + (bits & 0x3FFF);
      head.Found.Height = 1 + (bits >> 14 & 0x3FFF);
    }
  }
  // Also reached for a first chunk of another type or with too small a length: the size stays
  // unset, but more bytes would not change that.
  head.Complete = true;
  return head;
}

// Where the private chunk that ends the bytes begins; nothing when none
// does. Its type and length sit where no record's text can fake them: a
// record holds no NUL, and any length it could hold reaches past the end.
std::optional<std::size_t> EndChunkAt(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  // Starts at the last place where an 8-byte chunk head still fits and steps back towards the
  // front.
  for (std::size_t at = bytes.size() - 8;; --at) {
    if (IsType(bytes, at, imaging::WebpSourceChunk)) {
      const std::uint64_t length = Little32(&bytes[at + 4]);
      // An odd length is followed by one padding byte: 61 bytes of data must leave 8 + 61 + 1 = 70
      // from at to the end. The 64-bit length keeps a huge value from wrapping into a false match.
      if (at + 8 + length + length % 2 == bytes.size()) return at;
    }
    if (at == 0) return std::nullopt;
  }
}

}  // namespace

// Gives the size only; the records come from ReadWebpEndRecords, which needs the file's last
// bytes.
PictureFound ReadWebpFound(const std::vector<std::uint8_t>& webpStart) { return ReadWebpHead(webpStart).Found; }

bool HoldsWholeWebpHead(const std::vector<std::uint8_t>& webpStart) { return ReadWebpHead(webpStart).Complete; }

std::vector<SourceRecord> ReadWebpEndRecords(const std::vector<std::uint8_t>& webpEnd) {
  std::vector<SourceRecord> records;
  const std::optional<std::size_t> at = EndChunkAt(webpEnd);
  if (!at) return records;
  const auto from = webpEnd.begin() + static_cast<std::ptrdiff_t>(*at + 8);
  // Cut to the stored length, without the padding byte, which would push the checksum off the end
  // where ReadSourceRecord looks for it.
  const imaging::JpegMarker chunk{0xFE, {from, from + Little32(&webpEnd[*at + 4])}};
  if (auto record = ReadSourceRecord(chunk)) records.push_back(std::move(*record));
  return records;
}

// Asks for the private source chunk at the very end, so a WebP file that lacks it answers false
// even when complete.
bool EndsAsWebp(const std::vector<std::uint8_t>& webpEnd) { return EndChunkAt(webpEnd).has_value(); }

}  // namespace FileWatch
