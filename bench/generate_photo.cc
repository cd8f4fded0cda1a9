// Writes a realistic "photo" project of about the given size to standard
// output, the same bytes for the same seed: blocks as an aerial triangulation
// has them, with lines that share a prefix with the markers.
// Usage: generate_photo SIZE_BYTES [SEED] [--sub-blocks]
// With --sub-blocks the project is many sub-blocks of 300 to 6,000
// photographs, flown on other days, scattered over 400 by 300 km.

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) {
    return static_cast<int>(next() % static_cast<std::uint64_t>(n));
  }
  double uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

class Writer {
 public:
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
    std::fputc('\n', stdout);
    written_ += static_cast<std::uint64_t>(n) + 1;
  }
  std::uint64_t written() const { return written_; }

 private:
  std::uint64_t written_ = 0;
};

struct Pose {
  double x, y, z, omega, phi, kappa;
};

void parameter_line(Writer& out, Random& random, const char* keyword,
                    const Pose& p) {
  // Angles carry 4 to 8 decimals, as different programs write them.
  const int a = 4 + random.below(5);
  out.line(" %s %.4f %.4f %.4f %.*f %.*f %.*f", keyword, p.x, p.y, p.z, a,
           p.omega, a, p.phi, a, p.kappa);
}

// A sub-block: its corner, lines and what is left to write of it.
struct SubBlock {
  double e = 0, n = 0;
  double step = 0, spacing = 0;  // along a line, between lines
  int per_line = 1;
  bool north_south = false;
  int left = 0;
  int line = 0;  // photographs written

  static SubBlock next(Random& random) {
    SubBlock b;
    b.left = 300 + random.below(5701);
    b.per_line = 20 + random.below(61);
    b.step = random.uniform(80, 160);
    b.spacing = b.step * random.uniform(2, 4);
    b.north_south = random.below(2) == 0;
    b.e = 300000 + random.uniform(0, 400000);
    b.n = 5500000 + random.uniform(0, 300000);
    return b;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SIZE_BYTES [SEED]\n", argv[0]);
    return 2;
  }
  const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
  Random random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  const bool sub_blocks = argc > 3 && std::string(argv[3]) == "--sub-blocks";
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  Writer out;
  out.line("$PROJECT survey_%" PRIu64 " block 1", size);
  out.line("$CAMERA UCE_M3 focal 100.500 mm pixel 0.004 mm");
  int strip = 1;
  int in_strip = 0;
  SubBlock block;
  for (std::uint64_t id = 100001; out.written() < size; ++id) {
    double x0 = 0;
    double y0 = 0;
    if (sub_blocks) {
      if (block.left == 0) {
        block = SubBlock::next(random);
        ++strip;
        in_strip = 0;
      } else if (++in_strip == block.per_line) {
        in_strip = 0;
        ++strip;
      }
      --block.left;
      const int line = block.line++ / block.per_line;
      // Flown back and forth.
      const int along =
          line % 2 == 0 ? in_strip : block.per_line - 1 - in_strip;
      x0 = block.e + along * block.step;
      y0 = block.n + line * block.spacing;
      if (block.north_south) {
        std::swap(x0, y0);
        x0 += block.e - block.n;
        y0 += block.n - block.e;
      }
    } else {
      if (++in_strip > 40) {
        in_strip = 1;
        ++strip;
        out.line("# strip %d", strip);
      }
      x0 = 600000 + in_strip * 600.0;
      y0 = 5600000 + strip * 450.0;
    }
    const Pose given = {x0, y0, 1850, 0, 0, strip % 2 == 0 ? 271.2 : 91.2};
    const Pose eo = {
        x0 + random.uniform(-5, 5),   y0 + random.uniform(-5, 5),
        1850 + random.uniform(-8, 8), random.uniform(-0.5, 0.5),
        random.uniform(-0.5, 0.5),    given.kappa + random.uniform(-0.3, 0.3)};

    out.line("begin photo_parameters %" PRIu64 " strip %d", id, strip);
    out.line(" photo_file_name strip_%02d/img_%06" PRIu64 ".tif", strip, id);
    // 6 to 12 lines between the begin and end lines, in varying order.
    const int extra = random.below(7);
    if (random.below(2) == 0) {
      out.line(" camera_name UCE_M3 serial 431S92114");
    }
    out.line(" strip %d", strip);
    parameter_line(out, random, "GIVEN_parameters", given);
    parameter_line(out, random, "EO_parameters", eo);
    for (int i = 0; i < extra; ++i) {
      switch (random.below(5)) {
        case 0:
          out.line(" EO_parameter_sigmas %.4f %.4f %.4f %.6f %.6f %.6f",
                   random.uniform(0.01, 0.05), random.uniform(0.01, 0.05),
                   random.uniform(0.02, 0.08), random.uniform(0, 0.002),
                   random.uniform(0, 0.002), random.uniform(0, 0.002));
          break;
        case 1:
          out.line(
              " GIVEN_parameter_sigmas 0.1000 0.1000 0.2000 0.010000 "
              "0.010000 0.010000");
          break;
        case 2:
          out.line(" image_status measured %d points", 6 + random.below(60));
          break;
        case 3:
          out.line(" rms");
          break;
        default:
          out.line(" end_of_measurements %d", random.below(100));
          break;
      }
    }
    out.line("end photo_parameters");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
