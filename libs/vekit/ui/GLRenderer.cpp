/*
 * Draws textured quads, lines and rectangles through OpenGL ES while sparing state changes and
 * pixel fills. A draw first notes its pixels with noteDrawn, then settles a clear that was put
 * off, selects a program, built at its first use, and uploads its vertices. Program, texture and
 * index buffer are remembered, so GL changes made behind this object's back can make it skip a
 * bind it needs. Target size, scissor box and projection come from GLRenderDest. Opaque boxes
 * drawn in one frame let the next frame's clears leave those pixels out, which
 * unclearedWereDrawnOver checks afterwards.
 */
#include "vekit/ui/GLRenderer.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLDefaultTexCoords.h"

namespace zo::vekit {

// Constructed before main runs, when no GL context need exist, so the constructor makes no GL
// calls; initGL does that work.
GLRenderer g_glRenderer;

namespace {

// Shading compilers for ES define GL_ES. For others the precision words are defined away, so one
// set of sources serves both.
const char* const kPrelude = "\n#ifndef GL_ES\n#define lowp\n#define mediump\n#define highp\n#endif\n";

// Corners arrive in clip space, so no matrix is applied. The plain and the tinted program share
// this shader, which is why the tint is passed on in both. alphaIn is fed a single float, so only
// its x carries the opacity.
const char* const kQuadVertex = R"(
attribute vec4 position;
attribute vec2 TexCoordIn;
attribute vec4 alphaIn;
uniform vec4 tintIn;
varying vec2 TexCoordOut;
varying vec4 alphaOut;
varying vec4 tintOut;
void main()
{
    gl_Position = position;
    TexCoordOut = TexCoordIn;
    alphaOut = alphaIn;
    tintOut = tintIn;
}
)";

// Opacity scales all four channels, as the blend function set in enableBlending expects
// premultiplied colour.
const char* const kQuadFragment = R"(
varying lowp vec2 TexCoordOut;
varying lowp vec4 alphaOut;
varying lowp vec4 tintOut;
uniform sampler2D Texture;
void main()
{
    gl_FragColor = texture2D(Texture, TexCoordOut) * alphaOut.x;
}
)";

// Each tint channel picks between the texel's darkest and brightest
// component: coloured art takes the tint's hue, grey stays grey.
const char* const kTintedFragment = R"(
varying lowp vec2 TexCoordOut;
varying lowp vec4 alphaOut;
varying lowp vec4 tintOut;
uniform sampler2D Texture;
void main()
{
    lowp vec4 c = texture2D(Texture, TexCoordOut);
    lowp float lo = min(min(c.r, c.g), c.b);
    lowp float hi = max(max(c.r, c.g), c.b);
    gl_FragColor = alphaOut.x * vec4(mix(vec3(lo), vec3(hi), tintOut.rgb), c.w);
}
)";

// The step is (blur, 0) or (0, blur), so one program serves both passes. Offsets fall between
// texel centres, where a linearly filtered texture blends two texels in one fetch.
const char* const kBlur7Vertex = R"(
attribute vec4 position;
attribute vec2 inputTextureCoordinate;
uniform float texelWidthOffset;
uniform float texelHeightOffset;
varying vec2 blurCoordinates[7];
void main()
{
    gl_Position = position;
    vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    blurCoordinates[0] = inputTextureCoordinate.xy;
    blurCoordinates[1] = inputTextureCoordinate.xy + step * 1.492347;
    blurCoordinates[2] = inputTextureCoordinate.xy - step * 1.492347;
    blurCoordinates[3] = inputTextureCoordinate.xy + step * 3.482150;
    blurCoordinates[4] = inputTextureCoordinate.xy - step * 3.482150;
    blurCoordinates[5] = inputTextureCoordinate.xy + step * 5.471968;
    blurCoordinates[6] = inputTextureCoordinate.xy - step * 5.471968;
}
)";

// The weights add up to 0.076923 + 6 * 0.153846 = 0.999999, which keeps the brightness. Alpha is
// forced to 1, so a blurred quad comes out opaque before blending.
const char* const kBlur7Fragment = R"(
uniform sampler2D Texture;
uniform highp float texelWidthOffset;
uniform highp float texelHeightOffset;
varying highp vec2 blurCoordinates[7];
void main()
{
    lowp vec4 sum = vec4(0.0);
    sum += texture2D(Texture, blurCoordinates[0]) * 0.076923;
    sum += texture2D(Texture, blurCoordinates[1]) * 0.153846;
    sum += texture2D(Texture, blurCoordinates[2]) * 0.153846;
    sum += texture2D(Texture, blurCoordinates[3]) * 0.153846;
    sum += texture2D(Texture, blurCoordinates[4]) * 0.153846;
    sum += texture2D(Texture, blurCoordinates[5]) * 0.153846;
    sum += texture2D(Texture, blurCoordinates[6]) * 0.153846;
    sum.a = 1.0;
    gl_FragColor = sum;
}
)";

// Fifteen sample positions travel as varyings; the fragment shader works out the outer four itself
// from the same step.
const char* const kBlur15Vertex = R"(
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform float texelWidthOffset;
uniform float texelHeightOffset;
varying vec2 blurCoordinates[15];
void main()
{
    gl_Position = position;
    vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    blurCoordinates[0] = inputTextureCoordinate.xy;
    blurCoordinates[1] = inputTextureCoordinate.xy + step * 1.49414089320617;
    blurCoordinates[2] = inputTextureCoordinate.xy - step * 1.49414089320617;
    blurCoordinates[3] = inputTextureCoordinate.xy + step * 3.48633153138011;
    blurCoordinates[4] = inputTextureCoordinate.xy - step * 3.48633153138011;
    blurCoordinates[5] = inputTextureCoordinate.xy + step * 5.47852883753932;
    blurCoordinates[6] = inputTextureCoordinate.xy - step * 5.47852883753932;
    blurCoordinates[7] = inputTextureCoordinate.xy + step * 7.47073660663341;
    blurCoordinates[8] = inputTextureCoordinate.xy - step * 7.47073660663341;
    blurCoordinates[9] = inputTextureCoordinate.xy + step * 9.46295861324382;
    blurCoordinates[10] = inputTextureCoordinate.xy - step * 9.46295861324382;
    blurCoordinates[11] = inputTextureCoordinate.xy + step * 11.4551986043017;
    blurCoordinates[12] = inputTextureCoordinate.xy - step * 11.4551986043017;
    blurCoordinates[13] = inputTextureCoordinate.xy + step * 13.4474602919198;
    blurCoordinates[14] = inputTextureCoordinate.xy - step * 13.4474602919198;
}
)";

