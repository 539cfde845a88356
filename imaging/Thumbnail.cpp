/*
 * Turns a JPEG or PNG into a small RGB picture, or into a failed answer that carries a reason. The
 * three entry points wrap their input as a reader of byte ranges, and the first bytes read through
 * it pick the decoder. Both decoders hand rows from the top down to one box averager, which needs
 * a source at least as large as its target; FitInto and JpegScaleEighths see to that by never
 * enlarging and never scaling below the target. libjpeg's errors come back by longjmp, exceptions
 * are caught at the entry points, and both end as failed answers.
 */
#include "imaging/Thumbnail.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "imaging/FileIO.h"
#include "shared/Fault.h"

namespace imaging {
namespace {

// No screenshot is larger: the BMP reader refuses more.
constexpr std::uint32_t MostSide = 65500;
// What a progressive JPEG's coefficients may take; more is a failure, not a
// thumbnail that takes the machine's memory.
constexpr long MostJpegMemory = 256L << 20;

Thumbnail Failed(std::wstring reason) {
  Thumbnail failed;
  failed.Reason = std::move(reason);
  return failed;
}

// Averages whole blocks of source pixels into each thumbnail pixel, taking
// the source a row at a time.
class BoxScaler {
 public:
  // Each source column is mapped once to its thumbnail column: 5 columns into 2 give 0, 0, 0, 1,
  // 1, so the counts are 3 and 2. A target wider than the source would leave a count of zero, by
  // which Flush would divide.
  BoxScaler(Size2 from, Size2 to)
      : from_(from), to_(to), columnOf_(from.Width), columnCount_(to.Width, 0), sums_(std::size_t{to.Width} * 3, 0) {
    for (std::uint32_t x = 0; x < from.Width; ++x) {
      columnOf_[x] = static_cast<std::uint32_t>(std::uint64_t{x} * to.Width / from.Width);
      ++columnCount_[columnOf_[x]];
    }
    out_.Width = to.Width;
    out_.Height = to.Height;
    out_.Rgb.assign(std::size_t{to.Width} * to.Height * 3, 0);
  }

  // Rows must come in ascending order. A change of thumbnail row writes out the finished one
  // first, and a return to an earlier row would overwrite it.
  void Add(std::uint32_t y, const std::uint8_t* rgb) {
    const auto row = static_cast<std::uint32_t>(std::uint64_t{y} * to_.Height / from_.Height);
    if (row != row_) Flush();
    row_ = row;
    for (std::uint32_t x = 0; x < from_.Width; ++x, rgb += 3) {
      std::uint64_t* sum = &sums_[std::size_t{columnOf_[x]} * 3];
      sum[0] += rgb[0];
      sum[1] += rgb[1];
      sum[2] += rgb[2];
    }
    ++rowsIn_;
    ++rowsSeen_;
  }

  // Ok only when every source row came.
  Thumbnail Finish(std::wstring shortReason) {
    // The last thumbnail row has no successor to trigger its flush, so it is written here.
    Flush();
    if (rowsSeen_ != from_.Height) return Failed(std::move(shortReason));
    out_.Ok = true;
    return std::move(out_);
  }

 private:
  void Flush() {
    // Nothing is pending before the first source row, when Add may call this, nor after a flush.
    if (rowsIn_ == 0) return;
    std::uint8_t* out = out_.Rgb.data() + std::size_t{row_} * to_.Width * 3;
    for (std::uint32_t x = 0; x < to_.Width; ++x) {
      // The source pixels in this box: columns times rows. Adding half of it rounds to nearest, so
      // a sum of 10 over 4 pixels gives 12 / 4 = 3.
      const std::uint64_t count = std::uint64_t{columnCount_[x]} * rowsIn_;
      for (std::size_t c = 0; c < 3; ++c) {
        std::uint64_t& sum = sums_[std::size_t{x} * 3 + c];
        *out++ = static_cast<std::uint8_t>((sum + count / 2) / count);
        sum = 0;
      }
    }
    rowsIn_ = 0;
  }

