// The progressive files as Windows' own imaging decoder (WIC, which the
// photo viewer uses) reads them: the same pixels as from libjpeg's own
// progressive file of the picture.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <variant>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "imaging/JpegWriter.h"
#include "tests/imaging/TestFiles.h"
#include "tests/support/WicDecode.h"

namespace {

using imagingtest::VectorSink;

// RGB (or grey) samples, top row first, as WIC decodes the file.
bool DecodeWithWic(const std::vector<std::uint8_t>& jpeg, bool grey, imagingtest::Decoded& out) {
  const auto decoded = wictest::Decode(jpeg, grey);
  if (const auto* refused = std::get_if<std::string>(&decoded)) {
    ADD_FAILURE() << *refused;
    return false;
  }
  const auto& picture = std::get<wictest::Decoded>(decoded);
  out.width = picture.Width;
  out.height = picture.Height;
  out.components = picture.Channels;
  out.samples.resize(picture.Pixels.size());
  const UINT channels = picture.Channels;
  for (std::size_t i = 0; i < picture.Pixels.size(); i += channels) {
    for (UINT c = 0; c < channels; ++c) out.samples[i + c] = picture.Pixels[i + (channels - 1 - c)];  // BGR to RGB
  }
  return true;
}

imaging::BmpImage Picture(std::uint32_t w, std::uint32_t h) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  f.height = static_cast<std::int32_t>(h);
  std::vector<std::uint32_t> values;
  // A fixed start value gives the same noise on every run. It must not be zero, because the shifts
  // and XORs below would then yield zero for ever.
  std::uint32_t state = 88172645u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // No channel carries into the next: the ramps stay below 200 and the noise adds at most 0x1F
      // = 31, so the sum is at most 230.
      values.push_back(((x * 200 / w) << 16 | (y * 200 / h) << 8 | 0x30) + (state & 0x1F1F1F));
    }
  }
  f.pixels = bmptest::PackRows(w, h, 24, values);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

TEST(JpegWic, WindowsDecodesTheSamePixelsAsLibjpeg) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const struct {
    const char* name;
    std::uint32_t w, h;
    std::int32_t quality;
    bool grey;
  } cases[] = {
      {"4:4:4 quality 100", 203, 121, 100, false},
      {"4:4:4 quality 95, threads", 640, 480, 95, false},
      {"4:2:0 quality 85, odd size", 333, 219, 85, false},
      {"grey quality 90", 96, 64, 90, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = Picture(c.w, c.h);
    VectorSink sink;
    imaging::EncodeJpeg(image, {.Quality = c.quality, .Greyscale = c.grey}, {}, sink);
    imagingtest::Decoded wic;
    ASSERT_TRUE(DecodeWithWic(sink.bytes, c.grey, wic));
    EXPECT_EQ(wic.width, c.w);
    EXPECT_EQ(wic.height, c.h);
    EXPECT_EQ(wic.samples.size(), std::size_t{c.w} * c.h * (c.grey ? 1u : 3u));
    // Each decoder has its own inverse DCT and upsampling (Wine's differs
    // from libjpeg-turbo's by 1 at 4:4:4 and more at 4:2:0, for libjpeg's own
    // files too): the same coefficients give the same pixels in each.
    imagingtest::Decoded reference;
    ASSERT_TRUE(DecodeWithWic(imagingtest::LibjpegProgressive(image, c.quality, c.grey), c.grey, reference));
    EXPECT_TRUE(wic.samples == reference.samples) << "WIC decodes other pixels than from libjpeg's own file";
  }
  CoUninitialize();
}

}  // namespace