// Nineteen fetches whose weights fall off from the centre and add up to 1; a changed weight has to
// be made up for by the others or the picture turns lighter or darker.
const char* const kBlur15Fragment = R"(
uniform sampler2D Texture;
uniform highp float texelWidthOffset;
uniform highp float texelHeightOffset;
varying highp vec2 blurCoordinates[15];
void main()
{
    lowp vec4 sum = vec4(0.0);
    sum += texture2D(Texture, blurCoordinates[0]) * 0.0509201707168791;
    sum += texture2D(Texture, blurCoordinates[1]) * 0.0998774285685697;
    sum += texture2D(Texture, blurCoordinates[2]) * 0.0998774285685697;
    sum += texture2D(Texture, blurCoordinates[3]) * 0.0923997109733002;
    sum += texture2D(Texture, blurCoordinates[4]) * 0.0923997109733002;
    sum += texture2D(Texture, blurCoordinates[5]) * 0.0803223513023556;
    sum += texture2D(Texture, blurCoordinates[6]) * 0.0803223513023556;
    sum += texture2D(Texture, blurCoordinates[7]) * 0.0656091842069979;
    sum += texture2D(Texture, blurCoordinates[8]) * 0.0656091842069979;
    sum += texture2D(Texture, blurCoordinates[9]) * 0.0503564514718631;
    sum += texture2D(Texture, blurCoordinates[10]) * 0.0503564514718631;
    sum += texture2D(Texture, blurCoordinates[11]) * 0.0363168052479036;
    sum += texture2D(Texture, blurCoordinates[12]) * 0.0363168052479036;
    sum += texture2D(Texture, blurCoordinates[13]) * 0.0246105842550735;
    sum += texture2D(Texture, blurCoordinates[14]) * 0.0246105842550735;
    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    sum += texture2D(Texture, blurCoordinates[0] + step * 15.4397473463667) * 0.0156710342503769;
    sum += texture2D(Texture, blurCoordinates[0] - step * 15.4397473463667) * 0.0156710342503769;
    sum += texture2D(Texture, blurCoordinates[0] + step * 17.4320633892123) * 0.00937636436511986;
    sum += texture2D(Texture, blurCoordinates[0] - step * 17.4320633892123) * 0.00937636436511986;
    sum.a = 1.0;
    gl_FragColor = sum;
}
)";

// Unlike the quad programs this one takes positions in the target's own coordinates and applies
// the projection in the shader.
const char* const kColorVertex = R"(
attribute vec4 position;
uniform vec4 colorIn;
uniform mat4 modelViewProjectionMatrix;
varying vec4 colorOut;
void main()
{
    gl_Position = modelViewProjectionMatrix * position;
    colorOut = colorIn;
}
)";

// The colour goes out untouched, so it has to arrive already multiplied by its alpha for the blend
// function in use.
const char* const kColorFragment = R"(
varying lowp vec4 colorOut;
void main()
{
    gl_FragColor = colorOut;
}
)";

// The one program here with a colour per vertex; its attributes sit at locations 0 and 2, as
// compileProgram binds them.
const char* const kVertexColorVertex = R"(
attribute lowp vec4 vertex;
attribute lowp vec4 color;
uniform lowp mat4 matrix;
varying lowp vec4 c;
void main()
{
    gl_Position = matrix * vertex;
    c = color;
}
)";

const char* const kVertexColorFragment = R"(
varying mediump vec4 c;
void main()
{
    gl_FragColor = c;
}
)";

// Two staged vertices are one when s, t, x and y each differ by less than this.
constexpr float kVertexEpsilon = 0.0001f;

} // namespace

GLRenderer::GLRenderer()
{
    // Until a target is bound the projection is that of (-1, 1, -1, 1).
    m_projection[0] = -1;
    m_projection[1] = 1;
    m_projection[2] = -1;
    m_projection[3] = 1;
    // The matrix is column-major: elements 0, 5 and 10 scale x, y and z, and 12 to 14 shift them.
    // For (-1, 1, -1, 1) the scale of x and y is 1 and the shift 0.
    std::memset(m_matrix, 0, sizeof(m_matrix));
    m_matrix[0] = 1;
    m_matrix[5] = 1;
    m_matrix[10] = -1;
    m_matrix[14] = -0.0f;
    m_matrix[15] = 1;
}

void GLRenderer::initGL()
{
    // Forgetting the names and the tried marks makes program() build each program again on demand,
    // as a new GL context needs.
    std::memset(m_programs, 0, sizeof(m_programs));
    std::memset(m_programTried, 0, sizeof(m_programTried));

    GLuint buffers[3] = {};
    VEKIT_GL(glGenBuffers(3, buffers));
    m_vertexBuffer = buffers[0];
    m_quadIndexBuffer = buffers[1];
    m_batchIndexBuffer = buffers[2];

    // The loader has to be set before initGL; without it drawing goes on without vertex array
    // objects.
    if (m_procLoader != nullptr) {
        m_genVertexArrays = reinterpret_cast<void (*)(GLsizei, GLuint*)>(m_procLoader("glGenVertexArraysOES"));
        m_bindVertexArray = reinterpret_cast<void (*)(GLuint)>(m_procLoader("glBindVertexArrayOES"));
    }
    if (m_genVertexArrays != nullptr && m_bindVertexArray != nullptr) {
        VEKIT_GL(m_genVertexArrays(1, &m_vertexArray));
    } else {
        // Both entry points are needed. Clearing this one makes the null test on m_bindVertexArray
        // the single switch that useProgram and bindQuadBuffers go by.
        m_bindVertexArray = nullptr;
        zo::logger::Logger::instance().logf("GLRenderer: no vertex array objects, drawing without\n");
    }

    const uint16_t quadIndices[4] = { 0, 1, 2, 3 };
    // Drawn as a triangle strip by drawTexturedQuad. The contents never change, unlike the batch
    // index buffer that drawStaged refills.
    VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndexBuffer));
    VEKIT_GL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quadIndices), quadIndices, GL_STATIC_DRAW));
    VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    // The record has to say that nothing is bound, or the first useProgram or bindTexture could be
    // skipped as redundant.
    m_quadIndexBufferBound = false;
    m_currentKind = kGLProgramNone;
    m_boundTexture = 0;
    m_initialized = true;
}

