// A game's view of the machine: one thread per core at normal priority, each
// doing fixed units of arithmetic (its frames) for a while; prints how many
// units were done and how long they took.
//   gameview SECONDS ITERATIONS    units, their median and 99th percentile
//   gameview --calibrate MS        the ITERATIONS of a unit of about MS ms
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A frame's worth of dependent arithmetic the compiler cannot drop.
std::uint64_t Unit(std::uint64_t iterations, std::uint64_t seed) {
  std::uint64_t x = seed | 1;
  double y = 1.0;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    y = y * 0.999999 + static_cast<double>(x & 0xFF) * 1e-9;
  }
  return x + static_cast<std::uint64_t>(y);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::atomic<std::uint64_t> sink{0};

int Calibrate(double ms) {
  const std::uint64_t probe = 1'000'000;
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    const auto start = Clock::now();
    sink += Unit(probe, static_cast<std::uint64_t>(i));
    times.push_back(Ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%llu\n", static_cast<unsigned long long>(static_cast<double>(probe) * ms / times.front()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--calibrate") return Calibrate(std::atof(argv[2]));
  if (argc != 3) {
    std::fprintf(stderr, "usage: gameview SECONDS ITERATIONS | gameview --calibrate MS\n");
    return 2;
  }
  const auto length = std::chrono::duration<double>(std::atof(argv[1]));
  const std::uint64_t iterations = std::strtoull(argv[2], nullptr, 10);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::vector<double>> times(threads);
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      times[t].reserve(100000);
      std::uint64_t seed = t;
      for (auto start = Clock::now(); start < end;) {
        seed = Unit(iterations, seed);
        const auto stop = Clock::now();
        times[t].push_back(Ms(stop - start));
        start = stop;
      }
      sink += seed;
    });
  }
  for (std::thread& w : workers) w.join();
  std::vector<double> all;
  for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
  if (all.empty()) return 1;
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))]; };
  std::printf("threads %u units %zu median %.3f ms p99 %.3f ms max %.3f ms\n", threads, all.size(), at(0.5),
              at(0.99), all.back());
  return 0;
}
