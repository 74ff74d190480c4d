/*
 * Writes and reads 8-bit RGBA pictures through libpng's simplified interface. Writing follows
 * links first, fills a temporary file beside the target, closes it and renames it over the target,
 * so that a reader finds either the old picture or the whole new one. If a step fails once the
 * temporary exists, it is unlinked again. Failures come back as false with a message.
 */
#include "desktop/Png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

#include "engine/JsonInput.h"

namespace quibbix {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string quoted(const fs::path& path) {
    return quotedName(path.string(), 4096);
}

std::string failure(const fs::path& file, const std::string& reason) {
    return "cannot write " + quoted(file) + ": " + reason;
}

// A link is followed to where it points (which need not exist yet), so that
// the picture replaces the target and the link stays.
std::optional<fs::path> followLinks(fs::path path, std::string& reason) {
    // As many hops as the kernel itself follows before giving up.
    constexpr int kMaxHops = 40;
    // The limit also ends a ring of links, which has no final target.
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat info {};
        // A path that cannot be looked at ends the walk as well: it may be a file yet to be made,
        // and any other trouble shows when the temporary is created.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            reason = error.message();
            return std::nullopt;
        }
        // A relative target counts from the link's own folder, not from the working directory:
        // /a/link pointing to ../b becomes /a/../b.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    reason = std::strerror(ELOOP);
    return std::nullopt;
}

// A new file beside `target` under a name no one else has: never an
// existing file, nor a link planted in its place.
int createTemporary(const fs::path& target, fs::path& temporary) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand pick(std::random_device{}());
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string suffix = ".tmp-";
        for (int i = 0; i < 6; ++i) {
            suffix += kLetters[std::uniform_int_distribution<std::size_t>(0, kLetters.size() - 1)(pick)];
        }
        temporary = target;
        temporary += suffix;
        // O_EXCL makes the open fail if the name exists in any form, a dangling link included.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another try. Other errors, such as a missing folder, return
        // at once with errno left for the caller's message.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool writePng(const fs::path& file, const RgbaImage& image, std::string& error) {
    // libpng is not told how long the buffer is, so a wrong size has to stop here: 2 by 3 pixels
    // need exactly 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4U) {
        error = "no picture to write";
        return false;
    }
    // The system calls take the name as a C string and would stop at the NUL, reaching another
    // file than the one asked for.
    if (file.native().find('\0') != std::string::npos) {
        error = failure(file, "the name holds a NUL byte");
        return false;
    }
    std::string reason;
    const std::optional<fs::path> target = followLinks(file, reason);
    if (!target) {
        error = failure(file, reason);
        return false;
    }
    struct stat info {};
    // A target that does not exist yet fails `stat` and is let through. For a pipe or a device,
    // the rename would put a plain file in its place.
    if (::stat(target->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = failure(file, "not a regular file");
        return false;
    }
    fs::path temporary;
    const int fd = createTemporary(*target, temporary);
    if (fd < 0) {
        error = failure(file, std::strerror(errno));
        return false;
    }
    bool written = false;
    {
        // From here the stream owns the descriptor; it needs closing by hand only when `fdopen`
        // fails. The block ends before the rename, so the stream is closed by then.
        File out(::fdopen(fd, "wb"));
        if (!out) {
            reason = std::strerror(errno);
            ::close(fd);
        } else {
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            png.width = static_cast<png_uint_32>(image.width);
            png.height = static_cast<png_uint_32>(image.height);
            png.format = PNG_FORMAT_RGBA;
            written = png_image_write_to_stdio(&png, out.get(), 0, image.pixels.data(), 0, nullptr) != 0;
            if (!written) {
                // libpng's reason, or the stream's when it came from a write.
                reason = std::ferror(out.get()) != 0 && errno != 0 ? std::strerror(errno) : png.message;
            } else if (std::fflush(out.get()) != 0) {
                // Buffered bytes may fail to reach the file only at the flush, for example on a
                // full disk, so that counts as a failed write.
                written = false;
                reason = std::strerror(errno);
            }
        }
    }
    if (written && ::rename(temporary.c_str(), target->c_str()) != 0) {
        written = false;
        reason = std::strerror(errno);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = failure(file, reason);
        return false;
    }
    return true;
}

bool readPng(const std::filesystem::path& file, RgbaImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
        error = "cannot read " + quoted(file) + ": " + png.message;
        return false;
    }
    // Set between the two libpng calls: the first fills in the file's own format, and this asks
    // for conversion to RGBA. PNG_IMAGE_SIZE below depends on it.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // On failure here `image` already has its new size, so the return value must decide whether it
    // is used.
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = "cannot read " + quoted(file) + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace quibbix
