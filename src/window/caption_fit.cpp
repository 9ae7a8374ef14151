/*
 * Picks a caption's font face from a list of preferred families and how far to narrow it so its
 * text fits. Measuring is left to callbacks, so each toolkit brings its own.
 */
#include "window/caption_fit.hpp"

#include <algorithm>

namespace adif2trovak {

// The designed family comes first, so it wins over any fallback that also fits.
std::vector<std::string_view> captionFontFamilies(const FontDesign& font) {
    std::vector<std::string_view> families{font.family};
    families.insert(families.end(), kCaptionFontFallbacks.begin(), kCaptionFontFallbacks.end());
    return families;
}

std::optional<std::string_view> captionFace(std::span<const std::string_view> families,
                                            const std::function<bool(std::string_view)>& atHand,
                                            const std::function<bool(std::string_view)>& fits) {
    // Keeps the face to fall back on when none fits: a present but too-wide face still beats
    // having none.
    std::optional<std::string_view> firstAtHand;
    for (const std::string_view family : families) {
        if (!atHand(family)) {
            continue;
        }
        if (fits(family)) {
            return family;
        }
        if (!firstAtHand) {
            firstAtHand = family;
        }
    }
    return firstAtHand;
}

std::optional<int> captionStretch(double needed, double available,
                                  const std::function<double(int percent)>& widthAt) {
    if (needed <= available || needed == 0) {
        return std::nullopt;
    }
    // The share that the label's width is of the caption's is where the narrowing can start:
    // anything wider cannot fit, where widths shrink with the font's.
    int percent = std::max(kNarrowestCaptionPercent, static_cast<int>(100 * available / needed));
    // Example: needed 200 and available 150 give 75, so widthAt(75), then 74 down to 71, are tried
    // until one fits; 70 is returned untried when none does, and at once when the share is 70 or
    // less.
    for (; percent > kNarrowestCaptionPercent; --percent) {
        if (widthAt(percent) <= available) {
            break;
        }
    }
    return percent;
}

} // namespace adif2trovak
