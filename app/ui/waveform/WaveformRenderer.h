#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zo::kesk {

class IWaveformDataSource;
class WaveformShaderProgram;

// Draws waveform data with its own GL program into the bound render target:
// a range of plot units (drawPlot, the scrolling waveform's tiles) or the
// whole stripe (drawStripe, the overview). Channels 0, 1 and 2 of the
// records are drawn as three filled, mirrored, feathered bands (low, mid,
// high) whose colour lightens where the envelope rises; channel 3 is not
// drawn. Model x 0..1 spans the viewport; a record value v is drawn at
// height |v| * lane gain / 65536 either side of the centre line.
//
// Main thread only, with the GL context current. A draw without a reader
// bound throws std::bad_function_call; a renderer whose initGL failed draws
// nothing and answers false.
class WaveformRenderer {
public:
    // (start byte, byte count, destination) -> all bytes copied
    using Reader = std::function<bool(int, int, void*)>;

    struct Color {
        float r, g, b, a; // 0..1
    };
    struct Segment {
        int64_t start;
        int64_t end;
        bool highlighted;
    };

    static const char* const kVertexShaderSource;
    static const char* const kFragmentShaderSource;
    // Most columns one lane draw handles: the vertex list never grows past
    // its first size, which the attribute pointers rely on.
    static constexpr int kMaxColumns = 4097;
    static constexpr int kVertexCapacity = 16388;

    WaveformRenderer();
    ~WaveformRenderer();
    WaveformRenderer(const WaveformRenderer&) = delete;
    WaveformRenderer& operator=(const WaveformRenderer&) = delete;

    // Builds the program, the static index buffer and the vertex list; the
    // first draw does so when nobody did (a screen's waveforms cost nothing
    // until a track is drawn). A shader or link failure prints its message
    // and the GL log to standard output, once.
    bool initGL();
    // The same with other shader texts (tests use broken ones).
    bool initGL(const char* vertexSource, const char* fragmentSource);
    void releaseGL();
    bool isReady() const { return m_program != nullptr; }

    // Binds both readers to the source, which the caller keeps alive.
    void setDataSource(IWaveformDataSource* source);
    void setPlotReader(Reader reader) { m_plotReader = std::move(reader); }
    void setStripeReader(Reader reader)
    {
        m_stripeReader = std::move(reader);
        m_stripeRead = false;
    }

    // Plot samples [firstSample, endSample) across the viewport; the part in
    // [highlightStart, highlightEnd) in the highlight colours. False, before
    // the target is touched, when the data cannot be read.
    bool drawPlot(int firstSample, int endSample, int highlightStart, int highlightEnd);
    // The whole stripe (up to 1024 records) across the viewport. False, with
    // the target untouched, when the stripe cannot be read.
    bool drawStripe() { return drawStripe(0, kStripeLanes); }
    // Lanes [firstLane, endLane) of the stripe, so that a drawing can be cut
    // into parts (one lane costs a software renderer tens of milliseconds).
    // From lane 0 the stripe is read and the target cleared; a later lane
    // draws the stripe that read over what the target holds, so the parts
    // in order leave the pixels of a whole drawing. False, with the target
    // untouched, when the stripe cannot be read or a later lane comes
    // without a read before it.
    bool drawStripe(int firstLane, int endLane);
    static constexpr int kStripeLanes = 3;

    // The pyramid level a plot draw reads for a range over a viewport of
    // viewportWidth pixels: one two-pixel column per record or more.
    static int plotLevel(int64_t firstSample, int64_t endSample, int viewportWidth);
    // How a plot range splits at the highlight.
    static std::vector<Segment> plotSegments(int64_t a, int64_t b, int64_t c, int64_t d);

    // Counters for tests and benchmarks: lane draw calls made.
    int laneDraws() const { return m_laneDraws; }

private:
    // initGL unless it already ran; whether the program is there.
    bool ensureGL();
    // Column heights of one lane, heights[0..n] (the last one past the end).
    void drawLane(int n, const Color& a, const Color& b, float dx, const float* matrix);
    // With clear, the target is cleared first.
    void beginDraw(bool clear = true);
    bool readPlotUnits(int firstSample, int endSample, int& firstUnit);
    float plotValue(int unit, int64_t position, int level, int channel, float gain) const;

    Reader m_plotReader;
    Reader m_stripeReader;
    std::vector<uint8_t> m_stripe;
    bool m_stripeRead = false; // m_stripe holds the reader's stripe
    std::vector<uint8_t> m_units;
    float m_baseMatrix[16];
    std::vector<float> m_vertices; // {x, y, r, g, b, a} per vertex
    std::vector<float> m_heights; // one lane's column heights
    GLuint m_indexBuffer = 0;
    GLenum m_indexType = GL_UNSIGNED_INT;
    std::unique_ptr<WaveformShaderProgram> m_program;
    // initGL ran (built or failed): a draw does not try again.
    bool m_glTried = false;
    GLint m_vertexLocation = -1;
    GLint m_colorLocation = -1;
    GLint m_matrixLocation = -1;
    float m_featherWidth = 0.0015f;
    int m_laneDraws = 0;
};

} // namespace zo::kesk
