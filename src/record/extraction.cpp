#include "record/extraction.hpp"

#include "normalise/normalise.hpp"
#include "record/text.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace adif2trovak {

namespace {

// The shortest and the longest catalogue tag names ("QTH", "QSL_DIPLOMED"): a "<" whose ":"
// lies further away than the longest cannot open a catalogue tag, which keeps the one-pass
// search linear in the record text.
constexpr std::size_t kShortestName = 3;
constexpr std::size_t kLongestName = 12;

// Catalogue names upper-cased and grouped by length and first letter, for the one-pass search.
struct NameIndex {
    struct Name {
        std::array<char, kLongestName> upper{};
        int entryNumber = 0;
    };
    static constexpr std::size_t kMaxPerSlot = 6; // AWARD1n to AWARD5n and ADDRESS share a slot
    struct Slot {
        std::array<Name, kMaxPerSlot> names{};
        int count = 0;
    };
    std::array<std::array<Slot, 26>, kLongestName + 1> slots{};

    constexpr NameIndex() {
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string_view name = kCatalogue[static_cast<std::size_t>(i)].name;
            Slot& slot = slots[name.size()][static_cast<std::size_t>(upperAscii(name[0]) - 'A')];
            Name& entry = slot.names[static_cast<std::size_t>(slot.count++)];
            for (std::size_t k = 0; k < name.size(); ++k) {
                entry.upper[k] = upperAscii(name[k]);
            }
            entry.entryNumber = i + 1;
        }
    }

    // Entry number whose name equals `candidate` without regard to letter case; 0 when none.
    constexpr int find(const char* candidate, std::size_t length) const {
        const char first = upperAscii(candidate[0]);
        if (length < kShortestName || length > kLongestName || first < 'A' || first > 'Z') {
            return 0;
        }
        const Slot& slot = slots[length][static_cast<std::size_t>(first - 'A')];
        for (int n = 0; n < slot.count; ++n) {
            const Name& name = slot.names[static_cast<std::size_t>(n)];
            std::size_t k = 1;
            while (k < length && upperAscii(candidate[k]) == name.upper[k]) {
                ++k;
            }
            if (k == length) {
                return name.entryNumber;
            }
        }
        return 0;
    }
};

constexpr NameIndex kNameIndex;

// A length text as a whole number: digits with optional spaces around them, at most
// 2147483647; anything else gives nothing.
inline std::optional<std::int32_t> parseLength(std::string_view lengthText) {
    std::size_t i = 0;
    while (i < lengthText.size() && lengthText[i] == ' ') {
        ++i;
    }
    std::size_t end = lengthText.size();
    while (end > i && lengthText[end - 1] == ' ') {
        --end;
    }
    if (i == end) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < end; ++i) {
        const char c = lengthText[i];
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

void extractTags(std::string_view text, QsoRecord& record) {
    // One pass finds the first "<NAME:" of every catalogue name: a "<" opens the pattern of
    // at most one name, the text between it and the first ":" behind it.
    std::array<std::size_t, kRecordSlots> first;
    first.fill(std::string_view::npos);
    std::array<std::uint8_t, kRecordSlots> nameLength{};
    int found = 0;
    std::size_t pos = 0;
    while (found < kFieldCount && pos < text.size()) {
        const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
        if (hit == nullptr) {
            break;
        }
        const auto open = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        pos = open + 1;
        const std::size_t limit = std::min(text.size(), pos + kLongestName + 1);
        std::size_t colon = pos;
        while (colon < limit && text[colon] != ':') {
            ++colon;
        }
        if (colon == limit) {
            continue;
        }
        const int entryNumber = kNameIndex.find(text.data() + pos, colon - pos);
        if (entryNumber != 0 &&
            first[static_cast<std::size_t>(entryNumber)] == std::string_view::npos) {
            first[static_cast<std::size_t>(entryNumber)] = open;
            nameLength[static_cast<std::size_t>(entryNumber)] =
                static_cast<std::uint8_t>(colon - pos);
            ++found;
        }
    }

    for (int i = 1; i <= kFieldCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        std::string_view value;
        if (first[slot] != std::string_view::npos) {
            value = trimSpaces(tagValue(text, first[slot], nameLength[slot],
                                        static_cast<std::size_t>(record.LungCampo[slot])));
        }
        if (i == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
            // A COMMENT whose declared length runs into the next tag or "<EOR>" ends in "<"
            // and one more character; those two go (the value is not trimmed again).
            value.remove_suffix(2);
        }
        if (value.empty()) {
            record.CampoAdif[slot].clear();
        } else {
            record.CampoAdif[slot].assign(value.data(), value.size());
        }
    }
}

int legge_adif(std::string_view Linea, QsoRecord& record) {
    extractTags(Linea, record);
    return Controllo_Adif_Import(record);
}

} // namespace adif2trovak
