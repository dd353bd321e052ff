/*
 * Draws the waveform with OpenGL ES 2 as mirrored triangle strips, one per lane, with edges that
 * fade to alpha 0. drawStripe shows a fixed set of 1024 records, while drawPlot shows a sample
 * range at a pyramid level that suits its width. Both fill m_heights, and drawLane turns these
 * into vertices and draws them through a shared index buffer. A data source must be set before
 * drawing, and a GL context must be current, since the first draw builds the program.
 */
#include "WaveformRenderer.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "WaveformShader.h"
#include "WaveformShaderProgram.h"
#include "core/audio/plot/IWaveformDataSource.h"
#include "vekit/ui/GLRenderer.h"

namespace zo::kesk {

const char* const WaveformRenderer::kVertexShaderSource = "attribute lowp vec4    vertex;        \n"
                                                          "attribute lowp vec4    color;         \n"
                                                          "uniform lowp mat4      matrix;        \n"
                                                          "varying lowp vec4      c;             \n"
                                                          "void main()                            \n"
                                                          "{                                      \n"
                                                          "    gl_Position = matrix * vertex;     \n"
                                                          "    c = color;                         \n"
                                                          "}                                      \n";

const char* const WaveformRenderer::kFragmentShaderSource = "varying mediump vec4    c;                   \n"
                                                            "void main()                                  \n"
                                                            "{                                            \n"
                                                            "    gl_FragColor = c;                        \n"
                                                            "}                                            \n";

namespace {

constexpr int kStripeRecords = 1024;
constexpr int kRecordBytes = 8;
constexpr int kUnitBytes = 512;
constexpr int kSamplesPerUnit = 2048;
constexpr int kFloatsPerVertex = 6;
constexpr GLuint kVertexAttribute = 0;
constexpr GLuint kColorAttribute = 1;

// Height factors; a lane's number is also the record channel it reads.
constexpr float kLaneGains[3] = { 1.0f, 0.4f, 0.8f };

constexpr WaveformRenderer::Color rgba(int r, int g, int b, int a)
{
    return { r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f };
}

// Colour A (steady) and colour B (rising) per lane.
constexpr WaveformRenderer::Color kStripeColors[3][2] = {
    { rgba(48, 82, 125, 180), rgba(50, 90, 150, 190) },
    { rgba(110, 220, 220, 100), rgba(150, 250, 250, 150) },
    { rgba(165, 240, 210, 120), rgba(200, 255, 230, 180) },
};
// The last lane has equal colours, so a rise does not change it.
constexpr WaveformRenderer::Color kPlotColors[3][2] = {
    { rgba(48, 82, 125, 180), rgba(50, 90, 150, 190) },
    { rgba(110, 220, 220, 100), rgba(150, 250, 250, 150) },
    { rgba(200, 255, 230, 180), rgba(200, 255, 230, 180) },
};
constexpr WaveformRenderer::Color kHighlightColors[3][2] = {
    { rgba(45, 120, 50, 160), rgba(55, 135, 60, 170) },
    { rgba(100, 180, 82, 90), rgba(110, 205, 92, 130) },
    { rgba(220, 250, 175, 170), rgba(220, 250, 175, 170) },
};

// Column-major 4x4 product a * b.
void multiply(const float* a, const float* b, float* out)
{
    // Elements sit at column * 4 + row. out is written while a and b are still read, so it must be
    // a separate array.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            out[column * 4 + row] = sum;
        }
    }
}

// The translation applies before matrix, so its units are model units: under the base matrix x =
// 0.25 moves 0.5 in clip space.
void translated(const float* matrix, float x, float y, float z, float* out)
{
    const float translation[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1 };
    multiply(matrix, translation, out);
}

int16_t recordValue(const uint8_t* bytes, size_t record, int channel)
{
    const uint8_t* at = bytes + record * kRecordBytes + channel * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

int64_t roundHalfAway(double value)
{
    return static_cast<int64_t>(std::llround(value));
}

bool hasExtension(const char* name)
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::strstr(extensions, name) != nullptr;
}

} // namespace

WaveformRenderer::WaveformRenderer()
{
    // Translation by (-1, 0, 0) times scaling by (2, 2, 1): model x 0..1 and
    // y -0.5..0.5 fill clip space.
    const float base[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1 };
    std::memcpy(m_baseMatrix, base, sizeof(base));
}

