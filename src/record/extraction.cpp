#include "record/extraction.hpp"

#include "io/platform/processor.hpp"
#include "record/field_value_moves.hpp"
#include "record/tag_scan.hpp"
#include "record/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace adif2trovak {

namespace {

// A length text as a whole number: digits with optional spaces around them, at most
// 2147483647; anything else gives nothing.
inline std::optional<std::int32_t> parseLength(std::string_view lengthText) {
    const std::string_view digits = trimSpaces(lengthText);
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Position of the first `c` in text[from, size), or npos. Tags are short, so a plain loop over
// the first bytes beats a library call; memchr takes over for long stretches.
std::size_t findByte(std::string_view text, char c, std::size_t from) {
    const std::size_t near = std::min(text.size(), from + 16);
    for (std::size_t i = from; i < near; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    if (near >= text.size()) {
        return std::string_view::npos;
    }
    const void* hit = std::memchr(text.data() + near, c, text.size() - near);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// The value that one tag occurrence gives, before trimming. `open` is the position of the
// tag's "<" and `nameLength` the length of its name.
std::string_view tagValue(std::string_view text, std::size_t open, std::size_t nameLength,
                          std::size_t width) {
    const std::size_t c1 = open + nameLength + 1;
    // The usual tag: one to nine digits right behind the ":", then ">".
    {
        std::size_t i = c1 + 1;
        const std::size_t digitsEnd = std::min(text.size(), i + 9);
        std::size_t length = 0;
        while (i < digitsEnd && static_cast<unsigned char>(text[i] - '0') <= 9) {
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
            ++i;
        }
        if (i > c1 + 1 && i < text.size() && text[i] == '>') {
            return text.substr(i + 1, std::min(length, width));
        }
    }
    // Any other: spaces, a data-type indicator, or an unreadable length.
    const std::size_t g = findByte(text, '>', c1 + 1);
    if (g == std::string_view::npos) {
        // A tag of a real record always has the ">" of "<EOR>" behind it.
        return {};
    }
    // The last ":" at or before ">" ends the length text; a data-type indicator stands
    // between it and ">" and is ignored.
    std::size_t c2 = g - 1;
    while (text[c2] != ':') {
        --c2;
    }
    const std::string_view lengthText =
        c2 != c1 ? text.substr(c1 + 1, c2 - c1 - 1) : text.substr(c1 + 1, g - c1 - 1);
    const auto length = parseLength(lengthText);
    if (!length) {
        return {};
    }
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(*length), width);
    return text.substr(g + 1, take);
}

} // namespace

std::optional<std::int32_t> readLengthText(std::string_view lengthText) {
    return parseLength(lengthText);
}

namespace {

// Fills the values of the entries in `wanted` from the tags of `text`, upper-casing the values
// of the entries in `upperCased` as they are copied (both bits 1 << entry number). Each value
// is copied as its tag is found, while the tag's bytes are still at hand. Inlined in each code
// of the extraction.
[[gnu::always_inline]] inline void extractFound(std::string_view text, QsoRecord& record,
                                                std::uint64_t upperCased, std::uint64_t wanted) {
    const char* const textEnd = text.data() + text.size();
    const std::uint64_t found = scanTags(text, wanted, [&](const FoundTag& tag) {
        const std::size_t slot = tag.entryNumber;
        const auto width = static_cast<std::size_t>(record.LungCampo[slot]);
        if (tag.valueStart != 0) {
            // The usual value: at most sixteen characters with sixteen bytes readable, no space
            // at either end, not a COMMENT. It is moved in one step, without the checks that
            // the others need. With sixteen bytes left in the text, a count of at most sixteen
            // is not cut by the text's end.
            const char* const from = text.data() + tag.valueStart;
            const std::size_t count = std::min(tag.declaredLength, width);
            if (textEnd - from >= 16 && count <= 16 && from[0] != ' ' &&
                text[tag.valueStart + count - 1] != ' ' && slot != entry::Comment) {
                record.CampoAdif[slot].assignStep(from, count, ((upperCased >> slot) & 1) != 0);
                return;
            }
        }
        std::string_view value =
            tag.valueStart != 0 ? text.substr(tag.valueStart, std::min(tag.declaredLength, width))
                                : tagValue(text, tag.offset, tag.nameLength, width);
        if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
            value = trimSpaces(value);
        }
        if (slot == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
            // A COMMENT whose declared length runs into the next tag or "<EOR>" ends in "<"
            // and one more character; those two go (the value is not trimmed again).
            value.remove_suffix(2);
        }
        record.CampoAdif[slot].assignWithin(value, textEnd, ((upperCased >> slot) & 1) != 0);
    });
    // Every extraction overwrites the values it fills: an absent tag gives the empty value.
    for (std::uint64_t absent = wanted & ~found; absent != 0; absent &= absent - 1) {
        record.CampoAdif[static_cast<std::size_t>(std::countr_zero(absent))].clear();
    }
}

void extractFoundBaseline(std::string_view text, QsoRecord& record, std::uint64_t upperCased,
                          std::uint64_t wanted) {
    extractFound(text, record, upperCased, wanted);
}

#if ADIF2TROVAK_BMI
// The scan's bit masks are cleared and moved with BLSR, ANDN, BZHI and shifts by a register
// (SHLX, SHRX): some hundred instructions fewer a record. Flattened, because GCC calls the scan
// out of line otherwise.
[[ADIF2TROVAK_BMI_TARGET, gnu::flatten]] void extractFoundBmi(std::string_view text,
                                                              QsoRecord& record,
                                                              std::uint64_t upperCased,
                                                              std::uint64_t wanted) {
    extractFound(text, record, upperCased, wanted);
}
#endif

// The best code the processor runs, found once.
const ExtractionCode kBestExtraction =
    processorHasBmi() ? ExtractionCode::Bmi : ExtractionCode::Baseline;

} // namespace

bool supportsExtraction(ExtractionCode code) {
    return static_cast<int>(code) <= static_cast<int>(kBestExtraction);
}

void extractTags(std::string_view Linea, QsoRecord& record, std::uint64_t upperCasedEntries,
                 std::uint64_t wantedEntries) {
    extractTags(Linea, record, upperCasedEntries, wantedEntries, kBestExtraction);
}

void extractTags(std::string_view Linea, QsoRecord& record, std::uint64_t upperCasedEntries,
                 std::uint64_t wantedEntries, ExtractionCode code) {
#if ADIF2TROVAK_BMI
    if (code == ExtractionCode::Bmi) {
        extractFoundBmi(Linea, record, upperCasedEntries, wantedEntries);
        return;
    }
#else
    static_cast<void>(code);
#endif
    extractFoundBaseline(Linea, record, upperCasedEntries, wantedEntries);
}

} // namespace adif2trovak
