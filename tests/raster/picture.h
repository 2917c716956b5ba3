// Small surfaces written and read as text, one hex digit per pixel, so that
// a pixel-exact expectation reads like the picture it describes.
#pragma once

#include <string>
#include <vector>

#include "surface.h"

namespace graph::testing {

using Picture = std::vector<std::string>;

inline Picture ToPicture(const Surface& surface) {
    Picture picture;
    for (int y = 0; y < surface.height(); ++y) {
        std::string line;
        for (int x = 0; x < surface.width(); ++x) line += "0123456789abcdef"[surface.pixel(x, y)];
        picture.push_back(line);
    }
    return picture;
}

inline Surface FromPicture(const Picture& picture) {
    Surface surface(static_cast<int>(picture.front().size()), static_cast<int>(picture.size()));
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.set_pixel(x, y, static_cast<std::uint8_t>(std::stoi(std::string(1, picture[y][x]), nullptr, 16)));
    return surface;
}

}  // namespace graph::testing
