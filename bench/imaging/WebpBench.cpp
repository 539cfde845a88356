// The WebP writer beside `cwebp -lossless -z 3` on the three kinds of frame
// players capture (a rendered scene from gnome-backgrounds, a noisy
// photo-like texture, a flat frame of panels and text) at 1920x1080 and
// 3840x2160: bytes, CPU (every thread) and wall, best of the repeats, in one
// run; each file decoded back by libwebp and compared with the frame's
// pixels. Ours carries its EXIF and source-record chunks, cwebp's nothing:
// "image" is our file's bytes without them.
//   webp_bench [REPEATS] [--levels]   (--levels: every preset of ours too)
#include <webp/decode.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/BmpDecoder.h"
#include "imaging/Exif.h"
#include "imaging/WebpCheck.h"
#include "imaging/WebpWriter.h"

namespace {

// Pixels are packed red, green, blue with no row padding, so rgb holds w * h * 3 bytes; SamePixels
// and WritePpm rely on that.
struct Frame {
  std::string name;
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// User and system time together, so the cost of reading, writing and memory mapping counts too.
double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file that cannot be opened gives an empty vector, not an error; the callers find out when they
// parse or decode it.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WritePpm(const std::string& path, const Frame& f) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << f.w << " " << f.h << "\n255\n";
  out.write(reinterpret_cast<const char*>(f.rgb.data()), static_cast<std::streamsize>(f.rgb.size()));
}
// Reads the plain binary form only: a comment in the header fails the match. On false the frame is
// left as it was.
bool ReadPpm(const std::string& path, Frame& f) {
  const auto bytes = ReadFile(path);
  unsigned w = 0, h = 0, max = 0;
  int used = 0;
  // %n is not counted in sscanf's result, so three conversions mean a full header. For "P6", "1920
  // 1080" and "255" on lines of their own, used is 16; one more byte, the line break after 255,
  // puts the first pixel at 17.
  if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %u %u %u%n", &w, &h, &max, &used) != 3 || max != 255) return false;
  const std::size_t start = static_cast<std::size_t>(used) + 1;
  if (bytes.size() < start + std::size_t{w} * h * 3) return false;
  f.w = w;
  f.h = h;
  f.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(start + std::size_t{w} * h * 3));
  return true;
}

// Builds the blue-first bitmap the writer takes, rows in the frame's order and without padding
// between them. The image owns its pixels, and the pixels pointer looks into that same allocation.
imaging::BmpImage AsBitmap(const Frame& f) {
  imaging::BmpImage image;
  image.width = f.w;
  image.height = f.h;
  image.stride = std::size_t{f.w} * 3;
  image.size = image.stride * f.h;
  image.data = std::make_unique<std::uint8_t[]>(image.size);
  image.pixels = image.data.get();
  for (std::size_t i = 0; i < std::size_t{f.w} * f.h; ++i) {
    image.pixels[i * 3] = f.rgb[i * 3 + 2];
    image.pixels[i * 3 + 1] = f.rgb[i * 3 + 1];
    image.pixels[i * 3 + 2] = f.rgb[i * 3];
  }
  return image;
}