GLuint GLRenderer::program(unsigned slot)
{
    // Before initGL the stored name is returned without marking the slot as tried, so the program
    // can still be built later. An unknown slot gives 0.
    if (slot >= kProgramSlots || !m_initialized || m_programTried[slot]) {
        return slot < kProgramSlots ? m_programs[slot] : 0;
    }
    struct Source {
        const char* vertex;
        const char* fragment;
    };
    // The order is the slot number that useProgram passes and that compileProgram chooses
    // attributes and uniforms by: plain, tinted, blur 7, blur 15, colour, vertex colour.
    static const Source sources[kProgramSlots] = {
        { kQuadVertex, kQuadFragment },
        { kQuadVertex, kTintedFragment },
        { kBlur7Vertex, kBlur7Fragment },
        { kBlur15Vertex, kBlur15Fragment },
        { kColorVertex, kColorFragment },
        { kVertexColorVertex, kVertexColorFragment },
    };
    // Marked before building, so a program that fails is not compiled again on each use; its slot
    // stays 0.
    m_programTried[slot] = true;
    if (!compileProgram(slot, sources[slot].vertex, sources[slot].fragment)) {
        // The debug print stays silent; a program that does not build
        // must still leave a trace somewhere.
        zo::logger::Logger::instance().logf("GLRenderer: shader program %u failed to build\n", slot);
    }
    return m_programs[slot];
}

std::string GLRenderer::prepareShaderSource(const char* source)
{
    // The prelude comes first, so a source cannot carry its own #version line, which GLSL wants
    // ahead of everything else. A null source gives the prelude alone.
    return std::string(kPrelude) + (source != nullptr ? source : "");
}

// On failure the shader is deleted and set to 0, so the caller has nothing to release for it.
bool GLRenderer::compileShader(GLenum type, const std::string& source, GLuint& shader)
{
    shader = VEKIT_GL(glCreateShader(type));
    const char* text = source.c_str();
    VEKIT_GL(glShaderSource(shader, 1, &text, nullptr));
    VEKIT_GL(glCompileShader(shader));
    GLint logLength = 0;
    VEKIT_GL(glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength));
    // The log is fetched whatever the outcome, since a compiler may leave warnings for a shader
    // that compiled. The reported length includes the closing zero.
    if (logLength > 0) {
        std::string log(static_cast<size_t>(logLength), '\0');
        VEKIT_GL(glGetShaderInfoLog(shader, logLength, &logLength, log.data()));
        logNothing("Shader compile log:\n%s\n", log.c_str());
    }
    GLint status = 0;
    VEKIT_GL(glGetShaderiv(shader, GL_COMPILE_STATUS, &status));
    if (status == 0) {
        VEKIT_GL(glDeleteShader(shader));
        shader = 0;
        return false;
    }
    return true;
}

// Leaves the program in place on failure; compileProgram deletes it together with its shaders.
bool GLRenderer::linkProgram(GLuint program)
{
    VEKIT_GL(glLinkProgram(program));
    GLint logLength = 0;
    VEKIT_GL(glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength));
    if (logLength > 0) {
        std::string log(static_cast<size_t>(logLength), '\0');
        VEKIT_GL(glGetProgramInfoLog(program, logLength, &logLength, log.data()));
        logNothing("Program link log:\n%s\n", log.c_str());
    }
    GLint status = 0;
    VEKIT_GL(glGetProgramiv(program, GL_LINK_STATUS, &status));
    return status != 0;
}

bool GLRenderer::compileProgram(unsigned slot, const char* vertexSource, const char* fragmentSource)
{
    if (slot >= kProgramSlots) {
        return false;
    }
    GLuint vertexShader = 0;
    if (!compileShader(GL_VERTEX_SHADER, prepareShaderSource(vertexSource), vertexShader)) {
        logNothing("Failed to compile vertex shader\n");
        return false;
    }
    GLuint fragmentShader = 0;
    if (!compileShader(GL_FRAGMENT_SHADER, prepareShaderSource(fragmentSource), fragmentShader)) {
        logNothing("Failed to compile fragment shader\n");
        // The vertex shader compiled already and would leak if only the failed one were dropped.
        VEKIT_GL(glDeleteShader(vertexShader));
        return false;
    }
    const GLuint program = VEKIT_GL(glCreateProgram());
    VEKIT_GL(glAttachShader(program, vertexShader));
    VEKIT_GL(glAttachShader(program, fragmentShader));
    // Locations take effect at the next link, so they are bound before linkProgram. They have to
    // match the pointers in bindQuadBuffers (0 position, 1 texture coordinate, 3 alpha) and those
    // of drawLine and fillRect (0).
    if (slot <= 1) {
        VEKIT_GL(glBindAttribLocation(program, 0, "position"));
        VEKIT_GL(glBindAttribLocation(program, 1, "TexCoordIn"));
        VEKIT_GL(glBindAttribLocation(program, 3, "alphaIn"));
    } else if (slot <= 3) {
        VEKIT_GL(glBindAttribLocation(program, 0, "position"));
        VEKIT_GL(glBindAttribLocation(program, 1, "inputTextureCoordinate"));
    } else if (slot == 4) {
        VEKIT_GL(glBindAttribLocation(program, 0, "position"));
    } else {
        VEKIT_GL(glBindAttribLocation(program, 0, "vertex"));
        VEKIT_GL(glBindAttribLocation(program, 2, "color"));
    }
    if (!linkProgram(program)) {
        logNothing("Failed to link program: %d", program);
        VEKIT_GL(glDeleteShader(vertexShader));
        VEKIT_GL(glDeleteShader(fragmentShader));
        VEKIT_GL(glDeleteProgram(program));
        return false;
    }
    // Stored only after a successful link, so a slot holds either a usable program or 0.
    m_programs[slot] = program;
    switch (slot) {
    case 0:
    case 1:
        // The plain fragment shader does not use the tint, so the linker may drop tintIn and
        // report -1 for slot 0; glUniform4f ignores that location.
        m_tintLocation[slot] = VEKIT_GL(glGetUniformLocation(program, "tintIn"));
        break;
    case 2:
    case 3:
        // Slots 2 and 3 map to entries 0 and 1 of the offset tables.
        m_texelWidthLocation[slot - 2] = VEKIT_GL(glGetUniformLocation(program, "texelWidthOffset"));
        m_texelHeightLocation[slot - 2] = VEKIT_GL(glGetUniformLocation(program, "texelHeightOffset"));
        break;
    case 4:
        m_colorMatrixLocation = VEKIT_GL(glGetUniformLocation(program, "modelViewProjectionMatrix"));
        m_colorLocation = VEKIT_GL(glGetUniformLocation(program, "colorIn"));
        break;
    default:
        m_vertexColorMatrixLocation = VEKIT_GL(glGetUniformLocation(program, "matrix"));
        break;
    }
    // A linked program keeps its own code, so the shaders can be detached and deleted.
    VEKIT_GL(glDetachShader(program, vertexShader));
    VEKIT_GL(glDetachShader(program, fragmentShader));
    VEKIT_GL(glDeleteShader(vertexShader));
    VEKIT_GL(glDeleteShader(fragmentShader));
    return true;
}

