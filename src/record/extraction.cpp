#include "record/extraction.hpp"

#include "normalise/normalise.hpp"
#include "record/text.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace adif2trovak {

namespace {

// The longest catalogue tag name ("QSL_DIPLOMED"): a "<" whose ":" lies further away than
// this cannot open a catalogue tag, which keeps the one-pass search linear.
constexpr std::size_t kLongestName = 12;

// Catalogue names upper-cased and grouped by length, for the one-pass tag search.
struct NameIndex {
    struct Name {
        std::array<char, kLongestName> upper{};
        int entryNumber = 0;
    };
    std::array<std::array<Name, kFieldCount>, kLongestName + 1> byLength{};
    std::array<int, kLongestName + 1> count{};

    constexpr NameIndex() {
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string_view name = kCatalogue[static_cast<std::size_t>(i)].name;
            Name& slot = byLength[name.size()][static_cast<std::size_t>(count[name.size()]++)];
            for (std::size_t k = 0; k < name.size(); ++k) {
                slot.upper[k] = upperAscii(name[k]);
            }
            slot.entryNumber = i + 1;
        }
    }

    // Entry number whose upper-cased name equals `candidate` compared without letter case;
    // 0 when none does.
    int find(const char* candidate, std::size_t length) const {
        const auto& names = byLength[length];
        for (int n = 0; n < count[length]; ++n) {
            const Name& name = names[static_cast<std::size_t>(n)];
            std::size_t k = 0;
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

const NameIndex kNameIndex;

// The value that one tag occurrence gives, before trimming. `open` is the position of the
// tag's "<" and `nameLength` the length of its name.
std::string_view tagValue(std::string_view text, std::size_t open, std::size_t nameLength,
                          std::size_t width) {
    const std::size_t c1 = open + nameLength + 1;
    const std::size_t g = text.find('>', c1 + 1);
    if (g == std::string_view::npos) {
        // A tag of a real record always has the ">" of "<EOR>" behind it.
        return {};
    }
    // The last ":" at or before ">" ends the length text; a data-type indicator stands
    // between it and ">" and is ignored.
    const void* lastColon = memrchr(text.data() + c1, ':', g - c1);
    const auto c2 = static_cast<std::size_t>(static_cast<const char*>(lastColon) - text.data());
    const std::string_view lengthText =
        c2 != c1 ? text.substr(c1 + 1, c2 - c1 - 1) : text.substr(c1 + 1, g - c1 - 1);
    const auto length = readLengthText(lengthText);
    if (!length) {
        return {};
    }
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(*length), width);
    return text.substr(g + 1, take);
}

} // namespace

std::optional<std::int32_t> readLengthText(std::string_view lengthText) {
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

void extractTags(std::string_view text, QsoRecord& record) {
    // One pass finds the first "<NAME:" of every catalogue name: a "<" opens the pattern of
    // exactly one name, the text up to the first ":" behind it.
    std::array<std::size_t, kRecordSlots> first;
    first.fill(std::string_view::npos);
    std::array<std::size_t, kRecordSlots> nameLength{};
    int found = 0;
    std::size_t pos = 0;
    while (found < kFieldCount) {
        const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
        if (hit == nullptr) {
            break;
        }
        const auto open = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        pos = open + 1;
        const std::size_t window = std::min(kLongestName + 1, text.size() - pos);
        const void* colon = std::memchr(text.data() + pos, ':', window);
        if (colon == nullptr) {
            continue;
        }
        const auto length =
            static_cast<std::size_t>(static_cast<const char*>(colon) - text.data()) - pos;
        const int entryNumber = length == 0 ? 0 : kNameIndex.find(text.data() + pos, length);
        if (entryNumber != 0 &&
            first[static_cast<std::size_t>(entryNumber)] == std::string_view::npos) {
            first[static_cast<std::size_t>(entryNumber)] = open;
            nameLength[static_cast<std::size_t>(entryNumber)] = length;
            ++found;
        }
    }

    for (int i = 1; i <= kFieldCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        std::string_view value;
        if (first[slot] != std::string_view::npos) {
            value = tagValue(text, first[slot], nameLength[slot],
                             static_cast<std::size_t>(record.LungCampo[slot]));
        }
        value = trimSpaces(value);
        if (i == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
            // A COMMENT whose declared length runs into the next tag or "<EOR>" ends in "<"
            // and one more character; those two go (the value is not trimmed again).
            value.remove_suffix(2);
        }
        record.CampoAdif[slot].assign(value);
    }
}

int legge_adif(std::string_view Linea, QsoRecord& record) {
    extractTags(Linea, record);
    return Controllo_Adif_Import(record);
}

} // namespace adif2trovak
