#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lexarium::data {

// Every failure the system reports to the user. The message is code page 1251 text,
// exactly as the standard error box shows it before the full-stop rule is applied.
class Error final : public std::exception
{
public:
    explicit Error(std::string message) : m_message(std::move(message)) {}
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::string &message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// The text of the standard error box: the message, with "." added when its last byte
// is greater than the byte of ".".
std::string ErrorBoxText(std::string_view message);

} // namespace lexarium::data
