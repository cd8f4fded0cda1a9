/*
 * Writes the summary as terminal text: one line per count row, then a table with one row per
 * component. Each row gives n, RMS, mean, signed maximum and the identifier of the photograph
 * where the maximum occurs. Identifiers are escaped so that every byte in them prints as visible
 * text.
 */
#include "report/summary.h"

#include <cstdio>
#include <sstream>

namespace photo2eo {
namespace {

void write_count(std::ostream& out, std::string_view label, std::size_t count) {
  char line[64];
  // The .* precision bounds the label by its length, since a string_view need not end in a NUL.
  // Labels pad to 20 columns and counts to 5.
  const int size =
      std::snprintf(line, sizeof line, "%-20.*s %5zu\n",
                    static_cast<int>(label.size()), label.data(), count);
  out.write(line, size);
}

// `text` right-aligned in `width` columns after one space.
void write_column(std::ostream& out, std::string_view text, std::size_t width) {
  out << ' ';
  // Text as wide as width or wider gets no padding and is not cut.
  for (std::size_t i = text.size(); i < width; ++i) {
    out << ' ';
  }
  out << text;
}

}  // namespace

void write_terminal_identifier(std::ostream& out, std::string_view identifier) {
  if (identifier.empty()) {
    out << "\"\"";
    return;
  }
  for (std::size_t i = 0; i < identifier.size();) {
    std::size_t end = i;
    // Runs of printable bytes are written in one call; the byte that ends a run is escaped on its
    // own.
    while (end < identifier.size() && identifier[end] >= 0x20 &&
           identifier[end] < 0x7f) {
      ++end;
    }
    out.write(identifier.data() + i, static_cast<std::streamsize>(end - i));
    i = end;
    if (i < identifier.size()) {
      static constexpr char k_hex[] = "0123456789abcdef";
      // The cast to unsigned makes bytes from 0x80 up, which are negative where char is signed,
      // give two hex digits: 0xc3 becomes \xc3.
      const auto byte = static_cast<unsigned char>(identifier[i++]);
      const char escaped[] = {'\\', 'x', k_hex[byte >> 4], k_hex[byte & 0xf]};
      out.write(escaped, sizeof escaped);
    }
  }
}

std::string terminal_identifier(std::string_view identifier) {
  std::ostringstream shown;
  write_terminal_identifier(shown, identifier);
  return shown.str();
}

void write_summary(std::ostream& out, const Photographs& photographs,
                   const Summary& summary, AngleUnit unit) {
  for (const CountRow& row : count_rows(summary)) {
    write_count(out, row.label, row.count);
  }
  out << "\ncomponent     n       rms      mean       max  at\n";
  for (std::size_t c = 0; c < k_components; ++c) {
    const ComponentStatistics& statistics = summary.components[c];
    const auto component = static_cast<Component>(c);
    char name[16];
    // Names pad to nine columns to line up under the header.
    std::snprintf(name, sizeof name, "%-9s",
                  std::string(k_component_names[c]).c_str());
    out << name;
    write_column(out, std::to_string(statistics.n), 5);
    // No photograph contributed to this component, so there are no values and no at, and dashes
    // fill the columns.
    if (statistics.n == 0) {
      write_column(out, "-", 9);
      write_column(out, "-", 9);
      write_column(out, "-", 9);
      out << "  -\n";
      continue;
    }
    write_column(out, format_statistic(statistics.rms, component, unit), 9);
    write_column(out, format_statistic(statistics.mean, component, unit), 9);
    write_column(out, format_statistic(statistics.max, component, unit), 9);
    out << "  ";
    // at is a valid index here, because n > 0 means some photograph set it.
    write_terminal_identifier(out, photographs[statistics.at].identifier);
    out << '\n';
  }
}

}  // namespace photo2eo
