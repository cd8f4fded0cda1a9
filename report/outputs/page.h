#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "report/analysis/analysis.h"
#include "report/model/project_view.h"

namespace photo2eo {

struct PageOptions {
  std::string file_name;  // as given; escaped on the page
  std::uintmax_t file_size = 0;
  std::string modified;         // the file's modification time, as text
  std::string crs;              // the coordinate system named, or empty
  std::string crs_description;  // its kind and units
  // That positions lie outside its area of use, or empty.
  std::string area_warning;
};

// Why a project with photographs has no statistics: the page and the
// warning on standard error say it.
inline constexpr std::string_view k_nothing_to_compare =
    "no photograph has both an EO and a GIVEN set that can be read";

// The self-contained page: counts, the figure of camera positions and their
// differences, the table of average camera location error and the lists.
void write_page(std::ostream& out, const ProjectView& view,
                const Analysis& analysis, const PageOptions& options);

}  // namespace photo2eo
