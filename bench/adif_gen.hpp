#pragma once

// Deterministic generator of ADIF logs for the benchmarks: realistic contacts and the hostile
// shapes that must stay linear in time and bounded in memory. The same seed always gives the
// same bytes, on every machine and compiler (no standard distributions are used).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak::bench {

/// splitmix64: small, fast and fully specified, so every platform draws the same numbers.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    /// A number in [0, bound); bound must be above 0.
    std::uint32_t below(std::uint32_t bound);
    /// A number in [low, high].
    int between(int low, int high);
    /// True with the given chance in percent.
    bool percent(int chance) { return below(100) < static_cast<std::uint32_t>(chance); }

private:
    std::uint64_t m_state;
};

/// Appends one tag with its value: "<NAME:length>value", the length counting bytes.
void appendField(std::string& out, std::string_view name, std::string_view value);

/// Appends the header of a generated log; it ends in "<EOH>" and CR LF when `lineEnds`.
void appendHeader(std::string& out, bool lineEnds = true);

/// Realistic contacts: 10 to 20 common tags each, about 230 bytes a record on average.
class ContactGenerator {
public:
    explicit ContactGenerator(std::uint64_t seed) : m_rng(seed) {}
    /// Appends one record text ending in "<EOR>" when `withRecordEnd`, without a line end.
    void appendRecord(std::string& out, bool withRecordEnd = true);
    Rng& rng() { return m_rng; }

private:
    Rng m_rng;
    long m_serial = 0;
};

/// Appends one record of all 54 catalogue tags, each value exactly at its catalogue width,
/// ending in "<EOR>" (no line end).
void appendFullWidthRecord(std::string& out, Rng& rng);

/// The shapes `writeShape` knows, with what N counts, for the usage text.
extern const char* const kShapeHelp;

/// What a written log holds, for the bounds the benchmarks check.
struct ShapeStats {
    std::uint64_t bytes = 0;         // size of the file
    long records = 0;                // texts ending in a record end ("<EOR>")
    std::uint64_t largestRecord = 0; // longest text from one record end (or "<EOH>") to the
                                     // next, line ends included; text without an end counts
};

/// Writes the log of `shape` with size `n` and `seed` to `out`. Returns nothing when the shape
/// is unknown.
std::optional<ShapeStats> writeShape(std::string_view shape, long n, std::uint64_t seed,
                                     std::FILE* out);

} // namespace adif2trovak::bench
