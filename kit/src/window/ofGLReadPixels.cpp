// Reading the frame back from the GPU for screenshots.
#include <epoxy/gl.h>

#include "PixelRows.h"
#include "ofAppRunner.h"
#include "ofGLRenderer.h"

bool ofGLRenderer::readPixelsRgb(std::vector<unsigned char>& rgb, int& width, int& height) {
    const ofWindowState& state = ofGetWindowState();
    if (state.width <= 0 || state.height <= 0) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(state.width) * 3;
    rgb.resize(rowBytes * static_cast<size_t>(state.height));
    // Errors left by earlier calls would be taken for this read's (a bounded loop: without a
    // context some drivers report an error for ever).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Tightly packed rows, from the buffer the frame is being drawn into.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, state.width, state.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    flipRows(rgb.data(), rowBytes, static_cast<size_t>(state.height));
    width = state.width;
    height = state.height;
    return true;
}
