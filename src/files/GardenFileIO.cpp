/*
 * Moves gardens between memory and disk. Reading opens the path, checks that it is a regular file
 * within the size limit, loads it whole and passes the bytes to garden_file::decode. Writing
 * encodes first, so a refused garden touches nothing on disk; then it makes the directory, keeps
 * the old file if asked, replaces it through a temporary and syncs the directory, in that order. A
 * failure travels up as false with the reason in `error`.
 */
#include "GardenFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "GardenFile.h"
#include "GardenPaths.h"

namespace {

// Reads errno, so it must run before any call that can change it: the failure paths below build
// the message first and unlink afterwards.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Closes on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Lets the caller see the result of close, which the destructor drops. fd_ is cleared first,
    // even if close fails, so the destructor does not close a number that another file may have by
    // then.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take fewer bytes than asked: with 60 of 100 taken, the next call starts at byte 60 and
// asks for 40.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A rename changes the directory rather than the file, so it is sure to outlast a power cut only
// after the directory is synced.
bool syncDirectory(const std::string& directory, std::string& error) {
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
        error = systemError("cannot sync the directory " + directory);
        return false;
    }
    return true;
}

// Writes `bytes` to `path` by way of <path>.tmp: synced, then renamed over it.
bool replaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    const std::string temporary = path + ".tmp";
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        error = systemError("cannot create " + temporary);
        return false;
    }
    // The bytes must be on disk before the rename, or a crash could leave `path` naming a file
    // whose contents never arrived.
    if (!writeAll(file.get(), data, size) || ::fsync(file.get()) != 0) {
        error = systemError("cannot write " + temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    // Some file systems report a late write error only at close, so this is checked while the old
    // file is still in place.
    if (!file.close()) {
        error = systemError("cannot write " + temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot rename " + temporary + " to " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Succeeds only with all `size` bytes. An early end of file gives false without setting errno,
// which readGardenFile relies on to word its error.
bool readWhole(int fd, uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// A second name for `path` as <path>.bak: a hard link where the file system has them, else
// a copy; either way the old file stays where it is until the new one replaces it.
bool keepBackup(const std::string& path, std::string& error) {
    const std::string backup = path + ".bak";
    // link refuses a name that exists, so the link is made under a staging name and renamed over
    // the previous backup, which stays whole until then.
    const std::string staged = backup + ".tmp";
    ::unlink(staged.c_str());
    if (::link(path.c_str(), staged.c_str()) == 0) {
        if (::rename(staged.c_str(), backup.c_str()) == 0) {
            return true;
        }
        error = systemError("cannot keep " + path + " as " + backup);
        ::unlink(staged.c_str());
        return false;
    }
    Descriptor old(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (old.get() < 0 || ::fstat(old.get(), &info) != 0) {
        error = systemError("cannot read " + path + " to keep it as " + backup);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!readWhole(old.get(), bytes.data(), bytes.size())) {
        error = systemError("cannot read " + path + " to keep it as " + backup);
        return false;
    }
    return replaceFile(backup, bytes.data(), bytes.size(), error);
}

}  // namespace

bool readGardenFile(const std::string& path, GardenSnapshot& garden, std::string& error) {
    // Not blocking: a named pipe given as the file must not hang the start-up.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Asks the open descriptor, not the path, so the file checked is the one read even if the name
    // is changed meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // Checked before the allocation it bounds. A file of exactly 2147483648 bytes still passes.
    if (size > garden_file::kMaxFileBytes) {
        error = "the file has " + std::to_string(size) + " bytes, more than the " +
                std::to_string(garden_file::kMaxFileBytes) + " allowed";
        return false;
    }
    // Left unfilled: the read writes every byte, and a fill first would touch each page
    // twice.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    errno = 0;
    if (!readWhole(file.get(), bytes.get(), static_cast<size_t>(size))) {
        error = errno != 0 ? std::strerror(errno) : "the file shrank while it was read";
        return false;
    }
    return garden_file::decode(bytes.get(), static_cast<size_t>(size), garden, error);
}

bool writeGardenFile(const std::string& path, const GardenSnapshot& garden, bool backup,
                     std::string& error) {
    std::vector<uint8_t> bytes;
    return garden_file::encode(garden, bytes, error) &&
           writeGardenFileBytes(path, bytes, backup, error);
}

bool writeGardenFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool backup,
                          std::string& error) {
    const std::string directory = directoryOf(path);
    if (!makeDirectories(directory, &error)) {
        return false;
    }
    // A first save has nothing to keep. If the backup fails, the save stops while `path` still
    // holds the old garden.
    if (backup && fileExists(path) && !keepBackup(path, error)) {
        return false;
    }
    if (!replaceFile(path, bytes.data(), bytes.size(), error)) {
        return false;
    }
    // One sync covers both renames, since the backup lies in the same directory.
    return syncDirectory(directory, error);
}

// Device and inode together identify a file, so a symbolic or hard link to it matches too. If
// either stat fails the answer is false, even for two equal paths.
bool sameExistingFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string gardenSize(size_t trees, size_t branches) {
    return std::to_string(trees) + (trees == 1 ? " tree, " : " trees, ") +
           std::to_string(branches) + (branches == 1 ? " branch" : " branches");
}