void GLRenderer::setProjection(float left, float right, float bottom, float top)
{
    m_projection[0] = left;
    m_projection[1] = right;
    m_projection[2] = bottom;
    m_projection[3] = top;
    std::memset(m_matrix, 0, sizeof(m_matrix));
    // Maps the rectangle to clip space: left 0 and right 320 give scale 0.00625 and shift -1, so x
    // = 160 lands at 0. Left and right, and bottom and top, must differ, or these divide by zero.
    // A bottom larger than top gives a negative scale, which turns y over.
    m_matrix[0] = 2.0f / (right - left);
    m_matrix[5] = 2.0f / (top - bottom);
    m_matrix[10] = -1.0f;
    m_matrix[12] = -(left + right) / (right - left);
    m_matrix[13] = -(bottom + top) / (top - bottom);
    m_matrix[14] = -0.0f;
    m_matrix[15] = 1.0f;
}

void GLRenderer::enableBlending()
{
    // Source plus destination times (1 - alpha), for premultiplied colour: half-transparent red
    // (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5).
    VEKIT_GL(glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    VEKIT_GL(glEnable(GL_BLEND));
}

void GLRenderer::useProgram(GLProgramKind kind)
{
    if (kind == kGLProgramNone) {
        // Code with programs of its own draws next.
        settleClear();
    }
    // Nothing is bound again for the same kind, which relies on nobody else having touched the
    // buffers and attributes since.
    if (kind == m_currentKind) {
        return;
    }
    // The colour program reads its vertices from client memory, which works only with no array
    // buffer bound and vertex array 0. The quad kinds bind theirs again in bindQuadBuffers.
    VEKIT_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
    VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    if (m_bindVertexArray != nullptr) {
        VEKIT_GL(m_bindVertexArray(0));
    }
    switch (kind) {
    case kGLProgramColor:
        VEKIT_GL(glUseProgram(program(4)));
        VEKIT_GL(glEnableVertexAttribArray(0));
        // Attributes 1 and 3 may still point at quad data; left enabled, they would be fetched for
        // draws that do not supply them.
        VEKIT_GL(glDisableVertexAttribArray(1));
        VEKIT_GL(glDisableVertexAttribArray(3));
        break;
    case kGLProgramTexture:
        VEKIT_GL(glUseProgram(program(0)));
        VEKIT_GL(glUniform4f(m_tintLocation[0], 0, 0, 0, 0));
        bindQuadBuffers();
        break;
    case kGLProgramTintedTexture:
        // No tint is set here, since drawTexturedQuad and drawStaged send it with the draw.
        VEKIT_GL(glUseProgram(program(1)));
        bindQuadBuffers();
        break;
    case kGLProgramBlur7:
        VEKIT_GL(glUseProgram(program(2)));
        bindQuadBuffers();
        break;
    case kGLProgramBlur15:
        VEKIT_GL(glUseProgram(program(3)));
        bindQuadBuffers();
        break;
    default:
        break;
    }
    m_currentKind = kind;
}

void GLRenderer::bindQuadBuffers()
{
    if (m_bindVertexArray != nullptr) {
        // Comes first, because a vertex array object records the index buffer binding and
        // attribute pointers set after it.
        VEKIT_GL(m_bindVertexArray(m_vertexArray));
    }
    VEKIT_GL(glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer));
    // The batch buffer is the default, so drawTexturedQuad has to swap in the strip indices, and
    // the flag tells it so.
    VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_batchIndexBuffer));
    m_quadIndexBufferBound = false;
    VEKIT_GL(glEnableVertexAttribArray(0));
    VEKIT_GL(glEnableVertexAttribArray(1));
    VEKIT_GL(glEnableVertexAttribArray(3));
    const GLsizei stride = sizeof(GLQuadVertex);
    // Byte offsets into the 20-byte GLQuadVertex: s and t at 0, alpha at 8, x and y at 12. The
    // pointers refer to the array buffer bound at this moment, so m_vertexBuffer must be bound by
    // now.
    VEKIT_GL(glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0)));
    VEKIT_GL(glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8)));
    VEKIT_GL(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12)));
    VEKIT_GL(glActiveTexture(GL_TEXTURE0));
}

void GLRenderer::bindTexture(GLuint texture)
{
    // The record is also what drawQuadBatch compares with to decide whether staged quads must be
    // drawn first.
    if (texture == m_boundTexture) {
        return;
    }
    VEKIT_GL(glBindTexture(GL_TEXTURE_2D, texture));
    m_boundTexture = texture;
}

