#pragma once

// The files of the lookup page (lookup_page/index.html, page.css, page.js) as built into the
// program. The HTML holds {{name}} where lookupPageHtml puts the marker, the title, the style,
// the options, the line's columns and the script.

#include <string_view>

namespace adif2trovak {

extern const std::string_view kLookupPageHtml;
extern const std::string_view kLookupPageStyle;
extern const std::string_view kLookupPageScript;

} // namespace adif2trovak
