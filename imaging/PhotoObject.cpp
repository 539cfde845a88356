/*
 * Holds one decoded bitmap in image_ and turns it into JPEG, PNG or WebP files, a packed DIB, or a
 * comparison with a file already written. Save picks the encoder and hands it as a lambda to
 * SaveThrough, which runs it against a FileSink over a temporary file and renames that file to the
 * target only once everything before has succeeded. Faults leave with their number unchanged and
 * the name of the public routine put before their text.
 */
#include "imaging/PhotoObject.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "imaging/BmpDecoder.h"
#include "imaging/BmpFile.h"
#include "imaging/Dib.h"
#include "shared/Fault.h"
#include "imaging/FileIO.h"
#include "imaging/JpegWriter.h"
#include "imaging/PngWriter.h"
#include "imaging/WebpCheck.h"
#include "imaging/WebpWriter.h"

namespace {

// Callers can still branch on the number; only the text grows, to "routine: text: path".
[[noreturn]] void Rethrow(const wchar_t* routine, const Fault& fault, const std::wstring& path) {
  throw Fault(fault.Number(), std::wstring(routine) + L": " + fault.Text() + L": " + path);
}

// Turns a Fault from the file into the false that a sink answers, and keeps the Fault so that
// SaveThrough can raise the real cause instead of the encoder's complaint about a refused write.
class FileSink : public imaging::ByteSink {
 public:
  explicit FileSink(imaging::OutputFile& file) : file_(file) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    try {
      file_.Write(data, size);
      return true;
    } catch (const Fault& fault) {
      error_ = fault;
      return false;
    }
  }
  const std::optional<Fault>& Error() const noexcept { return error_; }

 private:
  // Refers into SaveThrough's optional, so the sink must not be written to after file.reset()
  // there.
  imaging::OutputFile& file_;
  std::optional<Fault> error_;
};

// A WebP carries the EXIF segment in its EXIF chunk and the comment (the
// source record) in its private chunk; no other JPEG segment has a place.
imaging::WebpExtras WebpExtrasOf(const imaging::JpegExtras& extras) {
  // APP1 (0xE1) also carries other data, such as XMP, so the marker code alone does not make a
  // segment EXIF.
  constexpr std::uint8_t exifHead[] = {'E', 'x', 'i', 'f', 0, 0};
  imaging::WebpExtras webp;
  for (const imaging::JpegMarker& marker : extras.markers) {
    const bool exif = marker.code == 0xE1 && marker.data.size() > sizeof exifHead &&
                      std::equal(std::begin(exifHead), std::end(exifHead), marker.data.begin());
    std::vector<std::uint8_t>& into = exif ? webp.exif : webp.source;
    // A second EXIF segment or comment is refused like a foreign segment, since its slot is
    // already filled and would be overwritten.
    if ((!exif && marker.code != 0xFE) || !into.empty()) {
      throw Fault(FaultNumber::InvalidFormat,
                  L"WebP: a WebP cannot carry the JPEG segment 0xFF" + std::to_wstring(marker.code));
    }
    // Copied whole, the six head bytes of an EXIF segment included.
    into = marker.data;
  }
  return webp;
}

imaging::PngComparison AsComparison(const imaging::WebpComparison& webp) {
  // The starting value covers an outcome outside the enum: it must never pass for Same.
  imaging::PngMatch outcome = imaging::PngMatch::Unreadable;
  switch (webp.outcome) {
    case imaging::WebpMatch::Same: outcome = imaging::PngMatch::Same; break;
    case imaging::WebpMatch::Different: outcome = imaging::PngMatch::Different; break;
    case imaging::WebpMatch::Unreadable: outcome = imaging::PngMatch::Unreadable; break;
    case imaging::WebpMatch::Unopened: outcome = imaging::PngMatch::Unopened; break;
  }
  return {outcome, webp.x, webp.y, webp.reason};
}

// The temporary file sits beside the target, so the final rename stays
// within one folder (and one volume).
std::wstring TempName(const std::wstring& target, unsigned attempt) {
  // For target "a.jpg", process 42 and attempt 0 this gives "a.jpg.42-0.tmp".
  return target + L"." + std::to_wstring(imaging::CurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
}

}  // namespace

// Defaulted here because the header only declares BmpImage, and destroying the unique_ptr needs
// the complete type.
PhotoObject::PhotoObject() = default;
void PhotoObject::Release() noexcept { image_.reset(); }
PhotoObject::~PhotoObject() = default;
PhotoObject::PhotoObject(PhotoObject&&) noexcept = default;
PhotoObject& PhotoObject::operator=(PhotoObject&&) noexcept = default;

void PhotoObject::CreateFromBMPFile(const std::wstring& filename) {
  // Dropped before decoding, so two pictures are never held at once and a failed load leaves none.
  image_.reset();
  try {
    image_ = std::make_unique<imaging::BmpImage>(imaging::ReadBmpFile(filename));
  } catch (const Fault& fault) {
    Rethrow(L"PhotoObject.CreateFromBMPFile", fault, filename);
  } catch (const std::bad_alloc&) {
    throw Fault(FaultNumber::OutOfMemory, L"PhotoObject.CreateFromBMPFile: not enough memory: " + filename);
  }
}

