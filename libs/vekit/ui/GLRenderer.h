#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vekit/base/UIPoint.h"
#include "vekit/base/UIRect.h"
#include "vekit/ui/GLQuad.h"
#include "vekit/ui/PixelBox.h"

namespace zo::vekit {

// The box of what was drawn between beginBounds and endBounds, and what drew it.
struct RecordedBox {
    const void* key = nullptr;
    PixelBox box;
};

// The toolkit's single OpenGL ES 2.0 back end: the shader programs, the
// streamed vertex and index buffers of textured quads, the orthographic
// projection, and a cache of GL state (program, texture, index buffer) so
// that repeated draws make no redundant GL calls. Every toolkit GL call goes
// through it. Main thread only, with the view's context current.
//
// Colours reaching the framebuffer are premultiplied by their alpha.
class GLRenderer {
public:
    static constexpr unsigned kProgramSlots = 6;
    static constexpr int kStagingVertices = 1024;
    static constexpr int kStagingIndices = 2048;
    // What the GL buffers hold: 720 bytes of vertices, 216 bytes of indices.
    static constexpr int kBufferVertices = 36;
    static constexpr int kBufferIndices = 108;

    using ProcLoader = void* (*)(const char* name);

    GLRenderer();

    // How extension entry points (the vertex-array-object functions) are
    // found; the platform layer that makes the context sets it before initGL.
    void setProcLoader(ProcLoader loader) { m_procLoader = loader; }

    // Once, right after the first context is made current: the three
    // buffers and the vertex-array object. Each of the six programs is built
    // when it is first used (each costs the software rasteriser's compiler
    // a few MiB, and an idle screen uses only some of them); one that fails
    // to build leaves its slot 0 and logs one line, once.
    void initGL();

    bool compileProgram(unsigned slot, const char* vertexSource, const char* fragmentSource);
    static std::string prepareShaderSource(const char* source);
    bool compileShader(GLenum type, const std::string& source, GLuint& shader);
    bool linkProgram(GLuint program);

    // Orthographic projection of the rectangle with near -1 and far 1.
    void setProjection(float left, float right, float bottom, float top);
    void enableBlending();
    void useProgram(GLProgramKind kind);
    void bindQuadBuffers();
    void bindTexture(GLuint texture);

    void drawTexturedQuad(const GLQuad& quad);
    // Draws the quads with as few draw calls as the textures allow; quads
    // meeting at a shared edge share vertices.
    void drawQuadBatch(const std::vector<GLQuad>& quads);

    void drawLine(const UIPoint& from, const UIPoint& to, float r, float g, float b, float a, float width);
    // The fill colour is premultiplied here; the outline colour is sent as given.
    void fillRect(const UIPoint& origin, float width, float height, float r, float g, float b, float a, float outlineR,
        float outlineG, float outlineB, float outlineA, float outlineWidth);
    void fillRectColor(const UIRect& rect, float r, float g, float b, float a, float outlineR, float outlineG,
        float outlineB, float outlineA, float outlineWidth);
    void flush();

    // The bound target's size in pixels, its scissor box (empty: none) and
    // whether what is drawn into it is recorded (see beginBounds);
    // GLRenderDest::bindTarget tells.
    void setTarget(int width, int height, const PixelBox& scissor, bool recorded);
    // Between beginBounds and endBounds, the box of everything drawn into a
    // recorded target grows; endBounds keeps it (when not empty) among the
    // recorded boxes, with the key given to beginBounds (what drew it; null:
    // something redrawn in every frame). Nested pairs count as their
    // outermost.
    void beginBounds(const void* key = nullptr);
    void endBounds();
    std::vector<RecordedBox> takeRecordedBounds();
    // Counts a clear of the bound target (within its scissor box).
    void noteClear();

    // A clear of the bound target's scissor box (the whole target without
    // one) to the colour, put off until something is drawn. When that is an
    // upright quad of a wholly opaque texture on whole pixels, the part of
    // the box it covers is not cleared (the quad overdraws it), or, for a
    // texture all of one opaque colour, is cleared to that colour and the
    // quad left out: the same pixels, each filled once. Anything else drawn,
    // a change of target or box, or settleClear clears as asked first.
    // With leaveOutPromised, a scissored clear also leaves out the boxes that
    // opaque quads (drawOpaqueQuad) filled in the last frame, trusting them
    // to be drawn over again; unclearedWereDrawnOver tells after the pass
    // whether they were, and if not the pass must be drawn again without.
    void clearBeforeFirstDraw(float r, float g, float b, float a, bool leaveOutPromised = false);
    void settleClear();
    bool isClearPending() const { return m_pendingClear.has_value(); }
    bool unclearedWereDrawnOver() const;

    // Draws the quad without blending: its pixels are replaced, whatever lay
    // beneath. Into a recorded target, its box (when upright on whole
    // pixels) is noted for this pass and promised for the next frame's.
    void drawOpaqueQuad(const GLQuad& quad);
    // A new frame of a recorded target: the boxes of the last frame's opaque
    // quads become the ones its clears may leave out.
    void beginOpaqueFrame();

