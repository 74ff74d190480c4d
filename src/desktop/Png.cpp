#include "desktop/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace quibbix {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool writePng(const std::filesystem::path& file, const RgbaImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4U) {
        error = "no picture to write";
        return false;
    }
    std::filesystem::path partial = file;
    partial += ".partial";
    bool written = false;
    {
        File out(std::fopen(partial.c_str(), "wb"));
        if (!out) {
            error = "cannot write " + file.string();
            return false;
        }
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(image.width);
        png.height = static_cast<png_uint_32>(image.height);
        png.format = PNG_FORMAT_RGBA;
        written = png_image_write_to_stdio(&png, out.get(), 0, image.pixels.data(), 0, nullptr) != 0;
        if (!written) {
            error = "cannot write " + file.string() + ": " + png.message;
        }
        written = written && std::fflush(out.get()) == 0;
    }
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(partial, ignored);
        if (error.empty()) {
            error = "cannot write " + file.string();
        }
        return false;
    }
    std::filesystem::rename(partial, file, ignored);
    if (ignored) {
        std::filesystem::remove(partial, ignored);
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool readPng(const std::filesystem::path& file, RgbaImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
        error = "cannot read " + file.string() + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = "cannot read " + file.string() + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace quibbix
