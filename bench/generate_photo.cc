// Writes a realistic "photo" project of about the given size to standard
// output, the same bytes for the same seed: blocks as an aerial triangulation
// has them, with lines that share a prefix with the markers.
// Usage: generate_photo SIZE_BYTES [SEED] [--sub-blocks] [OPTION ...]
// With --sub-blocks the project is many sub-blocks of 300 to 6,000
// photographs, flown on other days, scattered over 400 by 300 km.
// The options make a project whose findings are known:
//   --sub-block-size N     sub-blocks of N photographs instead, on a grid
//                          with gaps that keep each an area of its own
//   --noise S              EO - GIVEN normal with standard deviation S in E,
//                          N and Z (else uniform within 5 m, 8 m in Z)
//   --shifted K:dE,dN,dZ   K sub-blocks, chosen by the seed, flown with
//                          this shift of their own
//   --blunders K:SIZE      K photographs, chosen by the seed, SIZE off
//                          horizontally
// Which sub-blocks (numbered from 1 in file order) and photographs those
// are goes to standard error. Without them the bytes stay those of the
// plain arguments, which bench/ relies on.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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
  // A writer that only counts: the first pass of a project whose shifted
  // sub-blocks and blunders are chosen among all of them.
  explicit Writer(bool discard = false) : discard_(discard) {}
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (!discard_) {
      std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
      std::fputc('\n', stdout);
    }
    written_ += static_cast<std::uint64_t>(n) + 1;
  }
  std::uint64_t written() const { return written_; }

 private:
  bool discard_;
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

  // The least and most photographs of a line for sub-blocks of `size`.
  static int least_per_line(int size) {
    return std::max(4, static_cast<int>(std::sqrt(2.0 * size)));
  }
  static int most_per_line(int size) { return least_per_line(size) * 3 / 2; }
  // The side of a grid cell: room for the largest sub-block of `size` and
  // a gap of more than 20 times the largest step, which parts areas.
  static double cell(int size) {
    const int lines = (size + least_per_line(size) - 1) / least_per_line(size);
    return std::max(most_per_line(size) * 160.0, lines * 640.0) + 8000;
  }

  // Sub-block `index` of `size` photographs, in cell `index` of a grid
  // `columns` wide.
  static SubBlock sized(Random& random, int size, int index, int columns) {
    SubBlock b;
    b.left = size;
    b.per_line = least_per_line(size) +
                 random.below(most_per_line(size) - least_per_line(size) + 1);
    b.step = random.uniform(80, 160);
    b.spacing = b.step * random.uniform(2, 4);
    b.north_south = random.below(2) == 0;
    b.e = 300000 + (index % columns) * cell(size);
    const int row = index / columns;  // whole rows
    b.n = 5500000 + row * cell(size);
    return b;
  }
};

struct Options {
  std::uint64_t size = 0;
  std::uint64_t seed = 1;
  bool sub_blocks = false;
  int sub_block_size = 0;  // 0: 300 to 6,000, scattered
  double noise = 0;        // 0: uniform within 5 m, 8 m in Z
  int shifted = 0;
  double shift[3] = {0, 0, 0};
  int blunders = 0;
  double blunder = 0;
};

// What the first pass counted and what the second plants.
struct Plan {
  int sub_blocks = 0;
  std::uint64_t photographs = 0;
  int columns = 1;
  std::vector<char> shifted;            // by sub-block, from 0
  std::vector<std::uint64_t> blunders;  // photograph numbers, from 0, sorted
};

// `count` distinct numbers below `n`, by a partial shuffle, sorted.
std::vector<std::uint64_t> choose(Random& random, std::uint64_t n, int count) {
  std::vector<std::uint64_t> all(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    all[i] = i;
  }
  const auto k = std::min<std::uint64_t>(
      n, static_cast<std::uint64_t>(std::max(count, 0)));
  for (std::uint64_t i = 0; i < k; ++i) {
    std::swap(all[i], all[i + random.next() % (n - i)]);
  }
  all.resize(k);
  std::sort(all.begin(), all.end());
  return all;
}

// A standard normal value (Box-Muller).
double normal(Random& random) {
  const double u = random.uniform(0x1.0p-53, 1);
  const double v = random.uniform(0, 1);
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.14159265358979323846 * v);
}