GLProgramKind GLRenderer::kindFor(const GLQuad& quad)
{
    // Blur is tested first, so a quad with both a blur and a tint is blurred and its tint is
    // ignored.
    if (quad.blur != 0) {
        return kGLProgramBlur7;
    }
    if (quad.tint[3] > 0) {
        return kGLProgramTintedTexture;
    }
    return kGLProgramTexture;
}

void GLRenderer::drawTexturedQuad(const GLQuad& quad)
{
    // The order matters: a quad that is transparent or cut away by the scissor box leaves a
    // pending clear pending. When settleClearBefore returns true, the clear has already painted
    // the quad in its one colour.
    if (quad.alpha <= 0 || !noteDrawn(quad.corners, 4) || settleClearBefore(quad)) {
        return;
    }
    const GLProgramKind kind = kindFor(quad);
    useProgram(kind);
    // Tested after useProgram, which leaves the batch index buffer bound whenever it switches to a
    // quad program.
    if (!m_quadIndexBufferBound) {
        VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
        VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndexBuffer));
        m_quadIndexBufferBound = true;
    }
    bindTexture(quad.texture);
    const float* coords = quad.hasTexCoords ? quad.texCoords : kDefaultTexCoords;
    for (int i = 0; i < 4; ++i) {
        GLQuadVertex& v = m_staging[i];
        v.s = coords[i * 2];
        v.t = coords[i * 2 + 1];
        v.alpha = quad.alpha;
        v.x = quad.corners[i * 2];
        v.y = quad.corners[i * 2 + 1];
    }
    // Both offsets are written for each pass, because a uniform keeps its value and the step of
    // the other direction would blur diagonally.
    if (quad.blur > 0) {
        VEKIT_GL(glUniform1f(m_texelWidthLocation[0], quad.blur));
        VEKIT_GL(glUniform1f(m_texelHeightLocation[0], 0));
    } else if (quad.blur < 0) {
        VEKIT_GL(glUniform1f(m_texelWidthLocation[0], 0));
        VEKIT_GL(glUniform1f(m_texelHeightLocation[0], -quad.blur));
    }
    if (kind == kGLProgramTintedTexture) {
        VEKIT_GL(glUniform4f(m_tintLocation[1], quad.tint[0], quad.tint[1], quad.tint[2], quad.tint[3]));
    }
    // Orphan the buffer so the driver never waits for the previous draw.
    VEKIT_GL(glBufferData(GL_ARRAY_BUFFER, kBufferVertices * sizeof(GLQuadVertex), nullptr, GL_STREAM_DRAW));
    // Only the four corners in use are copied; the rest of the new storage stays undefined and is
    // not indexed.
    VEKIT_GL(glBufferSubData(GL_ARRAY_BUFFER, 0, 4 * sizeof(GLQuadVertex), m_staging));
    VEKIT_GL_DRAW(glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr));
}

// Adds one quad to the staging arrays and reuses vertices already there. The caller has to leave
// room for 4 more vertices and 6 more indices, which drawQuadBatch does by drawing a full batch
// first.
void GLRenderer::stageQuad(const GLQuad& quad, int& vertexCount, int& indexCount)
{
    const float* coords = quad.hasTexCoords ? quad.texCoords : kDefaultTexCoords;
    uint16_t corner[4] = {};
    for (int c = 0; c < 4; ++c) {
        const float s = coords[c * 2];
        const float t = coords[c * 2 + 1];
        const float x = quad.corners[c * 2];
        const float y = quad.corners[c * 2 + 1];
        int found = -1;
        // A plain search over the staged vertices, bounded by what the vertex buffer holds. A quad
        // that shares two corners, texture coordinates included, with an earlier one adds two
        // vertices but still six indices.
        for (int i = 0; i < vertexCount; ++i) {
            const GLQuadVertex& v = m_staging[i];
            if (std::fabs(v.s - s) < kVertexEpsilon && std::fabs(v.t - t) < kVertexEpsilon
                && std::fabs(v.x - x) < kVertexEpsilon && std::fabs(v.y - y) < kVertexEpsilon) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            found = vertexCount++;
            m_staging[found] = GLQuadVertex { s, t, quad.alpha, x, y };
        }
        corner[c] = static_cast<uint16_t>(found);
    }
    // Two triangles, 0-1-2 and 1-2-3, split along the same diagonal as the strip in
    // drawTexturedQuad. Separate triangles let unconnected quads go out in one draw.
    const uint16_t order[6] = { corner[0], corner[1], corner[2], corner[1], corner[2], corner[3] };
    for (uint16_t index : order) {
        m_stagingIndices[indexCount++] = index;
    }
}

void GLRenderer::drawStaged(int vertexCount, int indexCount, const GLQuad* tintSource)
{
    // Nothing staged means no GL call, and the counts of the last batch stay as they were.
    if (vertexCount == 0 || indexCount == 0) {
        return;
    }
    if (tintSource != nullptr && m_currentKind == kGLProgramTintedTexture) {
        VEKIT_GL(glUniform4f(
            m_tintLocation[1], tintSource->tint[0], tintSource->tint[1], tintSource->tint[2], tintSource->tint[3]));
    }
    // Both buffers get fresh storage of full size before the upload, so the driver need not wait
    // for a draw that still reads the old one.
    VEKIT_GL(glBufferData(GL_ARRAY_BUFFER, kBufferVertices * sizeof(GLQuadVertex), nullptr, GL_STREAM_DRAW));
    VEKIT_GL(glBufferSubData(GL_ARRAY_BUFFER, 0, vertexCount * sizeof(GLQuadVertex), m_staging));
    VEKIT_GL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, kBufferIndices * sizeof(uint16_t), nullptr, GL_STREAM_DRAW));
    VEKIT_GL(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexCount * sizeof(uint16_t), m_stagingIndices));
    VEKIT_GL_DRAW(glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr));
    m_lastBatchVertices = vertexCount;
    m_lastBatchIndices = indexCount;
}

