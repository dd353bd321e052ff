#pragma once

#include <exception>
#include <string>

namespace zo::vekit {

// Thrown by the type registry: reason + " typeid: " + type name + "\n".
class UIItemRegisterException : public std::exception {
public:
    UIItemRegisterException(const std::string& reason, const std::string& typeName)
        : m_message(reason + " typeid: " + typeName + "\n")
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace zo::vekit
