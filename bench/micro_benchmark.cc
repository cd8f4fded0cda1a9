// Time per value of the number reader and of the six-value formatter.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "extract/record_writer.h"

namespace {

using photo2eo::OrientationValues;

// Fields as an aerial triangulation writes them.
const std::vector<std::string>& fields() {
  static const std::vector<std::string> kFields = {
      "612345.2310", "5612345.5870", "1845.3712",  "0.12345678",
      "-0.0831",     "91.18024516",  "-0.4457597", "271.2000",
      "600598.8983", "5600445.1679", "1856.4122",  "1.5e-3"};
  return kFields;
}

void BM_ReadNumber(benchmark::State& state) {
  const std::vector<std::string>& texts = fields();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string_view text = texts[i];
    benchmark::DoNotOptimize(photo2eo::read_number(text));
    i = i + 1 == texts.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadNumber);

void BM_FormatValues(benchmark::State& state) {
  const std::vector<OrientationValues> records = {
      {{612345.231, 5612345.587, 1845.3712, 0.12345678, -0.0831, 91.18024516}},
      {{600598.8983, 5600445.1679, 1856.4122, -0.4457597, 0.0476, 271.2}},
  };
  photo2eo::ValuesText buffer;  // reused, as the record writer does
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(photo2eo::format_values(records[i], buffer));
    i ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * 6);  // per value
}
BENCHMARK(BM_FormatValues);

}  // namespace

BENCHMARK_MAIN();
