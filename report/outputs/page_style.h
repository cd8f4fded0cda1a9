#pragma once

#include <string_view>

namespace photo2eo {

// The page's style sheet, inside its <style>: the page is one file.
inline constexpr std::string_view k_page_style =
    "body{margin:0;font:14px/1.4 sans-serif;color:#222}\n"
    "header,main,.charts>h2,.charts>p{padding:0 16px}\n"
    "main{padding-bottom:16px}\n"
    "figure{margin:0 0 12px}\n"
    // Drawn for a window of 1400 px; narrower ones scale the figures down.
    "figure svg{display:block;max-width:100%;height:auto}\n"
    "figcaption,figure>details{padding:4px 16px;max-width:928px}\n"
    ".key-figures{display:grid;grid-template-columns:max-content auto;"
    "gap:2px 16px;margin:8px 0 12px;padding:8px 12px;border:1px solid #999;"
    "background:#f6f6f6;max-width:900px}\n"
    ".key-figures dt{font-weight:bold}.key-figures dd{margin:0}\n"
    ".key-figures .warning,p.warning{color:#a40000}\n"
    "h3{font-size:14px;margin:12px 0 4px}\n"
    "p.rule{margin:4px 0}details{margin:0 0 8px}"
    "details p{max-width:928px}\n"
    "table{border-collapse:collapse;margin:4px 0 12px}\n"
    "th,td{padding:1px 8px;border-bottom:1px solid #ddd;text-align:right}\n"
    "th:first-child,td:first-child{text-align:left}\n"
    "h1{font-size:20px}h2{font-size:16px;margin:16px 0 4px}\n";

}  // namespace photo2eo
