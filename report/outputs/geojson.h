#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "report/analysis/analysis.h"
#include "report/model/project_view.h"

namespace photo2eo {

// "EPSG:2180" as the name GeoJSON readers take: "urn:ogc:def:crs:EPSG::2180";
// nullopt unless `crs` is letters, a colon, then letters, digits or _.
std::optional<std::string> crs_urn(std::string_view crs);

struct GeoJsonWritten {
  std::size_t features = 0;
  // A position beyond +-180 / +-90: not longitude and latitude.
  bool beyond_degrees = false;
};

// A FeatureCollection with one Point for each photograph with a position, in
// file order, where the page draws its dot; its differences, flight line and
// the differences along and across it as properties.
// `crs` is AUTHORITY:CODE, or empty for none.
GeoJsonWritten write_geojson(std::ostream& stream, const ProjectView& view,
                             const Analysis& analysis, std::string_view crs);

}  // namespace photo2eo
