#include "report/outputs/csv.h"

#include <cmath>

#include "common/text_fields.h"
#include "report/outputs/display.h"
#include "report/outputs/row.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

void write_csv(std::ostream& stream, const ProjectView& view,
               const Analysis& analysis) {
  TextSink out(stream);
  out << "identifier,x,y,z,dx,dy,dz,domega,dphi,dkappa,line,along,cross,"
         "outlier,area,line_status,score,stage,group\n";
  const auto put = [&](double value, int decimals) {
    out << ',';
    // Unreadable, or a difference too large for a double: left empty.
    if (std::isfinite(value)) {
      out.fixed(value, decimals);
    }
  };
  const RowDecimals decimals(view, analysis);
  for (std::size_t i = 0; i < view.size(); ++i) {
    const Photograph& photograph = view[i];
    const PhotographRow row(view, analysis, i);
    put_csv_field(photograph.identifier,
                  [&out](std::string_view piece) { out << piece; });
    for (std::size_t v = 0; v < 3; ++v) {
      put(photograph.has_eo() ? photograph.eo.value[v] : NAN,
          v < 2 ? decimals.position : RowDecimals::length);
    }
    for (const Component c : {d_x, d_y}) {
      put(row.difference(c), decimals.planar);
    }
    put(row.difference(d_z), RowDecimals::length);
    for (const Component c : {d_omega, d_phi, d_kappa}) {
      put(row.difference(c), RowDecimals::angle);
    }
    out << ',';
    if (row.line != nullptr) {
      out << view.line(i);
    }
    put(row.along(), RowDecimals::length);
    put(row.cross(), RowDecimals::length);
    out << (view.outlier(i) ? ",1," : ",0,") << analysis.areas.area_of[i]
        << ',';
    if (row.line != nullptr) {
      out << line_status(analysis.systematic, view.line(i) - 1);
    }
    // Not used: no score (not a number) and no stage.
    put(outlier_score(view, i), RowDecimals::score);
    out << ',' << stage_name(view.stage(i)) << ',';
    put_csv_field(analysis.groups.name(i),
                  [&out](std::string_view piece) { out << piece; });
    out << '\n';
  }
}

}  // namespace photo2eo
