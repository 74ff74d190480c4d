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

// Through libpng. False and a one-line reason on failure; a failed write
// leaves no partial file under `file`.
bool writePng(const std::filesystem::path& file, const RgbaImage& image, std::string& error);
bool readPng(const std::filesystem::path& file, RgbaImage& image, std::string& error);

}  // namespace quibbix
