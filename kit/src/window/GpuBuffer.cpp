/*
 * Keeps a GL buffer object that is created by the first write needing room and replaced by a
 * larger one when a write runs past its end. Creating, writing and destroying all issue GL calls,
 * so the context must be current for each.
 */
#include "GpuBuffer.h"

#include <algorithm>

GpuBuffer::~GpuBuffer() {
    if (id_ != 0) {
        glDeleteBuffers(1, &id_);
    }
}

bool GpuBuffer::write(size_t offset, const void* data, size_t size) {
    bool replaced = false;
    size_t needed = offset + size;
    // With 256 bytes held, writing 100 at offset 200 needs 300 and allocates 512; only the first
    // 200 are copied over, and the write fills the next 100.
    if (needed > capacity_) {
        // The copy targets leave the array and element bindings of any vertex array alone.
        size_t grown = std::max({needed, capacity_ * 2, size_t{256}});
        GLuint fresh = 0;
        glGenBuffers(1, &fresh);
        glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(grown), nullptr,
                     GL_DYNAMIC_DRAW);
        if (id_ != 0) {
            if (offset > 0) {
                glBindBuffer(GL_COPY_READ_BUFFER, id_);
                glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                                    static_cast<GLsizeiptr>(offset));
            }
            glDeleteBuffers(1, &id_);
        }
        id_ = fresh;
        capacity_ = grown;
        replaced = true;
    }
    if (size > 0) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset),
                        static_cast<GLsizeiptr>(size), data);
    }
    return replaced;
}
