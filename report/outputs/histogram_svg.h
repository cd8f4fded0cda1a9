#pragma once

#include "report/analysis/outliers.h"
#include "report/outputs/text_sink.h"

namespace photo2eo {

// The histograms of the outlier test's scores, horizontal and vertical, with
// `factor` the k they were judged with: an HTML <figure> of inline SVG, a
// <title> on every bar, and a caption. REQUIRES: `test.tested`.
void write_score_histograms(TextSink& out, const OutlierTest& test,
                            double factor);

}  // namespace photo2eo
