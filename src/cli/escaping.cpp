/*
 * Escapes bytes for where they go: the screen, a tab-separated field, a JSON string.
 * printableCharacter judges one UTF-8 character at a time. printable, tsvField and jsonString walk
 * the text with it and escape everything else, showing a two-byte C1 control by its code rather
 * than by its bytes. quoted and screenText apply printable to a path's UTF-8 and to system text
 * turned into UTF-8.
 */
#include "cli/escaping.hpp"

#include "io/text/code_page.hpp"
#include "io/text/utf8.hpp"

namespace adif2trovak {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The C1 control character (U+0080 to U+009F) that `text` starts with, in its two bytes of
// UTF-8 (0xC2 0x80 to 0xC2 0x9F); 0 when it starts with none.
unsigned char c1Control(std::string_view text) {
    const Utf8Character character = decodeUtf8(text);
    const bool c1 = character.codePoint >= 0x80 && character.codePoint <= 0x9F;
    // Only the well-formed two-byte form counts, so the code always fits in one byte.
    return c1 && character.length == 2 ? static_cast<unsigned char>(character.codePoint) : 0;
}

} // namespace

std::size_t printableCharacter(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const Utf8Character character = decodeUtf8(text);
    const char32_t code = character.codePoint;
    // The range 127 to 0x9F takes in DEL and the C1 controls.
    const bool control = code < 32 || (code >= 127 && code <= 0x9F);
    return control ? 0 : character.length;
}

std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = printableCharacter(text.substr(i));
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        auto shown = static_cast<unsigned char>(text[i]);
        std::size_t taken = 1;
        // The bytes C2 9B show as "\x9b" and both are consumed; a lone 0x9B also shows as "\x9b".
        if (const unsigned char c1 = c1Control(text.substr(i)); c1 != 0) {
            shown = c1;
            taken = 2;
        }
        out += "\\x";
        // The high and low nibbles are written as hex: 0x1B gives "\x1b".
        out += kHex[shown >> 4];
        out += kHex[shown & 15];
        i += taken;
    }
    return out;
}

std::string quoted(const std::filesystem::path& file) {
    std::string text = "'";
    return text.append(printable(pathUtf8(file))).append("'");
}

std::string screenText(std::string_view text) {
    return printable(systemTextToUtf8(text));
}

std::string tsvField(std::string_view text) {
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        // Doubling comes before printable, so a literal "\x41" in the text reads back as "\\x41"
        // and is never taken for an escape.
        if (c == '\\') {
            doubled += c;
        }
    }
    return printable(doubled);
}

std::string jsonString(std::string_view text) {
    const auto escape = [](std::string& out, unsigned code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(code >> shift) & 15];
        }
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (const std::size_t length = printableCharacter(text.substr(i)); length != 0) {
            // '"' and '\' are printable but must be escaped inside a JSON string.
            if (byte == '"' || byte == '\\') {
                out += '\\';
            }
            out.append(text.substr(i, length));
            i += length;
        } else if (byte < 0x80) {
            escape(out, byte);
            ++i;
        } else if (const unsigned char c1 = c1Control(text.substr(i)); c1 != 0) {
            escape(out, c1);
            i += 2;
        } else {
            escape(out, 0xDC00 + byte);
            ++i;
        }
    }
    return out + "\"";
}

} // namespace adif2trovak
