/*
 * Compiles a GL shader while it is being constructed and keeps the result and the log, so a
 * failure is something the caller queries afterwards.
 */
#include "WaveformShader.h"

#include <vector>

namespace zo::kesk {

WaveformShader::WaveformShader(GLenum type, const char* source)
    : m_id(glCreateShader(type))
{
    m_compiled = compile(source);
}

WaveformShader::~WaveformShader()
{
    if (m_id != 0) {
        glDeleteShader(m_id);
    }
}

bool WaveformShader::compile(const char* source)
{
    if (m_id == 0) {
        m_log = "could not create a shader object";
        return false;
    }
    glShaderSource(m_id, 1, &source, nullptr);
    glCompileShader(m_id);
    GLint length = 0;
    glGetShaderiv(m_id, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        // One byte more than GL reports stays zero, so the assignment to m_log below finds an end.
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(m_id, length, nullptr, text.data());
        m_log = text.data();
    }
    GLint status = GL_FALSE;
    glGetShaderiv(m_id, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

} // namespace zo::kesk
