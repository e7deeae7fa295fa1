/*
 * Gives the tests their surroundings: conversion between UTF-8 literals and code page 1251, a
 * temporary library folder, an environment variable set for one scope, and a recorder for message
 * boxes. The folder and the variable are undone by destructors, so a test that stops early still
 * cleans up.
 */
#pragma once

#include "data/codepage.h"
#include "model/message_boxes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lexarium::test {

// Code page 1251 bytes of a UTF-8 literal.
inline std::string cp(const std::string &utf8) { return data::Utf8ToCp1251(utf8).value(); }
inline std::string utf8(std::string_view cp1251) { return data::Cp1251ToUtf8(cp1251); }

// A library folder of its own for one test, removed afterwards.
class TempLibrary final
{
public:
    TempLibrary()
    {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "lexarium-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempLibrary() { std::filesystem::remove_all(m_path); }
    // A copy would remove the same folder a second time, while the other object still used it.
    TempLibrary(const TempLibrary &) = delete;
    TempLibrary &operator=(const TempLibrary &) = delete;

    const std::string &path() const { return m_path; }

    void write(const std::string &relative, const std::string &bytes) const
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / relative;
        // An output stream does not create missing folders.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Writes lines given in UTF-8 as code page 1251 with CR LF ends.
    void writeLines(const std::string &relative, const std::vector<std::string> &lines) const
    {
        std::string bytes;
        for (const std::string &line : lines)
            bytes += cp(line) + "\r\n";
        write(relative, bytes);
    }

private:
    std::string m_path;
};

// An environment variable set for one scope, then as it was.
class ScopedVariable final
{
public:
    ScopedVariable(const char *name, const char *value) : m_name(name)
    {
        // The old value is copied because setenv may invalidate the pointer getenv returned.
        if (const char *old = std::getenv(name))
            m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; a literal does.
    const char *m_name;
    // Empty when the variable was not set before, which differs from being set to an empty text.
    std::optional<std::string> m_old;
};

class MessageRecorder final : public model::MessageBoxes
{
public:
    void ShowMessageBox(std::string_view text) override { messages.push_back(utf8(std::string(text))); }
    std::vector<std::string> messages;
};

} // namespace lexarium::test