WaveformRenderer::~WaveformRenderer()
{
    releaseGL();
}

bool WaveformRenderer::initGL()
{
    return initGL(kVertexShaderSource, kFragmentShaderSource);
}

// Builds once: after a failed attempt m_glTried stays set, so draws return false without
// recompiling each frame. A direct initGL call tries again.
bool WaveformRenderer::ensureGL()
{
    if (!m_glTried) {
        initGL();
    }
    return isReady();
}

// Starts from a released state and stores m_program last, so a failed compile or link leaves no
// program behind. Calling it again replaces the old program and index buffer.
bool WaveformRenderer::initGL(const char* vertexSource, const char* fragmentSource)
{
    releaseGL();
    m_glTried = true;
    zo::vekit::g_glRenderer.useProgram(zo::vekit::kGLProgramNone);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    WaveformShader vertexShader(GL_VERTEX_SHADER, vertexSource);
    if (!vertexShader.isCompiled()) {
        std::fprintf(stderr, "compiling vertex shader failed! error log:\n%s\n", vertexShader.log().c_str());
        return false;
    }
    WaveformShader fragmentShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragmentShader.isCompiled()) {
        std::fprintf(stderr, "compiling fragment shader failed! error log:\n%s\n", fragmentShader.log().c_str());
        return false;
    }
    auto program = std::make_unique<WaveformShaderProgram>();
    program->attach(vertexShader);
    program->attach(fragmentShader);
    // Fixed locations 0 and 1, as the toolkit's own programs use them: the
    // toolkit disables what it does not use when it takes GL back.
    program->bindAttribute(kVertexAttribute, "vertex");
    program->bindAttribute(kColorAttribute, "color");
    // Attribute locations take effect at link time, so the binds above must come first.
    if (!program->link()) {
        std::fprintf(stderr, "linking shader failed! error log:\n%s\n", program->log().c_str());
        return false;
    }
    m_vertexLocation = glGetAttribLocation(program->id(), "vertex");
    m_colorLocation = glGetAttribLocation(program->id(), "color");
    m_matrixLocation = glGetUniformLocation(program->id(), "matrix");

    // The vertex list keeps its first size, which the attribute pointers rely on.
    m_vertices.assign(static_cast<size_t>(kVertexCapacity) * kFloatsPerVertex, 0.0f);
    // One extra entry because drawLane reads the height after the last column.
    m_heights.assign(kMaxColumns + 1, 0.0f);
    std::vector<uint32_t> indices;
    indices.reserve(4096 * 8);
    for (uint32_t k = 0; k < 4096; ++k) {
        // Joins the four vertices of column k to those of column k + 1: 0, 4, 1, 5, 2, 6, 3, 7,
        // then 4, 8, 5, 9. The bridging triangles (3, 7, 4) and (7, 4, 8) have only outer
        // vertices, whose alpha is 0, so they do not show.
        const uint32_t column[8]
            = { 4 * k, 4 * k + 4, 4 * k + 1, 4 * k + 5, 4 * k + 2, 4 * k + 6, 4 * k + 3, 4 * k + 7 };
        for (uint32_t index : column) {
            indices.push_back(index % 16384);
        }
    }
    glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    if (hasExtension("GL_OES_element_index_uint")) {
        m_indexType = GL_UNSIGNED_INT;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
            indices.data(), GL_STATIC_DRAW);
    } else {
        // Every index is below 16384, so 16-bit indices draw the same.
        const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
        m_indexType = GL_UNSIGNED_SHORT;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndices.size() * sizeof(uint16_t)),
            shortIndices.data(), GL_STATIC_DRAW);
    }
    glEnableVertexAttribArray(static_cast<GLuint>(m_vertexLocation));
    glEnableVertexAttribArray(static_cast<GLuint>(m_colorLocation));
    // While an index buffer is bound, glDrawElements reads its pointer as an offset, which would
    // break other code that draws from client memory.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_program = std::move(program);
    return true;
}

// Leaves m_glTried as it is, so once that is set ensureGL does not rebuild after a release.
void WaveformRenderer::releaseGL()
{
    m_program.reset();
    if (m_indexBuffer != 0) {
        glDeleteBuffers(1, &m_indexBuffer);
        m_indexBuffer = 0;
    }
}

