#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quibbix {

// 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4U;
    }
};

// Through libpng. False and a one-line reason on failure. The picture goes
// to a new file beside `file`, then replaces it whole: a failed write leaves
// `file` as it was. A link is followed to its target; a target that is not
// a regular file (a folder, a pipe, a device) is refused.
bool writePng(const std::filesystem::path& file, const RgbaImage& image, std::string& error);
bool readPng(const std::filesystem::path& file, RgbaImage& image, std::string& error);

}  // namespace quibbix