// A xorshift generator that advances the caller's state in place. A state of zero would stay zero
// for ever, so seeds must not be zero. The fixed seeds give the same frames in every run, which
// keeps byte counts comparable.
std::uint32_t Next(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Stone or bark: a smooth field under grain of a few levels.
Frame PhotoLike(std::uint32_t w, std::uint32_t h) {
  Frame f{"photo-like", w, h, {}};
  f.rgb.resize(std::size_t{w} * h * 3);
  std::uint32_t s = 12345u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Maps both sizes onto 1920x1080 coordinates, so the smooth field keeps its shape at
      // 3840x2160 while the grain stays one pixel fine.
      const double u = x * 1920.0 / w, v = y * 1080.0 / h;
      const double base = 110 + 40 * std::sin(u / 97.0) * std::cos(v / 61.0) + 25 * std::sin((u + v) / 23.0);
      for (int c = 0; c < 3; ++c) {
        // Drawn anew for each channel, from -12 to 12, so one channel's grain does not predict
        // another's.
        const int grain = static_cast<int>(Next(s) % 25) - 12;
        // The field runs from 45 to 175 and the channels sit 18 apart, so values stay within 15 to
        // 205 and the clamp below is only a guard for changed constants.
        const int value = static_cast<int>(base) + (c - 1) * 18 + grain;
        f.rgb[(std::size_t{y} * w + x) * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
  return f;
}

// A menu or journal: flat panels with borders, rows of text-like glyphs,
// a gradient title bar.
Frame UiLike(std::uint32_t w, std::uint32_t h) {
  Frame f{"UI-like", w, h, {}};
  f.rgb.resize(std::size_t{w} * h * 3);
  const double scale = w / 1920.0;
  std::uint32_t s = 777u;
  std::vector<std::uint16_t> glyphs(64);  // 4x4 cells of 16-bit masks: a small alphabet
  for (auto& g : glyphs) g = static_cast<std::uint16_t>(Next(s));
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Everything below is laid out in 1920x1080 units. At 3840x2160 the scale is 2, so each unit
      // becomes a block of 2x2 equal pixels.
      const auto ux = static_cast<std::uint32_t>(x / scale), uy = static_cast<std::uint32_t>(y / scale);
      std::uint8_t r = 0x2B, g = 0x24, b = 0x1C;  // background
      if (uy < 60) {
        r = static_cast<std::uint8_t>(60 + ux / 16);
        g = static_cast<std::uint8_t>(40 + ux / 24);
        b = 30;
      } else if (ux > 100 && ux < 900 && uy > 120 && uy < 1000) {
        const bool border = ux < 104 || ux > 895 || uy < 124 || uy > 995;
        r = border ? 0xC8 : 0xD8;
        g = border ? 0xA0 : 0xC8;
        b = border ? 0x50 : 0xA8;
        // Above or left of the text area these subtractions wrap round; the bounds tested in the
        // next condition keep such values from being used.
        const std::uint32_t line = (uy - 140) / 22, col = (ux - 120) / 9;
        // Rows are 22 units apart with 16 of them inked, and cells where the sum divides by 13
        // stay blank, like the gaps between words.
        if (uy > 140 && (uy - 140) % 22 < 16 && ux > 120 && ux < 880 && (line * 7 + col) % 13 != 0) {
          const std::uint16_t glyph = glyphs[(line * 31 + col * 17) % glyphs.size()];
          // Scales a place in the 9-wide, 16-high cell to a 4x4 mask. Five across and nine down
          // gives gx = 20 / 9 = 2 and gy = 36 / 16 = 2, so bit 10 decides. The 16-row limit above
          // keeps gy at 3 or less.
          const std::uint32_t gx = ((ux - 120) % 9) * 4 / 9, gy = ((uy - 140) % 22) * 4 / 16;
          if (glyph >> (gy * 4 + gx) & 1) r = g = b = 0x20;
        }
      } else if (ux > 1000 && ux < 1800 && uy > 120 && uy < 1000) {
        // Numbers the tiles eight to a row, 0 to 71, so each gets a flat colour from its number.
        // The casts below keep the low eight bits: tile 44 would have red 260 and gets 4.
        const std::uint32_t cell = (ux - 1000) / 100 + (uy - 120) / 100 * 8;
        r = static_cast<std::uint8_t>(40 + cell * 5);
        g = static_cast<std::uint8_t>(50 + cell * 3);
        b = 60;
        if ((ux - 1000) % 100 < 3 || (uy - 120) % 100 < 3) r = g = b = 0x90;
      }
      std::uint8_t* p = &f.rgb[(std::size_t{y} * w + x) * 3];
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
  return f;
}

// The sizes are compared before the bytes, since memcmp reads as many as the frame holds. A failed
// decode gives null, which counts as different and which WebPFree accepts.
bool SamePixels(const std::vector<std::uint8_t>& webp, const Frame& f) {
  int w = 0, h = 0;
  std::uint8_t* rgb = WebPDecodeRGB(webp.data(), webp.size(), &w, &h);
  const bool same = rgb != nullptr && static_cast<std::uint32_t>(w) == f.w && static_cast<std::uint32_t>(h) == f.h &&
                    std::memcmp(rgb, f.rgb.data(), f.rgb.size()) == 0;
  WebPFree(rgb);
  return same;
}

// The times start far above any real run so that the first repeat replaces them.
struct Run {
  std::size_t bytes = 0;
  double cpu = 1e9, wall = 1e9;
  bool exact = true;
};

// Measures this process's own CPU before and after, which takes in the encoder's threads but not
// child processes. The check runs after both clocks are read and only on the first repeat, so it
// costs the figures nothing.
Run Ours(const imaging::BmpImage& image, const imaging::WebpExtras& extras, int level, int repeats) {
  Run best;
  for (int i = 0; i < repeats; ++i) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double start = Now();
    const auto webp = imaging::EncodeWebp(image, extras, {level, true});
    const double wall = Now() - start;
    getrusage(RUSAGE_SELF, &after);
    best.cpu = std::min(best.cpu, CpuSeconds(after) - CpuSeconds(before));
    best.wall = std::min(best.wall, wall);
    best.bytes = webp.size();
    if (i == 0) best.exact = imaging::CompareWebpBytes(webp, image).outcome == imaging::WebpMatch::Same;
  }
  return best;
}

// Wall time here includes starting the process and its file reading and writing, which Ours does
// not have. The first failed repeat ends the measurement with exact false and no bytes.
Run Cwebp(const std::string& ppm, const std::string& out, const Frame& f, int repeats) {
  Run best;
  for (int i = 0; i < repeats; ++i) {
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("cwebp", "cwebp", "-quiet", "-lossless", "-z", "3", ppm.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
      // Reached only when cwebp could not be started. _exit skips the parent's stdio buffers,
      // which the child has copied and would otherwise print a second time.
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports this one child's usage, so repeats need no subtraction as they do in Ours.
    wait4(pid, &status, 0, &usage);
    const double wall = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      best.exact = false;
      return best;
    }
    best.cpu = std::min(best.cpu, CpuSeconds(usage));
    best.wall = std::min(best.wall, wall);
  }
  const auto webp = ReadFile(out);
  best.bytes = webp.size();
  best.exact = SamePixels(webp, f);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
  const bool levels = argc > 2 && std::strcmp(argv[2], "--levels") == 0;
  // mkdtemp writes the chosen name over the X's, so this must be an array and not a pointer to a
  // literal.
  char folder[] = "/tmp/webp-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  const std::string dir = folder;
  const std::string render = "/usr/share/backgrounds/gnome/adwaita-l.webp";

  const std::string record = "Made from ScreenShot1.bmp, 6220854 bytes, 2011-07-05 20:30:01";
  std::printf("%-14s %-9s | %10s %10s %6s %6s | %7s %7s %6s | %6s %6s | %s\n", "frame", "size", "our bytes", "cwebp", "ratio",
              "image",
              "our CPU", "cwebp", "ratio", "wall", "cwebp", "exact");
  bool allExact = true;
  for (const auto& [w, h] : {std::pair{1920u, 1080u}, std::pair{3840u, 2160u}}) {
    std::vector<Frame> frames;
    const std::string renderPpm = dir + "/render.ppm";
    // The ^ makes the scaled picture cover the frame, and -extent cuts the overhang evenly to the
    // exact size. -depth 8 gives the maximum of 255 that ReadPpm insists on.
    const std::string convert = "convert '" + render + "' -resize " + std::to_string(w) + "x" + std::to_string(h) +
                                "^ -gravity center -extent " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 '" +
                                renderPpm + "'";
    Frame scene{"render", 0, 0, {}};
    if (std::system(convert.c_str()) == 0 && ReadPpm(renderPpm, scene)) {
      frames.push_back(std::move(scene));
    } else {
      std::printf("(no render: ImageMagick or %s missing)\n", render.c_str());
    }
    frames.push_back(PhotoLike(w, h));
    frames.push_back(UiLike(w, h));
    for (const Frame& f : frames) {
      const std::string ppm = dir + "/frame.ppm", out = dir + "/cwebp.webp";
      WritePpm(ppm, f);
      const imaging::BmpImage image = AsBitmap(f);
      const imaging::WebpExtras extras{imaging::ExifMarker({{{2011, 7, 5, 22, 30, 1}, 120, 129543714010000000}, L"Oblivion", w, h}).data,
                                       std::vector<std::uint8_t>(record.begin(), record.end())};
      // Measured once for each frame and set beside every row of ours, the preset rows included.
      const Run theirs = Cwebp(ppm, out, f, repeats);
      // What the extended format's chunks add: VP8X, EXIF (without its
      // prefix) and the source record, each padded to even.
      const auto padded = [](std::size_t n) { return 8 + n + n % 2; };
      // The 18 is the VP8X chunk: 8 bytes of header and 10 of content. The record's 61 characters
      // take 8 + 61 + 1 = 70.
      const std::size_t extrasBytes = 18 + padded(extras.exif.size() - 6) + padded(extras.source.size());
      const auto row = [&](const std::string& label, const Run& ours) {
        // One inexact file on either side keeps this false to the end and so decides the exit
        // code.
        allExact = allExact && ours.exact && theirs.exact;
        std::printf("%-14s %-9s | %10zu %10zu %6.4f %6.4f | %7.3f %7.3f %6.2f | %6.3f %6.3f | %s\n", label.c_str(),
                    (std::to_string(w) + "x" + std::to_string(h)).c_str(), ours.bytes, theirs.bytes,
                    static_cast<double>(ours.bytes) / static_cast<double>(theirs.bytes),
                    static_cast<double>(ours.bytes - extrasBytes) / static_cast<double>(theirs.bytes), ours.cpu, theirs.cpu,
                    ours.cpu / theirs.cpu, ours.wall, theirs.wall, ours.exact && theirs.exact ? "yes" : "NO");
      };
      // The label shows the preset WebpLevelFor gives for this image, while the encoder itself is
      // passed -1.
      row(f.name + " -z" + std::to_string(imaging::WebpLevelFor(image)), Ours(image, extras, -1, repeats));
      if (levels) {
        for (int level = 0; level <= 6; ++level) row("  -z " + std::to_string(level), Ours(image, extras, level, repeats));
      }
      std::fflush(stdout);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  std::printf(allExact ? "every file decoded back to the frame's pixels\n" : "SOME FILE DID NOT DECODE TO THE FRAME'S PIXELS\n");
  return allExact ? 0 : 1;
}