// The readers keep the bare pointer, so the source must outlive their use. Clearing m_stripeRead
// makes drawStripe refuse the later lanes until lane 0 has read the new source.
void WaveformRenderer::setDataSource(IWaveformDataSource* source)
{
    m_stripeRead = false;
    m_plotReader = [source](int start, int count, void* dst) { return source->readPlotData(start, count, dst); };
    m_stripeReader = [source](int start, int count, void* dst) { return source->readStripeData(start, count, dst); };
}

// Must run before drawLane. Array buffer 0 makes the attribute pointers refer to client memory,
// here m_vertices, which must not be reallocated before the draw call. Passing clear as false
// keeps what earlier calls drew.
void WaveformRenderer::beginDraw(bool clear)
{
    zo::vekit::g_glRenderer.useProgram(zo::vekit::kGLProgramNone);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glEnableVertexAttribArray(static_cast<GLuint>(m_vertexLocation));
    glEnableVertexAttribArray(static_cast<GLuint>(m_colorLocation));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // glClear obeys the colour mask, so all channels are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    m_program->use();
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    glVertexAttribPointer(static_cast<GLuint>(m_vertexLocation), 2, GL_FLOAT, GL_FALSE, stride, m_vertices.data());
    glVertexAttribPointer(static_cast<GLuint>(m_colorLocation), 4, GL_FLOAT, GL_FALSE, stride, m_vertices.data() + 2);
}

// Draws n columns dx apart, mirrored about y = 0. The caller must fill m_heights[0] to
// m_heights[n]. Each column gets two vertices at -a and a, and two outer ones with alpha 0 that
// give a soft border. GL reads client arrays during the draw call, so the next lane may reuse
// m_vertices.
void WaveformRenderer::drawLane(int n, const Color& colorA, const Color& colorB, float dx, const float* matrix)
{
    if (n <= 2) {
        return;
    }
    n = std::min(n, kMaxColumns);
    const float w = m_featherWidth;
    // As if a column of height 0 came before the first.
    float previousDiff = -m_heights[0];
    float previousLength = std::sqrt(dx * dx + m_heights[0] * m_heights[0]);
    float* vertex = m_vertices.data();
    for (int i = 0; i < n; ++i) {
        const float a = m_heights[i];
        const float next = m_heights[i + 1];
        const float diff = a - next;
        const float length = std::sqrt(dx * dx + diff * diff);
        float ox, oy;
        // Equal slopes would make the miter formula divide 0 by 0. On a straight edge the offset
        // is the plain normal: when flat, ox = 0 and oy = w.
        if (diff == previousDiff) {
            ox = w * diff / previousLength;
            oy = w * dx / previousLength;
        } else {
            // The miter point at distance w outside both top-edge segments.
            ox = w * (length - previousLength) / (diff - previousDiff);
            // With dx = 3, a flat segment and then a rise of 4, the lengths are 3 and 5, so ox =
            // -0.5 w and oy = w, which lies w away from both lines.
            oy = (w / dx) * (previousLength * diff - previousDiff * length) / (diff - previousDiff);
        }
        // Blends to colour B as the next column gets higher: 0.2 to 0.22 gives 0.02 * 20 / 0.92 =
        // 0.43, and a fall gives 0. The added 0.5 keeps silence from dividing by 0.
        const double rise = std::clamp((static_cast<double>(next) - a) * 20.0 / (a + next + 0.5), 0.0, 1.0);
        const auto g = static_cast<float>(rise);
        const float r = (1 - g) * colorA.r + g * colorB.r;
        const float gr = (1 - g) * colorA.g + g * colorB.g;
        const float b = (1 - g) * colorA.b + g * colorB.b;
        const float alpha = (1 - g) * colorA.a + g * colorB.a;
        const float x = static_cast<float>(i) * dx;
        const float corners[4][3]
            = { { x + ox, -a - oy, 0.0f }, { x, -a, alpha }, { x, a, alpha }, { x + ox, a + oy, 0.0f } };
        for (const auto& corner : corners) {
            vertex[0] = corner[0];
            vertex[1] = corner[1];
            vertex[2] = r;
            vertex[3] = gr;
            vertex[4] = b;
            vertex[5] = corner[2];
            vertex += kFloatsPerVertex;
        }
        previousDiff = diff;
        previousLength = length;
    }
    glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, matrix);
    // Eight indices for each of the n - 1 gaps: 100 columns use 792.
    glDrawElements(GL_TRIANGLE_STRIP, 8 * n - 8, m_indexType, nullptr);
    ++m_laneDraws;
}

