#pragma once

#include <exception>
#include <string>

namespace zo::vekit {

// Thrown by the font code with one of its fixed texts, each ending in "\n":
// "Font could not be loaded!", "Glyph from font could not be loaded!",
// "Character in font could not be rendered!", "Font renderer could not initialize!".
class InvalidFontException : public std::exception {
public:
    explicit InvalidFontException(std::string message)
        : m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace zo::vekit
