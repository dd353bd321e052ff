#pragma once

#include <GLES2/gl2.h>

#include <string>

namespace zo::kesk {

// One compiled GL shader of the waveform program. Needs the GL context
// current; the destructor deletes the shader.
class WaveformShader {
public:
    WaveformShader(GLenum type, const char* source);
    ~WaveformShader();
    WaveformShader(const WaveformShader&) = delete;
    WaveformShader& operator=(const WaveformShader&) = delete;

    bool isCompiled() const { return m_compiled; }
    // The compiler's info log; empty when it gave none.
    const std::string& log() const { return m_log; }
    GLuint id() const { return m_id; }

private:
    bool compile(const char* source);

    GLuint m_id = 0;
    bool m_compiled = false;
    std::string m_log;
};

} // namespace zo::kesk