// Draws lanes firstLane to endLane - 1, so one stripe can be spread over several calls. The call
// that starts at lane 0 reads the data and clears the target; the others draw on top and need that
// read to have succeeded.
bool WaveformRenderer::drawStripe(int firstLane, int endLane)
{
    firstLane = std::clamp(firstLane, 0, kStripeLanes);
    endLane = std::clamp(endLane, firstLane, kStripeLanes);
    if (firstLane == 0) {
        m_stripeRead = false;
        m_stripe.assign(static_cast<size_t>(kStripeRecords) * kRecordBytes, 0);
        if (!m_stripeReader(0, 8192, m_stripe.data()) && !m_stripeReader(0, 8184, m_stripe.data())) {
            return false;
        }
        // Records past the data read as height 0.
        m_stripe.resize(static_cast<size_t>(2 * kStripeRecords) * kRecordBytes, 0);
        m_stripeRead = true;
    } else if (!m_stripeRead) {
        return false;
    }
    if (!ensureGL()) {
        return false;
    }
    beginDraw(firstLane == 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float width = static_cast<float>(std::max(viewport[2], 1));
    m_featherWidth = 0.0008f;

    // Pixels per column, about width / 3072 at every size. That gives 3073 columns before the cap
    // and a step of 21845 in 16.16, so about three columns share each record.
    const auto columnWidth = static_cast<float>(static_cast<double>(width) * 0.00048828125 * 0.666666);
    const int n = std::min(static_cast<int>(width / columnWidth) + 1, kMaxColumns);
    const float dx = columnWidth / width;
    const int64_t step = roundHalfAway(static_cast<double>(columnWidth) * 1024.0 / width * 65536.0);

    float matrices[3][16];
    std::memcpy(matrices[0], m_baseMatrix, sizeof(m_baseMatrix));
    translated(matrices[0], 0, 0, 0.1f, matrices[1]);
    translated(matrices[1], 0, 0, 0.1f, matrices[2]);
    const size_t records = m_stripe.size() / kRecordBytes;
    for (int lane = firstLane; lane < endLane; ++lane) {
        int64_t position = 0;
        for (int i = 0; i <= n; ++i) {
            const auto record = static_cast<size_t>(position >> 16);
            const int value
                = record < records ? std::abs(static_cast<int>(recordValue(m_stripe.data(), record, lane))) : 0;
            // Values reach 32768 after abs, so a height is at most 0.5, the model's half height.
            m_heights[i] = static_cast<float>(value) * kLaneGains[lane] / 65536.0f;
            position += step;
        }
        drawLane(n, kStripeColors[lane][0], kStripeColors[lane][1], dx, matrices[lane]);
    }
    return true;
}

// A column is 2 pixels wide, and perColumn counts the level 0 records under it. 1,000,000 samples
// on 1000 pixels give 31.25, whose log2 is 4.97, so level 4 with 1.95 records per column. An empty
// or reversed range returns 0 before the logarithm.
int WaveformRenderer::plotLevel(int64_t firstSample, int64_t endSample, int viewportWidth)
{
    const double perColumn = 2.0 * static_cast<double>(endSample - firstSample) / (64.0 * std::max(viewportWidth, 1));
    if (!(perColumn > 0)) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::floor(std::log(perColumn) / std::log(2.0))), 0, 5);
}

// Splits a..b around the highlight c..d: 0..100 with 20..50 gives 0..20 plain, 20..50 highlighted
// and 50..100 plain. A plain part of no length is left out, and c >= d means no highlight.
std::vector<WaveformRenderer::Segment> WaveformRenderer::plotSegments(int64_t a, int64_t b, int64_t c, int64_t d)
{
    std::vector<Segment> segments;
    if (c < d) {
        const int64_t from = std::max(c, a);
        const int64_t to = std::min(d, b);
        if (a < from) {
            segments.push_back({ a, from, false });
        }
        segments.push_back({ from, to, true });
        if (to < b) {
            segments.push_back({ to, b, false });
        }
    } else {
        segments.push_back({ a, b, false });
    }
    return segments;
}

