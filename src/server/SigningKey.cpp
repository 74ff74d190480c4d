/*
 * Loads the signing key from the data folder, making it first when there is none. A new key is
 * written to a temporary file and linked to its final name, and the key is then read back from
 * that name whether it was made just now, earlier or by another server. So servers that start
 * together end up with the same bytes, and the checks on mode and length apply to a new key too.
 */
#include "server/SigningKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "server/Crypto.h"

namespace quibbix::server {

namespace {

constexpr std::size_t kKeyBytes = 32;

std::string reason(const std::string& what, const std::filesystem::path& file) {
    return "cannot " + what + " " + file.string() + ": " + std::strerror(errno);
}

// write() may take only part of the bytes or be interrupted by a signal, so it goes on from where
// it stopped.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Written whole under another name and linked into place, so a second server
// starting at the same moment reads either no key or the whole of one.
bool makeKey(const std::filesystem::path& folder, const std::filesystem::path& key, std::string& error) {
    // In the same folder because a hard link cannot cross file systems. mkstemp() replaces the X's
    // in this string, which then names the real file.
    std::string temporary = (folder / ".signing.key.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = reason("make a key file in", folder);
        return false;
    }
    // The mode is set before the secret is written, and the bytes are flushed before the file gets
    // its final name.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, randomBytes(kKeyBytes)) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        error = reason("write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    // link() does not replace an existing file: with EEXIST another server was first, its key
    // stays and ours is dropped.
    const bool linked = ::link(temporary.c_str(), key.c_str()) == 0 || errno == EEXIST;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked) {
        // unlink() may have changed errno, which reason() reads.
        errno = linkError;
        error = reason("make", key);
        return false;
    }
    // Flushes the folder, so that the new name itself survives a crash.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

std::optional<std::string> loadOrMakeSigningKey(const std::filesystem::path& folder, std::string& error) {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        error = "cannot make the data folder " + folder.string() + ": " + failed.message();
        return std::nullopt;
    }
    const auto key = folder / kSigningKeyName;
    if (::access(key.c_str(), F_OK) != 0 && !makeKey(folder, key, error)) {
        return std::nullopt;
    }
    const int fd = ::open(key.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = reason("read the signing key", key);
        return std::nullopt;
    }
    struct stat status {};
    // One byte more than a key, so that a longer file shows: it reads as 33 bytes and is refused
    // below.
    std::string bytes(kKeyBytes + 1, '\0');
    const bool stated = ::fstat(fd, &status) == 0;
    const auto got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    // Checked on the open descriptor, so it concerns the very file that was read. Mode 0640 leaves
    // 040 under the mask and is refused; 0600 and 0400 leave 0.
    if (!stated || !S_ISREG(status.st_mode) || (status.st_mode & 077) != 0) {
        error = "the signing key " + key.string() + " must be a file only its owner can read (chmod 600)";
        return std::nullopt;
    }
    if (got != static_cast<ssize_t>(kKeyBytes)) {
        error = "the signing key " + key.string() + " is not " + std::to_string(kKeyBytes) +
                " bytes long: it is not one this server made";
        return std::nullopt;
    }
    bytes.resize(kKeyBytes);
    return bytes;
}

}  // namespace quibbix::server
