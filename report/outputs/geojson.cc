#include "report/outputs/geojson.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "report/outputs/display.h"
#include "report/outputs/markup.h"
#include "report/outputs/row.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {
namespace {

// A property: the value in fixed notation, exactly rounded, or null. In
// degrees, where six decimals could show a difference as zero, the shortest
// text that reads back as the value.
void put_number(TextSink& out, double value, int decimals, bool degrees) {
  if (!std::isfinite(value)) {
    out << "null";
  } else if (degrees) {
    out.shortest(value);
  } else {
    out.fixed(value, decimals);
  }
}

}  // namespace

std::optional<std::string> crs_urn(std::string_view crs) {
  const std::size_t colon = crs.find(':');
  if (colon == 0 || colon == std::string_view::npos ||
      colon + 1 == crs.size()) {
    return std::nullopt;
  }
  const std::string_view authority = crs.substr(0, colon);
  const std::string_view code = crs.substr(colon + 1);
  const auto letter = [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
  };
  const auto code_character = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  if (!std::all_of(authority.begin(), authority.end(), letter) ||
      !std::all_of(code.begin(), code.end(), code_character)) {
    return std::nullopt;
  }
  std::string urn = "urn:ogc:def:crs:";
  urn.append(authority).append("::").append(code);
  return urn;
}

GeoJsonWritten write_geojson(std::ostream& stream, const ProjectView& view,
                             const Analysis& analysis, std::string_view crs) {
  TextSink out(stream);
  GeoJsonWritten written;
  // Differences of positions that look like degrees; with --crs they are
  // metres.
  const bool degrees = analysis.degrees_guessed;
  // The decimals of the properties, as in the CSV.
  const RowDecimals decimals(view, analysis);
  out << R"({"type":"FeatureCollection",)";
  if (const std::optional<std::string> urn = crs_urn(crs)) {
    out << R"("crs":{"type":"name","properties":{"name":")" << *urn
        << R"("}},)";
  }
  out << R"("features":[)";
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& p = view[i];
    // Where the page draws the dot.
    const OrientationValues* at = view.map_set(i);
    if (at == nullptr) {
      continue;
    }
    const auto [e, n] = view.planar(*at);
    written.beyond_degrees =
        written.beyond_degrees || std::abs(e) > 180 || std::abs(n) > 90;
    const bool outlier = view.outlier(i);
    out << (written.features++ == 0 ? "\n" : ",\n")
        << R"({"type":"Feature","geometry":{"type":"Point",)"
           R"("coordinates":[)";
    out.shortest(e);
    out << ',';
    out.shortest(n);
    if (std::isfinite(at->value[2])) {
      out << ',';
      out.shortest(at->value[2]);
    }
    out << R"(]},"properties":{"identifier":")";
    write_decoded<Syntax::json>(out, p.identifier);
    out << R"(","line":)";
    const PhotographRow row(view, analysis, i);
    if (row.line != nullptr) {
      out << view.line(i);
    } else {
      out << "null";
    }
    out << R"(,"used":)" << (view.used(i) ? "true" : "false")
        << R"(,"outlier":)" << (outlier ? "true" : "false") << R"(,"area":)"
        << analysis.areas.area_of[i];
    const bool given = p.has_given();
    const Planar given_at = given ? view.planar(p.given) : Planar{NAN, NAN};
    out << R"(,"given_e":)";
    put_number(out, given_at.e, decimals.position, degrees);
    out << R"(,"given_n":)";
    put_number(out, given_at.n, decimals.position, degrees);
    out << R"(,"given_z":)";
    put_number(out, given ? p.given.value[2] : NAN, RowDecimals::length,
               degrees);
    out << R"(,"de":)";
    put_number(out, row.planar.e, decimals.planar, degrees);
    out << R"(,"dn":)";
    put_number(out, row.planar.n, decimals.planar, degrees);
    out << R"(,"dz":)";
    put_number(out, row.difference(d_z), RowDecimals::length, degrees);
    out << R"(,"dxy":)";
    put_number(out, row.difference(d_xy), RowDecimals::length, degrees);
    out << R"(,"domega":)";
    put_number(out, row.difference(d_omega), RowDecimals::angle, false);
    out << R"(,"dphi":)";
    put_number(out, row.difference(d_phi), RowDecimals::angle, false);
    out << R"(,"dkappa":)";
    put_number(out, row.difference(d_kappa), RowDecimals::angle, false);
    out << R"(,"along":)";
    put_number(out, row.along(), RowDecimals::length, degrees);
    out << R"(,"cross":)";
    put_number(out, row.cross(), RowDecimals::length, degrees);
    out << R"(,"line_status":)";
    const std::string_view status =
        row.line != nullptr ? line_status(analysis.systematic, view.line(i) - 1)
                            : "";
    if (status.empty()) {
      out << "null";
    } else {
      out << '"' << status << '"';
    }
    out << R"(,"score":)";
    put_number(out, outlier_score(view, i), RowDecimals::score, false);
    out << R"(,"stage":)";
    const std::string_view stage = stage_name(view.stage(i));
    if (stage.empty()) {
      out << "null";
    } else {
      out << '"' << stage << '"';
    }
    out << R"(,"group":)";
    if (analysis.groups.active) {
      out << '"';
      write_decoded<Syntax::json>(out, analysis.groups.name(i));
      out << '"';
    } else {
      out << "null";
    }
    out << "}}";
  }
  out << "\n]}\n";
  return written;
}

}  // namespace photo2eo