// Samples 5000 to 20000 lie in units 2 to 9; 12 units are asked for, four more than that. The
// buffer is twice as long and zeroed, so reads a little past the data find height 0.
bool WaveformRenderer::readPlotUnits(int firstSample, int endSample, int& firstUnit)
{
    firstUnit = firstSample / kSamplesPerUnit;
    const int lastUnit = endSample / kSamplesPerUnit;
    const int count = lastUnit - firstUnit + 5;
    m_units.assign(static_cast<size_t>(2 * count) * kUnitBytes, 0);
    return m_plotReader(firstUnit * kUnitBytes, count * kUnitBytes, m_units.data());
}

float WaveformRenderer::plotValue(int unit, int64_t position, int level, int channel, float gain) const
{
    const int perLevel = 1 << (5 - level);
    const int start = 64 - (1 << (6 - level));
    const int record = static_cast<int>(position >> 16);
    const float fraction = static_cast<float>(position & 0xffff) / 65536.0f;
    const size_t units = m_units.size() / kUnitBytes;
    int nextUnit = unit;
    int nextRecord = record + 1;
    if (nextRecord >= perLevel) {
        nextRecord = 0;
        ++nextUnit;
    }
    auto magnitude = [&](int u, int r) -> float {
        if (u < 0 || static_cast<size_t>(u) >= units) {
            return 0.0f;
        }
        return static_cast<float>(
            std::abs(static_cast<int>(recordValue(m_units.data(), static_cast<size_t>(u) * 64 + start + r, channel))));
    };
    return ((1 - fraction) * magnitude(unit, record) + fraction * magnitude(nextUnit, nextRecord)) * gain / 65536.0f;
}

bool WaveformRenderer::drawPlot(int firstSample, int endSample, int highlightStart, int highlightEnd)
{
    int firstUnit = 0;
    if (!readPlotUnits(firstSample, endSample, firstUnit) || endSample <= firstSample || !ensureGL()) {
        return false;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = std::max(viewport[2], 1);
    const double span = static_cast<double>(endSample) - firstSample;
    const double perColumn = 2.0 * span / (64.0 * width);
    const int level = plotLevel(firstSample, endSample, width);
    // A unit holds 2^shift level records, and mask keeps a position within them. At level 3 that
    // is 4 records, so position 5.5 becomes unit 1, position 1.5.
    const int shift = 5 - level;
    const int64_t mask = (int64_t { 1 } << (21 - level)) - 1;

    beginDraw();
    m_featherWidth = 1.0f / static_cast<float>(width);
    for (const Segment& segment : plotSegments(firstSample, endSample, highlightStart, highlightEnd)) {
        float matrices[3][16];
        // Moves the segment to its place in the range, so drawLane can start each one at x = 0.
        translated(m_baseMatrix, static_cast<float>((segment.start - firstSample) / span), 0, 0, matrices[0]);
        translated(matrices[0], 0, 0, 0.1f, matrices[1]);
        translated(matrices[1], 0, 0, 0.1f, matrices[2]);
        // Counted from the first unit in the buffer: sample 5000 with firstUnit 2 is 904 samples
        // in, 1.77 records at level 3.
        const double startRecords
            = static_cast<double>(segment.start - int64_t { kSamplesPerUnit } * firstUnit) / (64.0 * (1 << level));
        const int64_t startPosition = roundHalfAway(startRecords * 65536.0);
        const int64_t step = roundHalfAway(perColumn / (1 << level) * 65536.0);
        const int n = std::min(
            static_cast<int>(width * static_cast<double>(segment.end - segment.start) / span * 0.5) + 2, kMaxColumns);
        const float dx = 2.0f / static_cast<float>(width);
        const auto& colors = segment.highlighted ? kHighlightColors : kPlotColors;
        for (int lane = 0; lane < 3; ++lane) {
            int unit = static_cast<int>((startPosition >> 16) >> shift);
            int64_t position = startPosition & mask;
            for (int i = 0; i <= n; ++i) {
                m_heights[i] = plotValue(unit, position, level, lane, kLaneGains[lane]);
                position += step;
                // Whole units crossed carry over into unit; a large step at level 5 can cross
                // several at once.
                unit += static_cast<int>((position >> 16) >> shift);
                position &= mask;
            }
            drawLane(n, colors[lane][0], colors[lane][1], dx, matrices[lane]);
        }
    }
    return true;
}

} // namespace zo::kesk