// Keeps the quads in their given order and joins neighbours with the same texture and program:
// textures 5, 5, 7 take two draws, while 5, 7, 5 take three.
void GLRenderer::drawQuadBatch(const std::vector<GLQuad>& quads)
{
    if (quads.empty()) {
        return;
    }
    int vertexCount = 0;
    int indexCount = 0;
    const GLQuad* lastStaged = nullptr;
    for (const GLQuad& quad : quads) {
        // A pending clear is settled by the first quad that gets this far, when nothing is staged
        // yet, so it cannot wipe out staged quads.
        if (quad.alpha <= 0 || !noteDrawn(quad.corners, 4) || settleClearBefore(quad)) {
            continue;
        }
        const GLProgramKind kind = kindFor(quad);
        // What is staged is drawn before the texture or program changes, and
        // before the next quad would pass what the GL buffers hold.
        const bool full = vertexCount + 4 > kBufferVertices || indexCount + 6 > kBufferIndices;
        // m_boundTexture and m_currentKind describe the staged quads here, as both are changed
        // only after this test.
        if (vertexCount > 0 && (quad.texture != m_boundTexture || kind != m_currentKind || full)) {
            drawStaged(vertexCount, indexCount, lastStaged);
            vertexCount = 0;
            indexCount = 0;
        }
        useProgram(kind);
        // drawStaged uploads into whatever index buffer is bound; with the strip buffer still
        // bound it would overwrite the fixed indices of drawTexturedQuad.
        if (m_quadIndexBufferBound) {
            VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
            VEKIT_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_batchIndexBuffer));
            m_quadIndexBufferBound = false;
        }
        bindTexture(quad.texture);
        stageQuad(quad, vertexCount, indexCount);
        lastStaged = &quad;
    }
    // The loop draws only on a change or when full, so the last group is still staged here.
    drawStaged(vertexCount, indexCount, lastStaged);
}

void GLRenderer::drawLine(const UIPoint& from, const UIPoint& to, float r, float g, float b, float a, float width)
{
    // noteDrawn wants clip space, so the end points are projected here; the draw itself sends them
    // as given and the shader applies the same matrix.
    const float ends[4] = { m_matrix[0] * from.x + m_matrix[12], m_matrix[5] * from.y + m_matrix[13],
        m_matrix[0] * to.x + m_matrix[12], m_matrix[5] * to.y + m_matrix[13] };
    if (!noteDrawn(ends, 2, width / 2 + 1)) {
        return;
    }
    // A line does not cover the box, so a pending clear is carried out before it.
    settleClear();
    useProgram(kGLProgramColor);
    VEKIT_GL(glLineWidth(width));
    VEKIT_GL(glUniformMatrix4fv(m_colorMatrixLocation, 1, GL_FALSE, m_matrix));
    // The colour is sent as it is; for a translucent line r, g and b have to be multiplied by a
    // beforehand. The same holds for the outline in fillRect.
    VEKIT_GL(glUniform4f(m_colorLocation, r, g, b, a));
    const float points[4] = { from.x, from.y, to.x, to.y };
    // Points straight at the local array, 8 bytes per point, so the array has to live until the
    // draw call has read it.
    VEKIT_GL(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, points));
    VEKIT_GL_DRAW(glDrawArrays(GL_LINES, 0, 2));
}

void GLRenderer::fillRect(const UIPoint& origin, float width, float height, float r, float g, float b, float a,
    float outlineR, float outlineG, float outlineB, float outlineA, float outlineWidth)
{
    const float x = origin.x;
    const float y = origin.y;
    // Two opposite corners are enough: noteDrawn sorts them, so a projection that turns y over
    // does no harm.
    const float corners[4] = { m_matrix[0] * x + m_matrix[12], m_matrix[5] * y + m_matrix[13],
        m_matrix[0] * (x + width) + m_matrix[12], m_matrix[5] * (y + height) + m_matrix[13] };
    if (!noteDrawn(corners, 2, outlineWidth > 0 ? outlineWidth / 2 + 1 : 0.0f)) {
        return;
    }
    settleClear();
    useProgram(kGLProgramColor);
    VEKIT_GL(glUniformMatrix4fv(m_colorMatrixLocation, 1, GL_FALSE, m_matrix));
    // The fill colour is premultiplied here, so callers pass it plain: red 1 with alpha 0.5 is
    // sent as 0.5.
    VEKIT_GL(glUniform4f(m_colorLocation, r * a, g * a, b * a, a));
    VEKIT_GL(glLineWidth(1.0f));
    // The strip runs in zigzag to form two triangles; the outline below needs its corners in order
    // round the edge instead.
    const float strip[8] = { x, y, x, y + height, x + width, y, x + width, y + height };
    VEKIT_GL(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, strip));
    VEKIT_GL_DRAW(glDrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    if (outlineWidth > 0) {
        VEKIT_GL(glUniform4f(m_colorLocation, outlineR, outlineG, outlineB, outlineA));
        VEKIT_GL(glLineWidth(outlineWidth));
        const float loop[8] = { x, y, x, y + height, x + width, y + height, x + width, y };
        VEKIT_GL(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, loop));
        VEKIT_GL_DRAW(glDrawArrays(GL_LINE_LOOP, 0, 4));
    }
}

void GLRenderer::fillRectColor(const UIRect& rect, float r, float g, float b, float a, float outlineR, float outlineG,
    float outlineB, float outlineA, float outlineWidth)
{
    fillRect(rect.origin, rect.size.width, rect.size.height, r, g, b, a, outlineR, outlineG, outlineB, outlineA,
        outlineWidth);
}

void GLRenderer::flush()
{
    VEKIT_GL(glFlush());
}

void GLRenderer::setTarget(int width, int height, const PixelBox& scissor, bool recorded)
{
    // Only a record for counting, cutting and clearing. GLRenderDest sets GL's own viewport and
    // scissor and has to pass the same values here.
    m_targetWidth = width;
    m_targetHeight = height;
    m_scissor = scissor;
    m_targetRecorded = recorded;
}

void GLRenderer::beginBounds(const void* key)
{
    // Only the outermost call starts a new box and sets the key. Nested calls add to the same box
    // and their keys are ignored.
    if (m_boundsDepth++ == 0) {
        m_bounds = PixelBox {};
        m_boundsKey = key;
    }
}

