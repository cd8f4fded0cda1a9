#include "report/outputs/csv.h"

#include <cmath>
#include <optional>

#include "report/outputs/text_sink.h"

namespace photo2eo {
namespace {

constexpr int k_length_decimals = 6;
constexpr int k_angle_decimals = 8;
constexpr int k_angle_position_decimals = 9;

// The identifier as CSV keeps it: its bytes, quoted only where needed.
void write_csv_identifier(TextSink& out, std::string_view identifier) {
  if (identifier.find_first_of(",\"\r\n") == std::string_view::npos) {
    out << identifier;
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

void write_csv(std::ostream& stream, const ProjectView& view,
               const Analysis& analysis) {
  TextSink out(stream);
  out << "identifier,x,y,z,dx,dy,dz,domega,dphi,dkappa,line,along,cross,"
         "outlier,area\n";
  const auto put = [&](double value, int decimals) {
    out << ',';
    // Unreadable, or a difference too large for a double: left empty.
    if (std::isfinite(value)) {
      out.fixed(value, decimals);
    }
  };
  // Angles keep what 6 decimals would round away (1e-6 degree is 0.1 m);
  // differences of longitude and latitude are metres.
  const bool angles = view.geographic() || analysis.degrees_guessed;
  const int position_decimals =
      angles ? k_angle_position_decimals : k_length_decimals;
  const int planar_decimals =
      analysis.degrees_guessed ? k_angle_position_decimals : k_length_decimals;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& photograph = view[i];
    write_csv_identifier(out, photograph.identifier);
    for (std::size_t v = 0; v < 3; ++v) {
      put(photograph.has_eo() ? photograph.eo.value[v] : NAN,
          v < 2 ? position_decimals : k_length_decimals);
    }
    const std::optional<Differences> d = view.differences(i);
    for (const Component c : {d_x, d_y}) {
      put(d ? (*d)[c] : NAN, planar_decimals);
    }
    put(d ? (*d)[d_z] : NAN, k_length_decimals);
    for (const Component c : {d_omega, d_phi, d_kappa}) {
      put(d ? (*d)[c] : NAN, k_angle_decimals);
    }
    out << ',';
    const FlightLine* line = analysis.lines.line(view, i);
    if (line != nullptr) {
      out << view.line(i);
    }
    // Along and across its line, for a photograph the statistics use.
    double along = NAN;
    double cross = NAN;
    if (line != nullptr && !analysis.degrees_guessed && view.used(i)) {
      const Planar h = view.planar(*d);
      along = line->along(h.e, h.n);
      cross = line->cross(h.e, h.n);
    }
    put(along, k_length_decimals);
    put(cross, k_length_decimals);
    out << (view.outlier(i) ? ",1," : ",0,") << analysis.areas.area_of[i]
        << '\n';
  }
}

}  // namespace photo2eo
