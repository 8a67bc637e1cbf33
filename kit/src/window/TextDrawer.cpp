/*
 * Draws strings by copying glyph cells out of one font texture. The constructor builds the
 * program, unpacks the font's bits into a single-row atlas and records the vertex layout. Each
 * draw then turns its string into triangles on the CPU, uploads them all at once and issues one
 * draw call. Positions are window pixels with y growing downwards, and the vertex shader flips
 * them into clip space.
 */
#include "TextDrawer.h"

#include <cmath>

#include "BitmapFont8x13.h"
#include "ShaderBuild.h"

namespace {
// Both ends of the range have a glyph, hence the + 1.
constexpr int kGlyphCount = bitmap_font::kLast - bitmap_font::kFirst + 1;
constexpr int kAtlasWidth = kGlyphCount * bitmap_font::kWidth;
constexpr int kFloatsPerGlyph = 6 * 4;  // two triangles of (x, y, texel x, texel y)

// Window-pixel quads sampling the font texture texel by texel.
const char* const kTextVertex = R"(
layout(location = 0) in vec4 aCorner;  // xy: window pixel, zw: font texel
uniform vec4 uViewport;                // x, y, width, height in window pixels
out vec2 vTexel;
void main() {
    vec2 ndc = (aCorner.xy - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vTexel = aCorner.zw;
}
)";

// The texel coordinate is cut to whole numbers, so a fragment centre at 10.5 reads texel 10.
// Pixels without ink are discarded, leaving what is behind them untouched.
const char* const kTextFragment = R"(
in vec2 vTexel;
uniform sampler2D uFont;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    if (texelFetch(uFont, ivec2(vTexel), 0).r < 0.5) {
        discard;
    }
    fragColor = uColor;
}
)";
}  // namespace

// Needs a current OpenGL context, as does the destructor.
TextDrawer::TextDrawer() {
    program_ = buildShaderProgram("text", kTextVertex, kTextFragment);
    viewport_ = glGetUniformLocation(program_, "uViewport");
    color_ = glGetUniformLocation(program_, "uColor");
    font_ = glGetUniformLocation(program_, "uFont");

    // All glyphs side by side in one row, one byte per pixel.
    std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasWidth) * bitmap_font::kHeight);
    for (int g = 0; g < kGlyphCount; ++g) {
        for (int row = 0; row < bitmap_font::kHeight; ++row) {
            for (int col = 0; col < bitmap_font::kWidth; ++col) {
                // The highest bit is the leftmost pixel: column 0 tests 0x80 and column 3 tests
                // 0x10. Row 0 is the top of the glyph, matching the texel y of 0 that draw gives
                // the upper corners.
                bool ink = (bitmap_font::kGlyphs[g][row] & (0x80 >> col)) != 0;
                atlas[static_cast<size_t>(row) * kAtlasWidth + g * bitmap_font::kWidth + col] =
                    ink ? 255 : 0;
            }
        }
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasWidth, bitmap_font::kHeight, 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas.data());
    // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // The vertex array remembers the buffer bound at this moment, so draw can refill that buffer
    // without describing the layout again.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
}

TextDrawer::~TextDrawer() {
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteTextures(1, &texture_);
    glDeleteProgram(program_);
}

void TextDrawer::draw(const std::string& text, float x, float y, const ofFloatColor& color,
                      const ofRectangle& viewport) {
    // Clearing keeps the capacity, so later strings seldom allocate.
    corners_.clear();
    // Whole pixels keep the glyphs crisp: each texel lands on exactly one pixel.
    const float left = std::round(x);
    float penX = left;
    int line = 0;
    float baseline = std::round(y);
    for (char ch : text) {
        if (ch == '\n') {
            ++line;
            penX = left;
            // Counted from y and not from the previous baseline, so rounding errors do not add up
            // over many lines.
            baseline = std::round(y + static_cast<float>(line) * bitmap_font::kLineHeight);
            continue;
        }
        // Plain char may be signed; without the cast, bytes above 127 would turn negative. Text is
        // read byte by byte, so a multi-byte character takes one cell per byte.
        auto code = static_cast<unsigned char>(ch);
        // The strict lower bound leaves kFirst itself without a quad; it only moves the pen.
        if (code > bitmap_font::kFirst && code <= bitmap_font::kLast) {
            float u0 = static_cast<float>((code - bitmap_font::kFirst) * bitmap_font::kWidth);
            float u1 = u0 + bitmap_font::kWidth;
            float top = baseline - bitmap_font::kAscent;
            float bottom = top + bitmap_font::kHeight;
            float right = penX + bitmap_font::kWidth;
            const float quad[kFloatsPerGlyph] = {penX,  top,    u0, 0,
                                                 right, top,    u1, 0,
                                                 penX,  bottom, u0, bitmap_font::kHeight,
                                                 right, top,    u1, 0,
                                                 right, bottom, u1, bitmap_font::kHeight,
                                                 penX,  bottom, u0, bitmap_font::kHeight};
            corners_.insert(corners_.end(), quad, quad + kFloatsPerGlyph);
        }
        penX += bitmap_font::kWidth;  // spaces and unknown characters take a cell too
    }
    // Empty or blank text returns before any OpenGL state is touched.
    if (corners_.empty()) {
        return;
    }

    glUseProgram(program_);
    glUniform4f(viewport_, viewport.x, viewport.y, viewport.width, viewport.height);
    glUniform4f(color_, color.r, color.g, color.b, color.a);
    glUniform1i(font_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Fresh storage each call: the previous string may still be in flight.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners_.size() * sizeof(float)),
                 corners_.data(), GL_STREAM_DRAW);
    // Four floats make a vertex and six vertices a glyph: two visible glyphs hold 48 floats and
    // draw 12 vertices.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners_.size() / 4));
    glBindVertexArray(0);
}
