#include "report/page.h"

#include <cmath>
#include <string>
#include <vector>

#include "report/figure_layout.h"
#include "report/figure_svg.h"
#include "report/markup.h"
#include "report/round_numbers.h"
#include "report/statistics.h"
#include "report/text_sink.h"

namespace photo2eo {
namespace {

class PageWriter {
 public:
  PageWriter(TextSink& out, const Photographs& photographs,
             const Summary& summary, const PageOptions& options)
      : out_(out),
        photographs_(photographs),
        summary_(summary),
        options_(options),
        half_(half_circle(options.angle_unit)) {}

  void write() {
    out_ << "<!DOCTYPE html>\n"
            "<html xmlns='http://www.w3.org/1999/xhtml' lang='en'>\n"
            "<head>\n<meta charset='utf-8'/>\n<title>Camera positions: ";
    write_escaped(out_, options_.file_name);
    out_ << "</title>\n<style>\n" << k_style << "</style>\n</head>\n<body>\n";
    write_header();
    const FigureLayout layout = lay_out_figure(
        photographs_, summary_, options_.angle_unit, options_.northing_first);
    write_figure(out_, layout, photographs_,
                 {options_.angle_unit, options_.northing_first,
                  options_.outlier_factor});
    out_ << "<main>\n";
    write_statistics_table();
    write_outside(layout);
    write_outliers();
    write_lists();
    out_ << "</main>\n</body>\n</html>\n";
  }

 private:
  static constexpr std::string_view k_style =
      "body{margin:0;font:14px/1.4 sans-serif;color:#222;display:grid;"
      "grid-template-columns:960px minmax(320px,1fr);"
      "grid-template-areas:'figure header' 'main main'}\n"
      "header{grid-area:header;padding:0 16px}\n"
      "figure{grid-area:figure;margin:0}\n"
      "figure svg{display:block}\n"
      "figcaption{padding:4px 16px}\n"
      "main{grid-area:main;padding:0 16px 16px}\n"
      "table{border-collapse:collapse;margin:4px 0 12px}\n"
      "th,td{padding:1px 8px;border-bottom:1px solid #ddd;text-align:right}\n"
      "th:first-child,td:first-child{text-align:left}\n"
      "h1{font-size:20px}h2{font-size:16px;margin:16px 0 4px}\n";

  const Photograph& photograph(std::size_t i) const { return photographs_[i]; }

  void write_identifier(std::size_t i) {
    write_escaped(out_, photograph(i).identifier);
  }

  void write_header() {
    out_ << "<header>\n<h1>Camera position check</h1>\n<p>File <code>";
    write_escaped(out_, options_.file_name);
    out_ << "</code>, " << options_.file_size << " bytes, modified "
         << options_.modified << ".</p>\n<table class='counts'>\n";
    for (const CountRow& row : count_rows(summary_)) {
      out_ << "<tr><td>" << row.label << "</td><td>" << row.count
           << "</td></tr>\n";
    }
    out_ << "</table>\n</header>\n";
  }

  void write_statistics_table() {
    out_ << "<h2>Average camera location error</h2>\n<table>\n<tr><th>"
            "component</th><th>n</th><th>rms</th><th>mean</th><th>max</th>"
            "<th>at</th></tr>\n";
    for (std::size_t c = 0; c < k_components; ++c) {
      const ComponentStatistics& s = summary_.components[c];
      const auto component = static_cast<Component>(c);
      out_ << "<tr><td>" << k_component_names[c] << "</td><td>" << s.n
           << "</td>";
      if (s.n == 0) {
        out_ << "<td>-</td><td>-</td><td>-</td><td>-</td></tr>\n";
        continue;
      }
      for (const double v : {s.rms, s.mean, s.max}) {
        out_ << "<td>" << format_statistic(v, component, options_.angle_unit)
             << "</td>";
      }
      out_ << "<td>";
      write_identifier(s.at);
      out_ << "</td></tr>\n";
    }
    out_ << "</table>\n";
  }

  // Closes a list of `total` rows of which at most k_max_listed were shown.
  void end_list(std::size_t total) {
    out_ << "</table>\n";
    if (total > k_max_listed) {
      out_ << "<p>" << total - k_max_listed << " more: see the CSV</p>\n";
    }
  }

  void write_outliers() {
    out_ << "<h2>Outliers</h2>\n<p>dXY above "
         << fixed_text(options_.outlier_factor, 2)
         << " times the RMS dXY of all other photographs used, or |dZ| above "
            "that many times their RMS dZ: "
         << summary_.outliers.size()
         << ".</p>\n<table>\n<tr><th>identifier</th>";
    for (const std::string_view name : k_component_names) {
      out_ << "<th>" << name << "</th>";
    }
    out_ << "</tr>\n";
    for (std::size_t k = 0; k < summary_.outliers.size() && k < k_max_listed;
         ++k) {
      const std::size_t i = summary_.outliers[k];
      const Differences d = *differences(photograph(i), half_);
      out_ << "<tr><td>";
      write_identifier(i);
      out_ << "</td>";
      write_differences(d);
      out_ << "</tr>\n";
    }
    end_list(summary_.outliers.size());
  }

