/*
 * Joins compiled shaders into one GL program. Shaders are attached and attribute names bound
 * before link(), whose result tells whether use() can make the program current.
 */
#include "WaveformShaderProgram.h"

#include "WaveformShader.h"

namespace zo::kesk {

WaveformShaderProgram::WaveformShaderProgram()
    : m_id(glCreateProgram())
{
}

WaveformShaderProgram::~WaveformShaderProgram()
{
    // GL keeps a deleted shader alive while it is attached, so detaching lets it go.
    for (GLuint shader : m_shaders) {
        glDetachShader(m_id, shader);
    }
    if (m_id != 0) {
        glDeleteProgram(m_id);
    }
}

void WaveformShaderProgram::attach(const WaveformShader& shader)
{
    glAttachShader(m_id, shader.id());
    m_shaders.push_back(shader.id());
}

void WaveformShaderProgram::bindAttribute(GLuint location, const char* name)
{
    glBindAttribLocation(m_id, location, name);
}

bool WaveformShaderProgram::link()
{
    glLinkProgram(m_id);
    GLint length = 0;
    glGetProgramiv(m_id, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        // The reported length includes the terminating null; c_str() keeps it out of m_log.
        std::string text(static_cast<size_t>(length), '\0');
        glGetProgramInfoLog(m_id, length, nullptr, text.data());
        m_log = text.c_str();
    }
    GLint status = GL_FALSE;
    glGetProgramiv(m_id, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

void WaveformShaderProgram::use() const
{
    glUseProgram(m_id);
}

} // namespace zo::kesk
