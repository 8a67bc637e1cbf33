/*
 * Keeps a GPU copy of each mesh, found by the mesh's id, and brings it up to date just before
 * drawing. prepare() compares the mesh with the sizes, rewrite count and colour choice noted last
 * time, then sends everything, only the new tail, or nothing. bindArrays() renews the vertex array
 * whenever a buffer object or the colour choice changed. Preparing and destroying entries need the
 * GL context current.
 */
#include "MeshCache.h"

namespace {
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;
constexpr size_t kPositionBytes = sizeof(ofVec3f);
constexpr size_t kColorBytes = sizeof(ofFloatColor);
constexpr size_t kIndexBytes = sizeof(ofIndexType);
static_assert(kPositionBytes == 3 * sizeof(float) && kColorBytes == 4 * sizeof(float),
              "mesh data is uploaded as it lies in memory");
}  // namespace

MeshCache::Entry::~Entry() {
    if (vertexArray != 0) {
        glDeleteVertexArrays(1, &vertexArray);
    }
}

// glVertexAttribPointer captures the buffer bound at that moment, so an array set up earlier keeps
// naming the old buffer after a replacement. The element binding belongs to the vertex array
// itself, hence it is made before unbinding.
void MeshCache::bindArrays(Entry& entry) {
    glBindVertexArray(entry.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, entry.positions.id());
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, kPositionBytes, nullptr);
    glEnableVertexAttribArray(kPositionAttribute);
    if (entry.perVertexColor) {
        glBindBuffer(GL_ARRAY_BUFFER, entry.colors.id());
        glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, kColorBytes, nullptr);
        glEnableVertexAttribArray(kColorAttribute);
    } else {
        // The constant attribute value (set per draw) supplies the colour instead.
        glDisableVertexAttribArray(kColorAttribute);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry.indices.id());
    glBindVertexArray(0);
}

MeshCache::Drawable MeshCache::prepare(const ofMesh& mesh) {
    const size_t vertices = mesh.getNumVertices();
    const size_t indexCount = mesh.getNumIndices();
    // Colours count only when every vertex has one.
    const bool perVertexColor = vertices > 0 && mesh.getNumColors() >= vertices;

    Entry& entry = entries_.try_emplace(mesh.getId()).first->second;
    const bool known = entry.vertexArray != 0;
    // Growth alone counts as an append. A change in place shows only through the rewrite count,
    // since the sizes stay equal.
    const bool rewritten = !known || mesh.getRewriteCount() != entry.rewrites ||
                           vertices < entry.vertices || indexCount < entry.indexCount ||
                           perVertexColor != entry.perVertexColor;
    const size_t keptVertices = rewritten ? 0 : entry.vertices;
    const size_t keptIndices = rewritten ? 0 : entry.indexCount;

    // Going from 100 to 120 vertices without a rewrite sends 20 of them, with positions starting
    // at byte 1200.
    if (vertices > keptVertices || indexCount > keptIndices) {
        const size_t newVertices = vertices - keptVertices;
        const size_t newIndices = indexCount - keptIndices;
        bool replaced = !known;
        if (!known) {
            glGenVertexArrays(1, &entry.vertexArray);
        }
        // The |= form runs each write whatever came before; a short-circuiting || would skip
        // uploads once one buffer had been replaced.
        replaced |= entry.positions.write(keptVertices * kPositionBytes,
                                          mesh.getVertices().data() + keptVertices,
                                          newVertices * kPositionBytes);
        if (perVertexColor) {
            replaced |= entry.colors.write(keptVertices * kColorBytes,
                                           mesh.getColors().data() + keptVertices,
                                           newVertices * kColorBytes);
        }
        replaced |=
            entry.indices.write(keptIndices * kIndexBytes, mesh.getIndices().data() + keptIndices,
                                newIndices * kIndexBytes);
        // Switching colours on or off changes the vertex array even when no buffer was replaced.
        // The entry's flag must be set first, because bindArrays() reads it.
        replaced |= perVertexColor != entry.perVertexColor;
        entry.perVertexColor = perVertexColor;
        if (replaced) {
            bindArrays(entry);
        }
        (rewritten ? stats_.meshFullUploads : stats_.meshAppendUploads) += 1;
        stats_.meshVerticesSent += newVertices;
        stats_.meshIndicesSent += newIndices;
    } else if (rewritten && known) {
        // Emptied: nothing to send or draw, but the arrays follow the colour choice.
        entry.perVertexColor = perVertexColor;
        bindArrays(entry);
    }
    entry.vertices = vertices;
    entry.indexCount = indexCount;
    entry.rewrites = mesh.getRewriteCount();

    Drawable drawable;
    drawable.vertexArray = entry.vertexArray;
    drawable.mode =
        mesh.getMode() == OF_PRIMITIVE_TRIANGLE_STRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    drawable.indexed = indexCount > 0;
    drawable.count = static_cast<GLsizei>(drawable.indexed ? indexCount : vertices);
    drawable.perVertexColor = perVertexColor;
    // A mesh may have indices but no vertices; a zero count keeps them from being used to read
    // vertices that do not exist. A mesh empty since its first call has no vertex array at all.
    if (entry.vertexArray == 0 || vertices == 0) {
        drawable.count = 0;
    }
    return drawable;
}