// Writes the project, or with a discarding writer counts its sub-blocks and
// photographs into `plan`; `plant` holds what to shift and where blunders
// go, null on the counting pass.
void generate(const Options& options, Writer& out, Plan& plan,
              const Plan* plant) {
  Random random(options.seed);
  const bool sub_blocks = options.sub_blocks;
  out.line("$PROJECT survey_%" PRIu64 " block 1", options.size);
  out.line("$CAMERA UCE_M3 focal 100.500 mm pixel 0.004 mm");
  int strip = 1;
  int in_strip = 0;
  int sub_block = -1;
  std::uint64_t photograph = 0;
  std::size_t next_blunder = 0;
  SubBlock block;
  // The second pass writes the photographs the first counted: the grid
  // changes the coordinates' digits, and with them where the size ends.
  const auto more = [&] {
    return plant != nullptr ? photograph < plant->photographs
                            : out.written() < options.size;
  };
  for (std::uint64_t id = 100001; more(); ++id, ++photograph) {
    double x0 = 0;
    double y0 = 0;
    if (sub_blocks) {
      if (block.left == 0) {
        ++sub_block;
        block = options.sub_block_size > 0
                    ? SubBlock::sized(random, options.sub_block_size, sub_block,
                                      plan.columns)
                    : SubBlock::next(random);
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
    Pose eo{};
    if (options.noise > 0) {
      eo.x = x0 + options.noise * normal(random);
      eo.y = y0 + options.noise * normal(random);
      eo.z = 1850 + options.noise * normal(random);
      eo.omega = random.uniform(-0.5, 0.5);
      eo.phi = random.uniform(-0.5, 0.5);
      eo.kappa = given.kappa + random.uniform(-0.3, 0.3);
    } else {
      eo = {x0 + random.uniform(-5, 5),
            y0 + random.uniform(-5, 5),
            1850 + random.uniform(-8, 8),
            random.uniform(-0.5, 0.5),
            random.uniform(-0.5, 0.5),
            given.kappa + random.uniform(-0.3, 0.3)};
    }
    if (plant != nullptr) {
      if (sub_block >= 0 &&
          plant->shifted[static_cast<std::size_t>(sub_block)]) {
        eo.x += options.shift[0];
        eo.y += options.shift[1];
        eo.z += options.shift[2];
      }
      if (next_blunder < plant->blunders.size() &&
          plant->blunders[next_blunder] == photograph) {
        ++next_blunder;
        // Its direction from the photograph's number: no draw of `random`.
        const double bearing = static_cast<double>(photograph % 360) *
                               3.14159265358979323846 / 180;
        eo.x += options.blunder * std::cos(bearing);
        eo.y += options.blunder * std::sin(bearing);
        std::fprintf(stderr, "blunder: %" PRIu64 "\n", id);
      }
    }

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
  plan.sub_blocks = sub_block + 1;
  plan.photographs = photograph;
}

// K:A or K:A,B,C into `count` and `values`; false when it does not read so.
bool count_and_values(const char* text, int& count, double* values,
                      int wanted) {
  char* end = nullptr;
  count = static_cast<int>(std::strtol(text, &end, 10));
  for (int k = 0; k < wanted; ++k) {
    if (*end != (k == 0 ? ':' : ',')) {
      return false;
    }
    values[k] = std::strtod(end + 1, &end);
  }
  return *end == '\0' && count >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s SIZE_BYTES [SEED] [--sub-blocks] "
                 "[--sub-block-size N] [--noise S] [--shifted K:dE,dN,dZ] "
                 "[--blunders K:SIZE]\n",
                 argv[0]);
    return 2;
  }
  Options options;
  options.size = std::strtoull(argv[1], nullptr, 10);
  options.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  for (int k = 3; k < argc; ++k) {
    const std::string option = argv[k];
    const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
    if (option == "--sub-blocks") {
      options.sub_blocks = true;
      continue;
    }
    if (value == nullptr) {
      std::fprintf(stderr, "%s: %s needs a value\n", argv[0], option.c_str());
      return 2;
    }
    bool read = true;
    if (option == "--sub-block-size") {
      options.sub_block_size = std::atoi(value);
      read = options.sub_block_size > 0;
    } else if (option == "--noise") {
      options.noise = std::strtod(value, nullptr);
      read = options.noise > 0;
    } else if (option == "--shifted") {
      read = count_and_values(value, options.shifted, options.shift, 3);
    } else if (option == "--blunders") {
      read = count_and_values(value, options.blunders, &options.blunder, 1);
    } else {
      read = false;
    }
    if (!read) {
      std::fprintf(stderr, "%s: cannot read %s %s\n", argv[0], option.c_str(),
                   value);
      return 2;
    }
    ++k;
  }
  if (!options.sub_blocks && (options.sub_block_size > 0 || options.noise > 0 ||
                              options.shifted > 0 || options.blunders > 0)) {
    // Only the sub-blocks' writer knows them: they would be ignored.
    std::fprintf(stderr,
                 "%s: --sub-block-size, --noise, --shifted and --blunders "
                 "need --sub-blocks\n",
                 argv[0]);
    return 2;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  Plan plan;
  if (options.sub_block_size > 0 || options.shifted > 0 ||
      options.blunders > 0) {
    // Counted first: the grid's width and the choices need the totals.
    Writer counter(true);
    generate(options, counter, plan, nullptr);
    plan.columns = std::max(
        1, static_cast<int>(std::ceil(std::sqrt(plan.sub_blocks * 4.0 / 3))));
    Random chooser(options.seed ^ 0x5eed5eed5eed5eedULL);
    plan.shifted.assign(static_cast<std::size_t>(plan.sub_blocks), 0);
    if (options.shifted > plan.sub_blocks) {
      std::fprintf(stderr, "%s: --shifted %d, but only %d sub-blocks\n",
                   argv[0], options.shifted, plan.sub_blocks);
      return 2;
    }
    if (static_cast<std::uint64_t>(options.blunders) > plan.photographs) {
      std::fprintf(stderr,
                   "%s: --blunders %d, but only %" PRIu64 " photographs\n",
                   argv[0], options.blunders, plan.photographs);
      return 2;
    }
    std::fprintf(stderr, "shifted sub-blocks:");
    for (const std::uint64_t b :
         choose(chooser, static_cast<std::uint64_t>(plan.sub_blocks),
                options.shifted)) {
      plan.shifted[b] = 1;
      std::fprintf(stderr, " %" PRIu64, b + 1);
    }
    std::fprintf(stderr, "\n");
    plan.blunders = choose(chooser, plan.photographs, options.blunders);
    Writer out;
    Plan written;
    written.columns = plan.columns;
    generate(options, out, written, &plan);
  } else {
    Writer out;
    generate(options, out, plan, nullptr);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
