// PNG output through libpng's simplified API, into a temporary file renamed into place.
#include "ofPngFile.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void setError(std::string* error, const std::string& why) {
    if (error != nullptr) {
        *error = why;
    }
}

// Unique per process and call, so concurrent writers of one name never share a temporary.
std::string temporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".part";
}

}  // namespace

bool ofSavePng(const std::string& path, const unsigned char* rgb, int width, int height,
               std::string* error) {
    // libpng's own limit per dimension is 2^31 - 1; rows must also fit a signed stride.
    if (rgb == nullptr || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) {
        setError(error, "no picture to write (" + std::to_string(width) + "x" +
                            std::to_string(height) + ")");
        return false;
    }
    const std::string temporary = temporaryNameFor(path);
    // 0666 less the umask, as for any file the user creates.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const bool encoded = png_image_write_to_stdio(&image, file, 0, rgb, 0, nullptr) != 0;
    const std::string pngMessage = image.message;
    png_image_free(&image);
    const bool flushed = std::fflush(file) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write " + path + ": " +
                            (!encoded ? pngMessage : std::strerror(flushed ? errno : flushErrno)));
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlink(temporary.c_str());
        setError(error,
                 "cannot rename " + temporary + " to " + path + ": " + std::strerror(renameErrno));
        return false;
    }
    return true;
}