    // The slot's program, built now if it was not yet (after initGL only).
    GLuint program(unsigned slot);
    bool isProgramBuilt(unsigned slot) const { return slot < kProgramSlots && m_programs[slot] != 0; }
    GLProgramKind currentKind() const { return m_currentKind; }
    GLuint boundTexture() const { return m_boundTexture; }
    GLuint vertexArray() const { return m_vertexArray; }
    GLuint vertexBuffer() const { return m_vertexBuffer; }
    GLuint quadIndexBuffer() const { return m_quadIndexBuffer; }
    GLuint batchIndexBuffer() const { return m_batchIndexBuffer; }
    bool isQuadIndexBufferBound() const { return m_quadIndexBufferBound; }
    bool isInitialized() const { return m_initialized; }

    // The current projection: its rectangle (left, right, bottom, top) and
    // its column-major matrix.
    const float* projectionRect() const { return m_projection; }
    const float* projectionMatrix() const { return m_matrix; }

    // Vertices and indices of the last batch draw call.
    int lastBatchVertexCount() const { return m_lastBatchVertices; }
    int lastBatchIndexCount() const { return m_lastBatchIndices; }

private:
    void stageQuad(const GLQuad& quad, int& vertexCount, int& indexCount);
    void drawStaged(int vertexCount, int indexCount, const GLQuad* tintSource);
    static GLProgramKind kindFor(const GLQuad& quad);
    // Counts the pixels of the box around the clip-space points (x, y pairs,
    // grown by pad pixels) and records it while bounds are recorded. False
    // when the box lies wholly outside the scissor box: drawing it would
    // change no pixel, and is left out.
    bool noteDrawn(const float* points, int count, float pad = 0.0f);
    // Settles a pending clear before the quad (noted drawn) is drawn; true
    // when the clear drew the quad's pixels and the quad is left out.
    bool settleClearBefore(const GLQuad& quad);
    // Clears part of the scissor box, which is left cut to the part.
    void clearPart(const PixelBox& part, const std::array<float, 4>& colour);
    // The pixels a quad fills with opaque texels, when exactly known.
    PixelBox opaquePixels(const GLQuad& quad) const;
    // The pixels an upright quad with edges on whole pixels fills.
    PixelBox uprightPixels(const GLQuad& quad) const;
    // Clears part of the scissor box but the promised boxes (when they may
    // be left out); the scissor box is left cut.
    void clearAround(const PixelBox& part, const std::array<float, 4>& colour);

    GLuint m_programs[kProgramSlots] = {};
    // Slots whose build was tried since initGL: a failed one is not retried.
    bool m_programTried[kProgramSlots] = {};
    GLProgramKind m_currentKind = kGLProgramNone;
    GLuint m_boundTexture = 0;
    GLQuadVertex m_staging[kStagingVertices];
    uint16_t m_stagingIndices[kStagingIndices] = {};
    GLuint m_vertexBuffer = 0;
    GLuint m_quadIndexBuffer = 0;
    GLuint m_batchIndexBuffer = 0;
    GLuint m_vertexArray = 0;
    float m_projection[4] = {}; // left, right, bottom, top
    bool m_quadIndexBufferBound = false;

    float m_matrix[16] = {};
    GLint m_tintLocation[2] = { -1, -1 }; // slots 0 and 1
    GLint m_texelWidthLocation[2] = { -1, -1 }; // slots 2 and 3
    GLint m_texelHeightLocation[2] = { -1, -1 };
    GLint m_colorMatrixLocation = -1;
    GLint m_colorLocation = -1;
    GLint m_vertexColorMatrixLocation = -1;

    ProcLoader m_procLoader = nullptr;
    void (*m_genVertexArrays)(GLsizei, GLuint*) = nullptr;
    void (*m_bindVertexArray)(GLuint) = nullptr;
    bool m_initialized = false;
    int m_lastBatchVertices = 0;
    int m_lastBatchIndices = 0;

    int m_targetWidth = 0;
    int m_targetHeight = 0;
    PixelBox m_scissor;
    bool m_targetRecorded = false;
    int m_boundsDepth = 0;
    PixelBox m_bounds;
    const void* m_boundsKey = nullptr;
    std::vector<RecordedBox> m_recordedBounds;
    std::optional<std::array<float, 4>> m_pendingClear;
    bool m_leaveOutPromised = false;
    // Opaque quads' boxes: promised by the last frame, drawn in this frame
    // and in this pass; the parts of this pass's clear left out.
    std::vector<PixelBox> m_promisedOpaque;
    std::vector<PixelBox> m_opaqueInFrame;
    std::vector<PixelBox> m_opaqueInPass;
    std::vector<PixelBox> m_uncleared;
};

// The one renderer of the process.
extern GLRenderer g_glRenderer;

} // namespace zo::vekit