  Size2 from_, to_;
  std::vector<std::uint32_t> columnOf_;
  std::vector<std::uint32_t> columnCount_;
  // Three sums a thumbnail column, 64 bits wide because a box may cover a whole large picture,
  // whose sum would not fit 32.
  std::vector<std::uint64_t> sums_;
  std::uint32_t row_ = 0;
  std::uint32_t rowsIn_ = 0;
  std::uint32_t rowsSeen_ = 0;
  Thumbnail out_;
};

// pub must stay the first member: libjpeg hands back a pointer to it, which the callbacks cast to
// the whole record.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool warned = false;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that error_exit does not return, and its default ends the process. The text is
// formatted before the jump, while libjpeg's state still describes the error.
void JumpBack(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// A warning means damaged data (a truncated file reads on as grey): no
// thumbnail of it.
void NoteMessage(j_common_ptr info, int level) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  // Negative levels are warnings, the others trace output. The first warning's text is kept, as
  // later ones tend to follow from it.
  if (level < 0 && !err->warned) {
    err->warned = true;
    info->err->format_message(info, err->message);
  }
}

// Everything the jump may cross lives here, outside the function that sets it.
struct JpegRun {
  jpeg_decompress_struct info{};
  JpegError err;
  // Set once jpeg_create_decompress has returned, so the destructor does not destroy a struct that
  // was never set up.
  bool created = false;
  Size2 box;
  std::optional<BoxScaler> scaler;
  // Holds a refusal decided here rather than by libjpeg; RunJpeg then still returns true.
  std::optional<Thumbnail> result;
  JpegRun() = default;
  // info.err points into this object's own err, so a copy would point at the wrong record.
  JpegRun(const JpegRun&) = delete;
  JpegRun& operator=(const JpegRun&) = delete;
  ~JpegRun() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// False when libjpeg gave up (its text in run.err.message).
bool RunJpeg(JpegRun& run, std::span<const std::uint8_t> file) {
  run.info.err = jpeg_std_error(&run.err.pub);
  run.err.pub.error_exit = JumpBack;
  run.err.pub.emit_message = NoteMessage;
  // Has to precede the libjpeg calls that can fail. A jump skips destructors, so no local below
  // may need one; the scaler lives in run for that reason.
  if (setjmp(run.err.jump)) return false;
  jpeg_create_decompress(&run.info);
  run.created = true;
  run.info.mem->max_memory_to_use = MostJpegMemory;
  jpeg_mem_src(&run.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&run.info, TRUE);
  const Size2 picture{run.info.image_width, run.info.image_height};
  if (picture.Width == 0 || picture.Height == 0 || picture.Width > MostSide || picture.Height > MostSide) {
    run.result = Failed(L"the JPEG's size is no screenshot's");
    return true;
  }
  // jpeg_read_header sets the output defaults and jpeg_start_decompress fixes them, so the colour
  // space and scale are chosen between the two.
  const Size2 target = FitInto(picture, run.box);
  run.info.out_color_space = JCS_RGB;
  run.info.scale_num = JpegScaleEighths(picture, target);
  run.info.scale_denom = 8;
  run.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&run.info);
  if (run.info.output_components != 3) {
    run.result = Failed(L"the JPEG's colours cannot be read as RGB");
    return true;
  }
  // The averager starts from the size libjpeg delivers after its own scaling, not from the
  // picture's size.
  const Size2 scaled{run.info.output_width, run.info.output_height};
  run.scaler.emplace(scaled, target);
  JSAMPARRAY row = (*run.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&run.info), JPOOL_IMAGE,
                                                 run.info.output_width * 3, 1);
  while (run.info.output_scanline < run.info.output_height) {
    const JDIMENSION y = run.info.output_scanline;
    if (jpeg_read_scanlines(&run.info, row, 1) != 1) break;
    run.scaler->Add(y, row[0]);
  }
  // Reads on to the end of the image, so damage behind the last row can still raise a warning.
  jpeg_finish_decompress(&run.info);
  return true;
}

Thumbnail JpegThumbnail(std::span<const std::uint8_t> file, Size2 box) {
  JpegRun run;
  run.box = box;
  if (!RunJpeg(run, file)) {
    return Failed(L"the JPEG cannot be read: " + std::wstring(run.err.message, run.err.message + std::strlen(run.err.message)));
  }
  if (run.result) return std::move(*run.result);
  // Checked before Finish, because libjpeg fills in the rows of damaged data and the row count
  // alone would look complete.
  if (run.err.warned) {
    return Failed(L"the JPEG is damaged: " + std::wstring(run.err.message, run.err.message + std::strlen(run.err.message)));
  }
  return run.scaler->Finish(L"the JPEG ends early");
}

Thumbnail PngThumbnail(const PngSource& source, Size2 box) {
  std::optional<BoxScaler> scaler;
  std::wstring refused;
  const PngDecoded decoded = DecodePngRows(
      source,
      [&](std::uint32_t width, std::uint32_t height) {
        // Refusing here stops the decoder before the scaler is allocated. The row callback never
        // refuses, so Stopped means that refused is filled.
        if (width == 0 || height == 0 || width > MostSide || height > MostSide) {
          refused = L"the PNG's size is no screenshot's";
          return false;
        }
        const Size2 picture{width, height};
        scaler.emplace(picture, FitInto(picture, box));
        return true;
      },
      [&](std::uint32_t y, const std::uint8_t* rgb) {
        scaler->Add(y, rgb);
        return true;
      });
  switch (decoded.outcome) {
    case PngDecodeOutcome::Done: return scaler->Finish(L"the PNG ends early");
    case PngDecodeOutcome::Stopped: return Failed(refused);
    case PngDecodeOutcome::OtherKind: return Failed(L"the PNG is not one of ours: " + decoded.reason);
    case PngDecodeOutcome::Unreadable: break;
  }
  return Failed(L"the PNG cannot be read: " + decoded.reason);
}

enum class Kind { Jpeg, Png, Other };

Kind KindOf(const std::uint8_t* head, std::size_t size) {
  static constexpr std::uint8_t Png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested before the bytes, so a file of 3 to 7 bytes can pass as a JPEG but not as a
  // PNG.
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Kind::Jpeg;
  if (size >= 8 && std::equal(Png, Png + 8, head)) return Kind::Png;
  return Kind::Other;
}

Thumbnail FromSource(std::uint64_t size, const PngSource& source, Size2 box) {
  if (box.Width == 0 || box.Height == 0) return Failed(L"no room for a thumbnail");
  std::uint8_t head[8] = {};
  const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, 8));
  if (headSize < 3 || !source(0, head, headSize)) return Failed(L"the file is too short for a picture");
  switch (KindOf(head, headSize)) {
    case Kind::Jpeg: {
      // A JPEG is read whole into memory for libjpeg, so its size is limited before the buffer is
      // allocated. A PNG is decoded through the source instead.
      if (size > MostThumbnailFileBytes) return Failed(L"the file is too large for a thumbnail");
      std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
      if (!source(0, file.data(), file.size())) return Failed(L"the file ends early");
      return JpegThumbnail(file, box);
    }
    case Kind::Png: return PngThumbnail(source, box);
    case Kind::Other: break;
  }
  return Failed(L"neither a JPEG nor a PNG");
}

