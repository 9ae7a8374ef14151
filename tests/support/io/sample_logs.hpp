#pragma once

// Logs for tests, written as text, and the promise a LOG2 run keeps about the bucket files it
// leaves, checked on disk.

#include "temp_app_folder.hpp"

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace adif2trovak::testing_support {

/// One complete record that passes every check of the normalisation.
inline std::string rec(const std::string& call, const std::string& more = "") {
    return "<CALL:" + std::to_string(call.size()) + ">" + call +
           "<QSO_DATE:8>20240101<TIME_ON:4>1200" + more + "<EOR>";
}

/// The column holding CALL in LOG2 lines (characters 39 to 48) of each line of a bucket
/// file, trimmed; every line must end in CR LF.
inline std::vector<std::string> log2Calls(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> calls;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos || end - start < 48) {
            calls.push_back(end == std::string::npos ? "<no CR LF>" : "<short line>");
            break;
        }
        std::string call = bytes.substr(start + 38, 10);
        call.erase(call.find_last_not_of(' ') + 1);
        calls.push_back(call);
        start = end + 2;
    }
    return calls;
}

/// A log of `count` records whose calls go to five buckets, in `calls` in input order; every
/// `recordErrorEvery`th record (0: none) has no time, so the checks reject it ("Error - 49").
inline std::string logOf(int count, std::vector<std::string>& calls, int recordErrorEvery = 0) {
    constexpr const char* kPrefixes[] = {"QQ", "SV", "DL", "KK", "WW"};
    std::string adif = "<ADIF_VER:5>3.1.4<EOH>\r\n";
    for (int n = 1; n <= count; ++n) {
        calls.push_back(kPrefixes[n % 5] + std::to_string(n));
        const bool recordError = recordErrorEvery != 0 && n % recordErrorEvery == 0;
        adif += (recordError ? "<CALL:" + std::to_string(calls.back().size()) + ">" + calls.back() +
                                   "<QSO_DATE:8>20240101<EOR>"
                             : rec(calls.back())) +
                "\r\n";
    }
    return adif;
}

/// The output promise of a LOG2 run whose records had the calls `calls`, in order, and that
/// reports `records` written: every ".txt" file of `folder` holds exactly the lines of records
/// 1 to `records` of its bucket, in order, each whole and ended by CR LF (a bucket with no such
/// record has an empty file or none). Returns what breaks it, or "" when it is kept.
inline std::string promiseBroken(const std::filesystem::path& folder,
                                 const std::vector<std::string>& calls, long records) {
    std::vector<std::vector<std::string>> expected(256);
    for (long n = 0; n < records && n < static_cast<long>(calls.size()); ++n) {
        expected[static_cast<unsigned char>(calls[static_cast<std::size_t>(n)][0])].push_back(
            calls[static_cast<std::size_t>(n)]);
    }
    std::vector<bool> seen(256);
    for (const auto& name : fileNames(folder)) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") {
            continue;
        }
        const auto bucket = static_cast<unsigned char>(name[0]);
        seen[bucket] = true;
        const auto lines = log2Calls(folder / name);
        if (lines != expected[bucket]) {
            return name + " holds " + std::to_string(lines.size()) + " lines ending in \"" +
                   (lines.empty() ? std::string() : lines.back()) + "\", not the " +
                   std::to_string(expected[bucket].size()) + " of records 1 to " +
                   std::to_string(records);
        }
    }
    for (std::size_t bucket = 0; bucket < 256; ++bucket) {
        if (!seen[bucket] && !expected[bucket].empty()) {
            return "no file for bucket " + std::string(1, static_cast<char>(bucket));
        }
    }
    return "";
}

/// The manifest of an output folder, as a plain reading of its JSON finds it.
struct ManifestReading {
    std::string layout;
    long contacts = 0;
    std::string updated;
    std::vector<std::string> buckets; // as listed
};

/// The folder's "manifest.json" read by a pattern of the whole text; nothing when the folder
/// has none or its text is not of that form.
inline std::optional<ManifestReading> readManifest(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder / "manifest.json")) {
        return std::nullopt;
    }
    const std::string text = readFile(folder / "manifest.json");
    static const std::regex kForm(
        R"re(\{"format":1,"layout":"(LOG[12])","contacts":([0-9]+),)re"
        R"re("updated":"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)",)re"
        R"re("buckets":\[(.*)\]\}\n)re");
    std::smatch match;
    if (!std::regex_match(text, match, kForm)) {
        return std::nullopt;
    }
    ManifestReading reading{match[1], std::stol(match[2]), match[3], {}};
    const std::string list = match[4];
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('"', start + 1);
        reading.buckets.push_back(list.substr(start + 1, end - start - 1));
        start = end + 2; // behind the quote and the comma
    }
    return reading;
}

/// "" when `folder` has a manifest of `layout` ("LOG1", "LOG2") that says `records` contacts
/// and names exactly its ".txt" files, in byte order; else what disagrees.
inline std::string manifestBroken(const std::filesystem::path& folder, long records,
                                  const std::string& layout = "LOG2") {
    const auto manifest = readManifest(folder);
    if (!manifest) {
        return std::filesystem::exists(folder / "manifest.json") ? "the manifest is not JSON"
                                                                 : "no manifest";
    }
    std::vector<std::string> buckets;
    for (const auto& name : fileNames(folder)) {
        if (name.size() >= 4 && name.substr(name.size() - 4) == ".txt") {
            buckets.push_back(name);
        }
    }
    if (manifest->layout != layout) {
        return "the manifest is of " + manifest->layout;
    }
    if (manifest->contacts != records) {
        return "the manifest says " + std::to_string(manifest->contacts) + " contacts, not " +
               std::to_string(records);
    }
    if (manifest->buckets != buckets) {
        std::string names;
        for (const auto& name : manifest->buckets) {
            names += " " + name;
        }
        return "the manifest names" + names + ", not the " + std::to_string(buckets.size()) +
               " bucket files of the folder";
    }
    return "";
}

/// A manifest's text with the time of its export left out, so that two exports of one log
/// compare equal.
inline std::string withoutUpdateTime(const std::string& manifest) {
    static const std::regex kUpdated(R"("updated":"[^"]*")");
    return std::regex_replace(manifest, kUpdated, R"("updated":"")");
}

/// A LOG2 line of QQ0OLD that an earlier run left in "Q.txt": only emptying the folder removes it.
inline const std::string kOldLog2Line = std::string(38, ' ') + "QQ0OLD    \r\n";

} // namespace adif2trovak::testing_support
