#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace zo::kesk {

class WaveformShader;

// The waveform's GL program. The destructor detaches every shader it
// attached and deletes the program. Needs the GL context current.
class WaveformShaderProgram {
public:
    WaveformShaderProgram();
    ~WaveformShaderProgram();
    WaveformShaderProgram(const WaveformShaderProgram&) = delete;
    WaveformShaderProgram& operator=(const WaveformShaderProgram&) = delete;

    void attach(const WaveformShader& shader);
    // Binds an attribute name to a location; effective at the next link.
    void bindAttribute(GLuint location, const char* name);
    bool link();
    void use() const;
    // The linker's info log; empty when it gave none.
    const std::string& log() const { return m_log; }
    GLuint id() const { return m_id; }

private:
    GLuint m_id = 0;
    std::vector<GLuint> m_shaders;
    std::string m_log;
};

} // namespace zo::kesk