// Every failure becomes an answer: a thumbnail is never worth a crash.
template <class Make>
Thumbnail Guarded(Make make) noexcept {
  try {
    return make();
  } catch (const Fault& fault) {
    // Building the reason allocates and may throw again; leaving this noexcept function that way
    // would end the process, so the answer then goes without a reason.
    try {
      return Failed(L"the file cannot be read: " + fault.Text());
    } catch (...) {
      return Thumbnail{};
    }
  } catch (...) {
    return Thumbnail{};
  }
}

}  // namespace

// Keeps the aspect ratio and never enlarges. The cross-multiplied test finds the tighter side
// without fractions: 1920x1080 into 256x256 is bound by width, and the height is (1080 * 256 +
// 960) / 1920 = 144. The clamp keeps very long pictures at least one pixel thick.
Size2 FitInto(Size2 picture, Size2 box) {
  if (picture.Width == 0 || picture.Height == 0 || box.Width == 0 || box.Height == 0) return {};
  if (picture.Width <= box.Width && picture.Height <= box.Height) return picture;
  const std::uint64_t w = picture.Width, h = picture.Height;
  if (w * box.Height >= h * box.Width) {
    const auto height = static_cast<std::uint32_t>((h * box.Width + w / 2) / w);
    return {box.Width, std::clamp<std::uint32_t>(height, 1, box.Height)};
  }
  const auto width = static_cast<std::uint32_t>((w * box.Height + h / 2) / h);
  return {std::clamp<std::uint32_t>(width, 1, box.Width), box.Height};
}

// The smallest n whose n/8 scale, rounded up as libjpeg does, still covers the target. For
// 1920x1080 and 256x144, n = 1 gives 240x135, too small, and n = 2 gives 480x270, so it answers 2.
unsigned JpegScaleEighths(Size2 picture, Size2 target) {
  for (unsigned n = 1; n < 8; ++n) {
    const std::uint64_t width = (std::uint64_t{picture.Width} * n + 7) / 8;
    const std::uint64_t height = (std::uint64_t{picture.Height} * n + 7) / 8;
    if (width >= target.Width && height >= target.Height) return n;
  }
  return 8;
}

Thumbnail MakeThumbnail(std::span<const std::uint8_t> file, Size2 box) {
  return Guarded([&] {
    return FromSource(
        file.size(),
        [file](std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
          // Subtracting after the first test avoids offset + size, which could wrap.
          if (offset > file.size() || file.size() - offset < size) return false;
          std::memcpy(dest, file.data() + offset, size);
          return true;
        },
        box);
  });
}

Thumbnail MakeThumbnail(std::uint64_t size, const PngSource& source, Size2 box) {
  return Guarded([&] { return FromSource(size, source, box); });
}

Thumbnail MakeThumbnailOfFile(const std::wstring& path, Size2 box) {
  return Guarded([&] {
    // Opened inside Guarded, so a Fault from opening or reading becomes the answer's reason.
    InputFile file(path);
    const std::uint64_t size = file.Size();
    return FromSource(
        size,
        [&file, size](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
          if (offset > size || size - offset < count) return false;
          file.Read(offset, dest, count);
          return true;
        },
        box);
  });
}

}  // namespace imaging
