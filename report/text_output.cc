/*
 * Writes the terminal summary and a CSV of every photograph. The summary formats counts and
 * per-component statistics with fixed decimals and escapes identifiers for the terminal. The CSV
 * writes each photograph's EO position and its EO minus GIVEN differences, lengths to six decimals
 * and angles to eight, with angles wrapped by the half circle of the unit. Missing, unreadable or
 * non-finite values become empty fields, so every row keeps the ten header columns.
 */
#include "report/text_output.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace photo2eo {
namespace {

constexpr int k_length_decimals = 6;
constexpr int k_angle_decimals = 8;

// Labels are bounded by their length rather than a NUL and padded to 20 columns; counts take 5.
void write_count(std::ostream& out, std::string_view label, std::size_t count) {
  char line[64];
  const int size =
      std::snprintf(line, sizeof line, "%-20.*s %5zu\n",
                    static_cast<int>(label.size()), label.data(), count);
  out.write(line, size);
}

// `text` right-aligned in `width` columns after one space.
void write_column(std::ostream& out, std::string_view text, std::size_t width) {
  out << ' ';
  // No padding when text already fills width; longer text is not cut.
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
    // Runs of printable ASCII go out whole; every other byte, including those from 0x80 up, is
    // written as \xNN, so a tab becomes \x09.
    while (end < identifier.size() && identifier[end] >= 0x20 &&
           identifier[end] < 0x7f) {
      ++end;
    }
    out.write(identifier.data() + i, static_cast<std::streamsize>(end - i));
    i = end;
    if (i < identifier.size()) {
      static constexpr char k_hex[] = "0123456789abcdef";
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

int statistic_decimals(Component component, AngleUnit unit) {
  return component >= d_omega && unit == AngleUnit::rad ? 6 : 4;
}

std::string format_statistic(double value, Component component,
                             AngleUnit unit) {
  std::array<char, k_max_value_length> text;
  // write_fixed's end pointer closes the range the string is built from.
  return {text.data(),
          write_fixed(text.data(), value, statistic_decimals(component, unit))};
}

void write_summary(std::ostream& out, const Photographs& photographs,
                   const Summary& summary, AngleUnit unit) {
  write_count(out, "photographs", summary.photographs);
  write_count(out, "with EO and GIVEN", summary.both);
  write_count(out, "EO only", summary.eo_only);
  write_count(out, "GIVEN only", summary.given_only);
  write_count(out, "neither", summary.neither);
  write_count(out, "used in statistics", summary.used);
  write_count(out, "unreadable values", summary.unreadable);
  write_count(out, "repeated in a block", summary.repeated_in_block);
  write_count(out, "repeated identifiers", summary.repeated_identifiers.size());
  out << "\ncomponent     n       rms      mean       max  at\n";
  for (std::size_t c = 0; c < k_components; ++c) {
    const ComponentStatistics& statistics = summary.components[c];
    const auto component = static_cast<Component>(c);
    char name[16];
    std::snprintf(name, sizeof name, "%-9s",
                  std::string(k_component_names[c]).c_str());
    out << name;
    write_column(out, std::to_string(statistics.n), 5);
    // With n zero, at was never set, so dashes fill the columns instead of indexing photographs.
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
    write_terminal_identifier(out, photographs[statistics.at].identifier);
    out << '\n';
  }
}

namespace {

// The identifier as CSV keeps it: its bytes, quoted only where needed.
void write_csv_identifier(std::ostream& out, std::string_view identifier) {
  // Only a comma, quote, CR or LF forces quoting. Example: a"b is written as "a""b", with the
  // quote doubled.
  if (identifier.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.write(identifier.data(),
              static_cast<std::streamsize>(identifier.size()));
    return;
  }
  out << '"';
  for (const char c : identifier) {
    if (c == '"') {
      out << '"';
    }
    out << c;
  }
  out << '"';
}

}  // namespace

void write_csv(std::ostream& out, const Photographs& photographs,
               AngleUnit unit) {
  out << "identifier,x,y,z,dx,dy,dz,domega,dphi,dkappa\n";
  const double half = half_circle(unit);
  // Each row is formatted into one buffer and written at once.
  std::array<char, 9 * (k_max_value_length + 1) + 1> row;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    const Photograph& photograph = photographs[i];
    write_csv_identifier(out, photograph.identifier);
    // row is sized for nine fields, each a comma plus up to k_max_value_length characters, and the
    // newline.
    char* end = row.data();
    // Each field starts with its comma, so the identifier written before the buffer leads the row,
    // and a non-finite value leaves an empty field between commas.
    const auto put = [&](double value, int decimals) {
      *end++ = ',';
      // Unreadable, or a difference too large for a double: left empty.
      if (std::isfinite(value)) {
        end = write_fixed(end, value, decimals);
      }
    };
    for (std::size_t v = 0; v < 3; ++v) {
      // Without EO the position fields stay empty; with EO, an unreadable value is NaN and also
      // stays empty.
      put(photograph.has_eo() ? photograph.eo.value[v] : NAN,
          k_length_decimals);
    }
    // nullopt only when a set is missing, which leaves all six difference fields empty; a
    // difference with an unreadable side is NaN and leaves only its own field empty.
    const std::optional<Differences> d = differences(photograph, half);
    for (const Component c : {d_x, d_y, d_z}) {
      put(d ? (*d)[c] : NAN, k_length_decimals);
    }
    for (const Component c : {d_omega, d_phi, d_kappa}) {
      put(d ? (*d)[c] : NAN, k_angle_decimals);
    }
    *end++ = '\n';
    // One write per row after the identifier.
    out.write(row.data(), end - row.data());
  }
}

}  // namespace photo2eo