void GLRenderer::endBounds()
{
    // A call without a matching beginBounds is ignored, and an inner one only counts down. The
    // outermost stores the box unless nothing was drawn into it.
    if (m_boundsDepth == 0 || --m_boundsDepth > 0) {
        return;
    }
    if (!m_bounds.empty()) {
        m_recordedBounds.push_back(RecordedBox { m_boundsKey, m_bounds });
    }
}

std::vector<RecordedBox> GLRenderer::takeRecordedBounds()
{
    std::vector<RecordedBox> taken;
    // The swap empties the list, so a box is handed out once.
    taken.swap(m_recordedBounds);
    return taken;
}

void GLRenderer::noteClear()
{
    // Counts what glClear fills: a 640 x 480 target gives 307200 pixels, or 5000 with a 100 x 50
    // scissor box inside it.
    const PixelBox target { 0, 0, m_targetWidth, m_targetHeight };
    GLCallCounter::pixels
        += static_cast<uint64_t>((m_scissor.empty() ? target : target.intersection(m_scissor)).area());
}

// Takes clip-space points, counts the pixels of their box and tells whether the draw should go on.
// It is false only when the scissor box cuts away everything that lies on the target.
bool GLRenderer::noteDrawn(const float* points, int count, float pad)
{
    // With no target size known nothing can be counted, but the draw must not be dropped for that.
    if (count <= 0 || m_targetWidth <= 0 || m_targetHeight <= 0) {
        return true;
    }
    float x0 = points[0];
    float x1 = points[0];
    float y0 = points[1];
    float y1 = points[1];
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i * 2]);
        x1 = std::max(x1, points[i * 2]);
        y0 = std::min(y0, points[i * 2 + 1]);
        y1 = std::max(y1, points[i * 2 + 1]);
    }
    // Clip space to pixels; a pixel is filled when its centre is inside, so
    // the box of whole pixels around the points holds every filled one.
    const float w = static_cast<float>(m_targetWidth);
    const float h = static_cast<float>(m_targetHeight);
    // Clip -0.5 on a target 640 wide is pixel 160. The clamp keeps far-off coordinates from
    // overflowing the conversion to int, and the extra pixel on either side is removed by the
    // intersection below.
    const auto toPixel = [](float clip, float size, float grow) {
        return std::clamp((clip + 1) * 0.5f * size + grow, -1.0f, size + 1);
    };
    const int left = static_cast<int>(std::floor(toPixel(x0, w, -pad)));
    const int right = static_cast<int>(std::ceil(toPixel(x1, w, pad)));
    const int bottom = static_cast<int>(std::floor(toPixel(y0, h, -pad)));
    const int top = static_cast<int>(std::ceil(toPixel(y1, h, pad)));
    const PixelBox drawn = PixelBox { left, bottom, right - left, top - bottom }.intersection(
        PixelBox { 0, 0, m_targetWidth, m_targetHeight });
    // A box off the target or without area counts nothing, yet the draw is still let through.
    if (drawn.empty()) {
        return true;
    }
    const PixelBox cut = m_scissor.empty() ? drawn : drawn.intersection(m_scissor);
    GLCallCounter::pixels += static_cast<uint64_t>(cut.area());
    // The bounds take the box before the scissor cuts it, so they tell how far the content reaches
    // and not just what was repainted.
    if (m_boundsDepth > 0 && m_targetRecorded) {
        m_bounds = m_bounds.united(drawn);
    }
    return !cut.empty();
}

void GLRenderer::clearBeforeFirstDraw(float r, float g, float b, float a, bool leaveOutPromised)
{
    // Nothing is cleared yet: the first draw that shows decides how much of the clear is still
    // needed. The lists of left-out and opaque boxes start anew with the pass.
    m_pendingClear = std::array<float, 4> { r, g, b, a };
    // Leaving pixels out means clearing piece by piece, which glClear can do only through the
    // scissor box.
    m_leaveOutPromised = leaveOutPromised && !m_scissor.empty();
    m_uncleared.clear();
    m_opaqueInPass.clear();
}

void GLRenderer::settleClear()
{
    if (!m_pendingClear) {
        return;
    }
    const std::array<float, 4> colour = *m_pendingClear;
    m_pendingClear.reset();
    if (m_scissor.empty()) {
        VEKIT_GL(glClearColor(colour[0], colour[1], colour[2], colour[3]));
        VEKIT_GL(glClear(GL_COLOR_BUFFER_BIT));
        noteClear();
        return;
    }
    const PixelBox box = PixelBox { 0, 0, m_targetWidth, m_targetHeight }.intersection(m_scissor);
    clearAround(box, colour);
    // clearAround moves GL's scissor box from piece to piece, so the pass's own box is put back
    // for the draws that follow.
    VEKIT_GL(glScissor(box.x, box.y, box.width, box.height));
}

// Clears only what the coming quad will not hide, and returns true when the quad need not be drawn
// any more. In a 100 x 100 box, an opaque quad over the lower 60 rows leaves a 100 x 40 strip to
// clear, 4000 pixels instead of 10000.
bool GLRenderer::settleClearBefore(const GLQuad& quad)
{
    if (!m_pendingClear) {
        return false;
    }
    const PixelBox target { 0, 0, m_targetWidth, m_targetHeight };
    const PixelBox box = m_scissor.empty() ? target : target.intersection(m_scissor);
    const PixelBox covered = box.intersection(opaquePixels(quad));
    // Without a scissor box the part left uncovered could not be cleared alone.
    if (covered.empty() || (m_scissor.empty() && covered != box)) {
        settleClear();
        return false;
    }
    const std::array<float, 4> asked = *m_pendingClear;
    m_pendingClear.reset();
    // The part of the box the quad leaves uncovered is cleared as asked.
    for (const PixelBox& strip : box.around(covered)) {
        if (!strip.empty()) {
            clearAround(strip, asked);
        }
    }
    bool leftOut = false;
    if (quad.fill.oneColour) {
        // The clear fills the quad's pixels with its one colour; they were
        // counted as drawn already.
        clearAround(covered, { quad.fill.colour[0], quad.fill.colour[1], quad.fill.colour[2], quad.fill.colour[3] });
        GLCallCounter::pixels -= static_cast<uint64_t>(covered.area());
        leftOut = true;
    }
    // Otherwise the quad overdraws every other pixel the clear would have.
    if (!m_scissor.empty()) {
        // The strips were cleared through GL's scissor box, which has to be the pass's box again
        // before the quad is drawn.
        VEKIT_GL(glScissor(box.x, box.y, box.width, box.height));
    }
    return leftOut;
}

