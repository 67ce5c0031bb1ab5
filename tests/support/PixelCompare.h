#pragma once
// Comparing two read-backs of the same window pixel by pixel.
#include <cstddef>
#include <cstdlib>

#include "engine/render/Texture.h"  // Image

namespace globe_test {

// Pixels whose colour differs by more than `step` in any of red, green and blue. A window of
// fewer than 8 bits a channel dithers what is drawn on it but not what is copied to it, so a
// step of 12 is still the same picture.
inline int CountDifferingPixels(const engine::Image& a, const engine::Image& b, int step = 12) {
    int differ = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > step) {
                ++differ;
                break;
            }
    return differ;
}

}  // namespace globe_test
