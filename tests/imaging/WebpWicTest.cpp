// The WebP files as Windows' own imaging decoder (WIC, which the photo
// viewer uses) reads them: exactly the bitmap's pixels, with and without the
// extended format's chunks. Where WIC has no WebP decoder (Wine's may not),
// skipped with a message.
#include <windows.h>

#include <wincodec.h>

#include <gtest/gtest.h>

#include <variant>

#include "imaging/BmpDecoder.h"
#include "imaging/Exif.h"
#include "imaging/WebpWriter.h"
#include "shared/Handles.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/WicDecode.h"

namespace {

// Builds the same picture on each run, since the noise comes from a fixed seed. Flat gives panels
// of 50 by 30 pixels in three colours: 0, 0x405060 and 0x80A0C0. Otherwise it is a gradient with
// noise in every second band of 9 rows. Each gradient channel stays at 199 or below and the noise
// adds at most 31, so no sum carries into the next channel.
imaging::BmpImage Picture(std::uint32_t w, std::uint32_t h, std::uint16_t bits, bool flat) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  f.height = static_cast<std::int32_t>(h);
  f.bitCount = bits;
  std::vector<std::uint32_t> values;
  std::uint32_t state = 88172645u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The state must not start at 0: shifts and exclusive ors would keep it there and the noise
      // would vanish.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      values.push_back(flat ? ((x / 50 + y / 30) % 3) * 0x405060u
                            : ((x * 200 / w) << 16 | (y * 200 / h) << 8 | 0x30) + ((y / 9) % 2 ? state & 0x1F1F1F : 0));
    }
  }
  f.pixels = bmptest::PackRows(w, h, bits, values);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

// Whether WIC has a WebP decoder at all.
bool WicDecodesWebp() {
  // COM must already be initialised on this thread, or creating the factory fails and the answer
  // is false.
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid()))) {
    return false;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  // Asking by container format needs no file, so a faulty WebP of ours cannot pass for a missing
  // decoder.
  return SUCCEEDED(factory->CreateDecoder(GUID_ContainerFormatWebp, nullptr, decoder.Put()));
}

TEST(WebpWic, WindowsDecodesExactlyTheBitmapsPixels) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  if (!WicDecodesWebp()) {
    // GTEST_SKIP returns from the test, so COM is closed here first.
    CoUninitialize();
    GTEST_SKIP() << "this WIC has no WebP decoder (Wine's lacks one): nothing to compare with";
  }
  const std::string record = "Made from ScreenShot1.bmp";
  const imaging::WebpExtras extras{
      imaging::ExifMarker({{{2011, 7, 5, 22, 30, 1}, 120, 129543714010000000}, L"Oblivion", 203, 121}).data,
      std::vector<std::uint8_t>(record.begin(), record.end())};
  // A 24-bit row of 203 pixels has 609 bytes, which a BMP pads to 612, so padding taken for pixels
  // would show.
  const struct {
    const char* name;
    std::uint32_t w, h;
    std::uint16_t bits;
    bool flat, withExtras;
  } cases[] = {
      {"a scene, the simple format", 203, 121, 24, false, false},
      {"a scene with EXIF and the source record", 203, 121, 24, false, true},
      {"flat panels from a 32-bit bitmap", 333, 219, 32, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = Picture(c.w, c.h, c.bits, c.flat);
    const auto decoded = wictest::Decode(imaging::EncodeWebp(image, c.withExtras ? extras : imaging::WebpExtras{}));
    ASSERT_TRUE(std::holds_alternative<wictest::Decoded>(decoded)) << std::get<std::string>(decoded);
    const auto& picture = std::get<wictest::Decoded>(decoded);
    EXPECT_TRUE(picture.Container == GUID_ContainerFormatWebp) << "WIC did not take the file for a WebP";
    // The loop below indexes the decoded pixels by the case's own size, so a wrong size has to end
    // the test here.
    ASSERT_EQ(picture.Width, c.w);
    ASSERT_EQ(picture.Height, c.h);
    // Counted, so that a bad picture gives one failure and not up to 24563 of them for the 203 by
    // 121 scene.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < c.h; ++y) {
      const std::uint8_t* row = image.Row(y);
      for (std::uint32_t x = 0; x < c.w; ++x) {
        // The decoded rows follow each other without padding, 3 bytes a pixel: x 2, y 1 at width
        // 203 is byte 615.
        const BYTE* got = &picture.Pixels[(std::size_t{y} * c.w + x) * 3];
        // The step is the bitmap's own pixel size; a fourth byte, where there is one, is not
        // compared.
        const std::uint8_t* want = row + std::size_t{x} * image.BytesPerPixel();
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
  CoUninitialize();
}

}  // namespace