  void write_differences(const Differences& d) {
    for (std::size_t c = 0; c < k_components; ++c) {
      out_ << "<td>"
           << format_statistic(d[c], static_cast<Component>(c),
                               options_.angle_unit)
           << "</td>";
    }
  }

  // The photographs the figure pins to the edge of a panel.
  void write_outside(const FigureLayout& layout) {
    out_ << "<h2>Outside the map</h2>\n<p>Photographs outside every panel, "
            "pinned to its edge on the figure: "
         << layout.outside_count
         << ".</p>\n<table>\n<tr><th>identifier</th><th>easting</th>"
            "<th>northing</th>";
    for (const std::string_view name : k_component_names) {
      out_ << "<th>" << name << "</th>";
    }
    out_ << "</tr>\n";
    for (const Dot& dot : layout.dots) {
      if (!dot.pinned) {
        continue;
      }
      out_ << "<tr><td>";
      write_identifier(dot.index);
      out_ << "</td><td>" << fixed_text(dot.e, 3) << "</td><td>"
           << fixed_text(dot.n, 3) << "</td>";
      if (dot.used) {
        write_differences(*differences(photograph(dot.index), half_));
      } else {
        for (std::size_t c = 0; c < k_components; ++c) {
          out_ << "<td>-</td>";
        }
      }
      out_ << "</tr>\n";
    }
    end_list(layout.outside_count);
  }

  // A list of the photographs for which `detail` gives text.
  // A list of the `total` photographs for which `detail` gives text; the
  // search stops once the rows shown are found.
  template <class Detail>
  void write_list(std::string_view title, std::string_view column,
                  std::size_t total, Detail&& detail) {
    out_ << "<h2>" << title << "</h2>\n<table>\n<tr><th>identifier</th><th>"
         << column << "</th></tr>\n";
    const std::size_t shown = std::min(total, k_max_listed);
    for (std::size_t i = 0, found = 0; found < shown && i < photographs_.size();
         ++i) {
      const std::string text = detail(photograph(i));
      if (!text.empty()) {
        ++found;
        out_ << "<tr><td>";
        write_identifier(i);
        out_ << "</td><td>" << text << "</td></tr>\n";
      }
    }
    end_list(total);
  }

  void write_lists() {
    write_list("Photographs with a missing set", "missing",
               summary_.eo_only + summary_.given_only + summary_.neither,
               [](const Photograph& p) -> std::string {
                 if (p.has_eo() && p.has_given()) {
                   return "";
                 }
                 return p.has_eo() ? "GIVEN"
                                   : (p.has_given() ? "EO" : "EO and GIVEN");
               });
    write_list("Photographs with unreadable values", "unreadable",
               summary_.unreadable, [this](const Photograph& p) {
                 std::string text;
                 if (!p.has_eo() || !p.has_given()) {
                   return text;
                 }
                 for (const auto& [name, set] :
                      {std::pair{"EO", &p.eo}, std::pair{"GIVEN", &p.given}}) {
                   for (std::size_t v = 0; v < set->value.size(); ++v) {
                     if (std::isnan(set->value[v])) {
                       text += (text.empty() ? "" : ", ");
                       text += name;
                       text += ' ';
                       text += static_cast<char>('1' + v);
                     }
                   }
                 }
                 if (!text.empty()) {
                   return text;
                 }
                 // Readable, but too large to subtract or square.
                 const unsigned bits = overflowing(*differences(p, half_));
                 for (std::size_t c = 0; c < k_components; ++c) {
                   if ((bits & (1U << c)) != 0) {
                     text += (text.empty() ? "" : ", ");
                     text += k_component_names[c];
                   }
                 }
                 return text.empty() ? text : text + " overflow";
               });
    write_list("Photographs with a repeated parameter line",
               "EO lines, GIVEN lines", summary_.repeated_in_block,
               [](const Photograph& p) {
                 return p.repeated_line() ? std::to_string(p.eo_lines) + ", " +
                                                std::to_string(p.given_lines)
                                          : std::string();
               });
    out_ << "<h2>Repeated identifiers</h2>\n<table>\n<tr><th>identifier</th>"
            "<th>photographs</th></tr>\n";
    for (std::size_t k = 0;
         k < summary_.repeated_identifiers.size() && k < k_max_listed; ++k) {
      const RepeatedIdentifier& r = summary_.repeated_identifiers[k];
      out_ << "<tr><td>";
      write_identifier(r.first);
      out_ << "</td><td>" << r.count << "</td></tr>\n";
    }
    end_list(summary_.repeated_identifiers.size());
  }

  TextSink& out_;
  const Photographs& photographs_;
  const Summary& summary_;
  const PageOptions& options_;
  double half_;
};

}  // namespace

void write_page(std::ostream& out, const Photographs& photographs,
                const Summary& summary, const PageOptions& options) {
  TextSink sink(out);
  PageWriter(sink, photographs, summary, options).write();
}

}  // namespace photo2eo
