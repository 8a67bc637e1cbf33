// A GL buffer that grows geometrically and keeps its content when it does, so callers only
// ever send the bytes that are new.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

class GpuBuffer {
public:
    GpuBuffer() = default;
    ~GpuBuffer();
    GpuBuffer(const GpuBuffer&) = delete;
    GpuBuffer& operator=(const GpuBuffer&) = delete;

    // Writes `size` bytes at `offset`, growing first when needed (bytes before `offset`
    // survive, copied on the GPU). Returns true when the buffer object changed, so
    // vertex arrays that point at it must be set up again.
    bool write(size_t offset, const void* data, size_t size);

    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
    size_t capacity_ = 0;
};
