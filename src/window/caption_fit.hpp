#pragma once

// How a caption finds its font where the designed one is missing or wider than designed: the
// families looked for, in order, and how far a caption is narrowed to fit its label. Each
// toolkit measures its own text; the rules are the same for all of them.

#include "window/form1_design.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// The narrowest that a caption is made to fit its label, in percent of the font's own width.
constexpr int kNarrowestCaptionPercent = 70;

/// The families a caption's font is looked for in, in order of preference: the designed one,
/// then kCaptionFontFallbacks.
std::vector<std::string_view> captionFontFamilies(const FontDesign& font);

/// The face of a caption: the first of `families` that `atHand` finds and in which `fits` finds
/// the caption fitting (narrowed where needed); else the first that is at hand; nothing when none
/// is. `fits` is asked only of faces at hand, in order, until one fits.
std::optional<std::string_view> captionFace(std::span<const std::string_view> families,
                                            const std::function<bool(std::string_view)>& atHand,
                                            const std::function<bool(std::string_view)>& fits);

/// How narrow a caption's font is made, in percent of its own width, so that a caption whose
/// widest line needs `needed` fits `available` (both in the same unit, not negative). Nothing
/// when it fits as it is (or shows nothing). Else the widest percent at which `widthAt(percent)`
/// fits, tried from the share that `available` is of `needed` down to one above
/// kNarrowestCaptionPercent; kNarrowestCaptionPercent when none does: past that a caption would
/// no longer read, and it is cut rather than squeezed further.
std::optional<int> captionStretch(double needed, double available,
                                  const std::function<double(int percent)>& widthAt);

} // namespace adif2trovak
