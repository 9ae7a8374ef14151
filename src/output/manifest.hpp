#pragma once

// The manifest of an output folder: a small JSON file that says which bucket files an export
// left there, how many contacts they hold and when it was written, so that a reader (the
// lookup page) can tell a whole log from one that is missing or still being uploaded.

#include "output/log_line.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// The manifest's file name in the layout's output folder (www/log1, www/log2).
inline constexpr std::string_view kManifestName = "manifest.json";

/// `time` as UTC in the form "2026-12-14T15:04:05Z" (whole seconds, cut, not rounded).
std::string utcTimestamp(std::chrono::system_clock::time_point time);

/// The manifest's UTF-8 JSON text, on one line, ending in a line feed:
/// {"format":1,"layout":"LOG1","contacts":1234,"updated":"2026-12-14T15:04:05Z",
///  "buckets":["Q.txt","S.txt","Ä.txt"]}
/// `bucketNames` are the UTF-8 file names of the bucket files, listed in byte order; a name's
/// quote, backslash and control characters are escaped.
std::string manifestJson(Layout layout, std::int64_t contacts,
                         std::chrono::system_clock::time_point updated,
                         std::vector<std::string> bucketNames);

} // namespace adif2trovak