// Clears the part itself except for the boxes promised to be drawn opaque. A 100 x 100 part with a
// promise over its lower 30 rows is cleared as one 100 x 70 piece.
void GLRenderer::clearAround(const PixelBox& part, const std::array<float, 4>& colour)
{
    std::vector<PixelBox> pieces { part };
    if (m_leaveOutPromised) {
        for (const PixelBox& promised : m_promisedOpaque) {
            const PixelBox hole = part.intersection(promised);
            if (hole.empty()) {
                continue;
            }
            // Remembered because a promise comes from an earlier frame and may not be kept;
            // unclearedWereDrawnOver tests these holes later.
            m_uncleared.push_back(hole);
            std::vector<PixelBox> left;
            // Pieces the promised box misses stay whole; the others are replaced by what remains
            // around the cut, so later promises work on the smaller pieces.
            for (const PixelBox& piece : pieces) {
                const PixelBox cut = piece.intersection(promised);
                if (cut.empty()) {
                    left.push_back(piece);
                    continue;
                }
                for (const PixelBox& rest : piece.around(cut)) {
                    if (!rest.empty()) {
                        left.push_back(rest);
                    }
                }
            }
            pieces.swap(left);
        }
    }
    for (const PixelBox& piece : pieces) {
        clearPart(piece, colour);
    }
}

void GLRenderer::clearPart(const PixelBox& part, const std::array<float, 4>& colour)
{
    // Without a scissor box glClear fills the whole target, so the part must then be all of it.
    // With one, GL is left set to this part and the caller restores it.
    if (!m_scissor.empty()) {
        VEKIT_GL(glScissor(part.x, part.y, part.width, part.height));
    }
    VEKIT_GL(glClearColor(colour[0], colour[1], colour[2], colour[3]));
    VEKIT_GL(glClear(GL_COLOR_BUFFER_BIT));
    GLCallCounter::pixels += static_cast<uint64_t>(part.area());
}

void GLRenderer::drawOpaqueQuad(const GLQuad& quad)
{
    // With blending off the texels replace what is there. It has to be on again afterwards, since
    // other draws rely on enableBlending and do not set it themselves.
    VEKIT_GL(glDisable(GL_BLEND));
    drawTexturedQuad(quad);
    VEKIT_GL(glEnable(GL_BLEND));
    if (!m_targetRecorded) {
        return;
    }
    // The caller vouches for the quad being opaque; only its shape is checked here. A quad that is
    // not upright or not on whole pixels gives an empty box and promises nothing.
    const PixelBox drawn = uprightPixels(quad).intersection(PixelBox { 0, 0, m_targetWidth, m_targetHeight });
    if (!drawn.empty()) {
        m_opaqueInPass.push_back(drawn);
        m_opaqueInFrame.push_back(drawn);
    }
}

void GLRenderer::beginOpaqueFrame()
{
    // The boxes of the frame just ended become the promise for the next one, and the older promise
    // is dropped.
    m_promisedOpaque.swap(m_opaqueInFrame);
    m_opaqueInFrame.clear();
}

// Tells whether each hole left in this pass lies within a single opaque quad; a hole covered only
// by two quads together counts as not drawn over. With no holes the answer is true. On false, some
// pixels may still show what was there before the pass.
bool GLRenderer::unclearedWereDrawnOver() const
{
    return std::all_of(m_uncleared.begin(), m_uncleared.end(), [this](const PixelBox& hole) {
        return std::any_of(m_opaqueInPass.begin(), m_opaqueInPass.end(),
            [&hole](const PixelBox& drawn) { return drawn.contains(hole); });
    });
}

PixelBox GLRenderer::opaquePixels(const GLQuad& quad) const
{
    // The plain textured program at an opacity of exactly one shows the
    // texel as it is (above one it brightens it).
    if (!quad.fill.opaque || quad.alpha != 1.0f || kindFor(quad) != kGLProgramTexture) {
        return PixelBox {};
    }
    return uprightPixels(quad);
}

PixelBox GLRenderer::uprightPixels(const GLQuad& quad) const
{
    if (m_targetWidth <= 0 || m_targetHeight <= 0) {
        return PixelBox {};
    }
    const float* c = quad.corners;
    // Corners 0 and 2 must share the left x, 1 and 3 the right, 0 and 1 the bottom y, 2 and 3 the
    // top. The exact comparison turns away rotated or slanted quads, whose box holds pixels they
    // do not fill.
    if (c[0] != c[4] || c[2] != c[6] || c[1] != c[3] || c[5] != c[7]) {
        return PixelBox {}; // not an upright rectangle
    }
    // Edges on whole pixels (within what the rasteriser's sub-pixel grid
    // snaps away) fill exactly the pixels between them.
    const auto whole = [](float clip, int size, int& pixel) {
        // On a target 640 wide clip -0.5 gives exactly 160 and passes; an edge at 160.25 fails,
        // and the quad then counts as covering nothing.
        const float at = (clip + 1) * 0.5f * static_cast<float>(size);
        pixel = static_cast<int>(std::lround(at));
        return std::fabs(at - static_cast<float>(pixel)) < 1.0f / 1024;
    };
    int left = 0;
    int right = 0;
    int bottom = 0;
    int top = 0;
    // The minimum and maximum let mirrored quads through, where corner 0 is not the lower left.
    if (!whole(std::min(c[0], c[2]), m_targetWidth, left) || !whole(std::max(c[0], c[2]), m_targetWidth, right)
        || !whole(std::min(c[1], c[5]), m_targetHeight, bottom) || !whole(std::max(c[1], c[5]), m_targetHeight, top)) {
        return PixelBox {};
    }
    return PixelBox { left, bottom, right - left, top - bottom };
}

} // namespace zo::vekit