void PhotoObject::CreateFromBMPData(std::vector<std::uint8_t> file) {
  constexpr const wchar_t* routine = L"PhotoObject.CreateFromBMPData";
  image_.reset();
  try {
    image_ = std::make_unique<imaging::BmpImage>(imaging::DecodeBmp(std::move(file)));
  } catch (const Fault& fault) {
    // Rethrow would append a path, and bytes from memory have none.
    throw Fault(fault.Number(), std::wstring(routine) + L": " + fault.Text());
  } catch (const std::bad_alloc&) {
    throw Fault(FaultNumber::OutOfMemory, std::wstring(routine) + L": not enough memory");
  }
}

// Calls encode once, after the checks and with the temporary file open. On a Fault or lack of
// memory from there on, the temporary file is removed. The template can live here because it is
// private and its callers are the lambdas in Save.
template <class Encode>
void PhotoObject::SaveThrough(const wchar_t* routine, const std::wstring& filename, bool overwrite,
                              const imaging::JpegExtras& extras, Encode&& encode) {
  if (!image_) throw Fault(FaultNumber::NoImage, std::wstring(routine) + L": no image loaded: " + filename);
  // Checked first so that nothing is encoded for a name that is taken; the
  // final rename refuses a file that appears meanwhile.
  if (!overwrite && imaging::PathExists(filename)) {
    throw Fault(FaultNumber::FileAlreadyExists, std::wstring(routine) + L": file already exists: " + filename);
  }
  std::optional<imaging::OutputFile> file;
  std::wstring temp;
  // Tries at most a hundred names, 0 to 99. A constructor that throws leaves the optional empty,
  // which keeps the loop going.
  for (unsigned attempt = 0; !file; ++attempt) {
    temp = TempName(filename, attempt);
    try {
      file.emplace(temp);
    } catch (const Fault& fault) {
      // A leftover of an earlier run with the same process id: take the next name.
      if (fault.Number() != FaultNumber::FileAlreadyExists || attempt >= 99) Rethrow(routine, fault, filename);
    }
  }
  try {
    FileSink sink(*file);
    try {
      encode(sink);
    } catch (const Fault&) {
      // Without a sink error the fault came from the encoding itself and goes on as it is. Either
      // one reaches the outer handler, which cleans up and adds the path.
      if (sink.Error()) throw *sink.Error();
      throw;
    }
    // Under its final name it has its times already.
    if (extras.fileTime) file->SetTimes(*extras.fileTime);
    // The order matters: finishing may fail while the target is still untouched, and the rename
    // must come after the file object is gone.
    file->Finish();
    file.reset();
    imaging::CommitFile(temp, filename, overwrite);
  } catch (const Fault& fault) {
    // Does nothing when CommitFile failed, as the file object was reset before it.
    file.reset();
    imaging::RemoveFile(temp);
    Rethrow(routine, fault, filename);
  } catch (const std::bad_alloc&) {
    file.reset();
    imaging::RemoveFile(temp);
    throw Fault(FaultNumber::OutOfMemory, std::wstring(routine) + L": not enough memory: " + filename);
  }
}

void PhotoObject::Save(imaging::PictureKind kind, const std::wstring& filename, const imaging::SaveOptions& options,
                       const imaging::JpegExtras& extras) {
  switch (kind) {
    case imaging::PictureKind::Jpeg:
      // The lambdas may dereference image_ because SaveThrough has checked it before it calls
      // them.
      SaveThrough(L"PhotoObject.SaveAsJPGFile", filename, options.Overwrite, extras,
                  [&](FileSink& sink) { imaging::EncodeJpeg(*image_, options, extras, sink); });
      return;
    case imaging::PictureKind::Png:
      SaveThrough(L"PhotoObject.SaveAsPNGFile", filename, options.Overwrite, extras,
                  [&](FileSink& sink) { imaging::EncodePng(*image_, options, extras, sink); });
      return;
    case imaging::PictureKind::Webp:
      SaveThrough(L"PhotoObject.SaveAsWebPFile", filename, options.Overwrite, extras, [&](FileSink& sink) {
        // Unlike the other two, a WebP is built whole in memory and written in one call. A false
        // from Write means that Error() is set, so it can be dereferenced.
        const std::vector<std::uint8_t> file =
            imaging::EncodeWebp(*image_, WebpExtrasOf(extras), {-1, options.Threads != 1});
        if (!sink.Write(file.data(), file.size())) throw *sink.Error();
      });
      return;
  }
  throw Fault(FaultNumber::InternalError, L"PhotoObject.Save: no such kind of file: " + filename);
}

imaging::PngComparison PhotoObject::ReadBack(imaging::PictureKind kind, const std::wstring& filename) const {
  if (!image_) return {imaging::PngMatch::Different, 0, 0, L"no image loaded"};
  switch (kind) {
    case imaging::PictureKind::Png: return imaging::ComparePngFile(filename, *image_);
    case imaging::PictureKind::Webp: return AsComparison(imaging::CompareWebpFile(filename, *image_));
    // Lossy coding changes pixels, so a JPEG is answered without opening it.
    case imaging::PictureKind::Jpeg: break;
  }
  return {imaging::PngMatch::Different, 0, 0, L"not a lossless kind"};
}

std::vector<std::uint8_t> PhotoObject::CopyAsDib() const {
  return image_ ? imaging::PackedDib(*image_) : std::vector<std::uint8_t>{};
}
bool PhotoObject::HasImage() const noexcept { return image_ != nullptr; }
std::int32_t PhotoObject::Width() const noexcept { return image_ ? static_cast<std::int32_t>(image_->width) : 0; }
std::int32_t PhotoObject::Height() const noexcept { return image_ ? static_cast<std::int32_t>(image_->height) : 0; }
