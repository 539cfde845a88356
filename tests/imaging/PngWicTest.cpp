// The PNG files as Windows' own imaging decoder (WIC, which the photo viewer
// uses) reads them: exactly the bitmap's pixels, for one band and several.
#include <windows.h>

#include <wincodec.h>

#include <gtest/gtest.h>

#include <variant>

#include "imaging/BmpDecoder.h"
#include "shared/Handles.h"
#include "tests/support/BmpWriter.h"
#include "imaging/PngWriter.h"
#include "tests/imaging/PngKinds.h"
#include "tests/support/PngSinks.h"
#include "tests/support/WicDecode.h"

namespace {

using imagingtest::PngBytes;

// The generator starts from a fixed seed, so a given size and depth yield the same picture on
// every run. It steps for each pixel, in the quiet rows too.
imaging::BmpImage Picture(std::uint32_t w, std::uint32_t h, std::uint16_t bits) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  f.height = static_cast<std::int32_t>(h);
  f.bitCount = bits;
  std::vector<std::uint32_t> values;
  std::uint32_t state = 88172645u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // Gradients across and down, with noise added in every second stripe of nine rows (9 to 17,
      // 27 to 35 and so on). The sums never carry into the next colour: a gradient reaches 199 at
      // most and the noise adds up to 31, which gives 230, and the lowest byte stays within 0x30 +
      // 0x1F = 0x4F.
      values.push_back(((x * 200 / w) << 16 | (y * 200 / h) << 8 | 0x30) + ((y / 9) % 2 ? state & 0x1F1F1F : 0));
    }
  }
  f.pixels = bmptest::PackRows(w, h, bits, values);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

TEST(PngWic, WindowsDecodesExactlyTheBitmapsPixels) {
  // WIC's objects are COM objects, so the thread has to enter an apartment before any is created.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // Sizes that do not divide evenly are wanted: 219 rows in bands of 5 make 44 bands, the last of
  // 4 rows.
  const struct {
    const char* name;
    std::uint32_t w, h;
    std::uint16_t bits;
    imaging::SaveOptions options;
  } cases[] = {
      {"one band", 203, 121, 24, {}},
      {"bands of 5 rows on 3 threads", 333, 219, 24, {.Threads = 3, .BandRows = 5}},
      {"32-bit bitmap, bands of one row", 64, 40, 32, {.Threads = 2, .BandRows = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = Picture(c.w, c.h, c.bits);
    PngBytes sink;
    imaging::EncodePng(image, c.options, {}, sink);
    const auto decoded = wictest::Decode(sink.bytes);
    // The message is evaluated only when the assertion fails, so std::get finds the string there
    // and does not throw.
    ASSERT_TRUE(std::holds_alternative<wictest::Decoded>(decoded)) << std::get<std::string>(decoded);
    const auto& picture = std::get<wictest::Decoded>(decoded);
    EXPECT_TRUE(picture.Container == GUID_ContainerFormatPng) << "WIC did not take the file for a PNG";
    // The size checks are fatal because the loops below index the pixels by the case's own width
    // and height.
    ASSERT_EQ(picture.Width, c.w);
    ASSERT_EQ(picture.Height, c.h);
    const std::vector<BYTE>& pixels = picture.Pixels;
    // Counted and checked once, so a wholly wrong picture gives one failure instead of thousands.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < c.h; ++y) {
      const std::uint8_t* row = image.Row(y);
      for (std::uint32_t x = 0; x < c.w; ++x) {
        // Three bytes a pixel with no padding between rows: at width 203, pixel 2 of row 1 starts
        // at (203 + 2) * 3 = 615.
        const BYTE* got = &pixels[(std::size_t{y} * c.w + x) * 3];
        const std::uint8_t* want = row + std::size_t{x} * image.BytesPerPixel();
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
  CoUninitialize();
}

// The file as WIC reads it, converted to 32-bit BGRA: Wine's converter
// takes indexed pixels to that format but not to 24-bit BGR (Windows' takes
// both). Rows top first.
std::variant<std::vector<BYTE>, std::string> DecodeBgra(const std::vector<std::uint8_t>& file, UINT w, UINT h) {
  // Destroyed in reverse order, so the converter goes first and the factory it came from last.
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // Each step uses the object the one before it made, and the first failure ends the chain. The
  // stream reads the caller's bytes in place, without a copy, so the file must outlive it.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::string("WIC did not decode the file");
  }
  GUID container{};
  if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatPng) {
    return std::string("WIC did not take the file for a PNG");
  }
  UINT width = 0, height = 0;
  converter->GetSize(&width, &height);
  // Checked before copying, since the buffer and the caller's indexing both rest on w and h.
  if (width != w || height != h) return std::string("WIC read another size");
  std::vector<BYTE> pixels(std::size_t{w} * h * 4);
  // A null rectangle asks for the whole frame; rows are w * 4 bytes apart, unpadded.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()))) {
    return std::string("WIC did not give the pixels");
  }
  return pixels;
}

// Every kind of frame, paletted or RGB, as Windows reads it.
TEST(PngWic, WindowsDecodesEachKindOfFrameExactly) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  for (const pngkinds::Kind& k : pngkinds::Kinds()) {
    SCOPED_TRACE(k.name);
    const imaging::BmpImage image = pngkinds::Picture(k);
    PngBytes sink;
    imaging::EncodePng(image, {.Threads = 2, .BandRows = k.bandRows}, {}, sink);
    const auto decoded = DecodeBgra(sink.bytes, k.w, k.h);
    // A refused file is recorded and the remaining kinds are still tried.
    if (const auto* refused = std::get_if<std::string>(&decoded)) {
      ADD_FAILURE() << *refused;
      continue;
    }
    const auto& pixels = std::get<std::vector<BYTE>>(decoded);
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < k.h; ++y) {
      const std::uint8_t* row = image.Row(y);
      for (std::uint32_t x = 0; x < k.w; ++x) {
        const BYTE* got = &pixels[(std::size_t{y} * k.w + x) * 4];
        const std::uint8_t* want = row + std::size_t{x} * image.BytesPerPixel();
        // The fourth byte has no counterpart in the bitmap: it must be fully opaque, so
        // transparency slipping into a palette would count as a difference.
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 0xFF) ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
  // DecodeBgra's interface pointers are local to it, so they are gone before COM is closed.
  CoUninitialize();
}

}  // namespace
