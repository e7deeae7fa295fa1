#pragma once

#include <string>
#include <vector>

namespace lexarium::publish {

struct Problem {
    std::string file; // relative to the library, "/" separators
    long long line;   // from 1; 0 for the file as a whole
    std::string message;
};

// Reads a library as the reader does and lists everything wrong with it.
std::vector<Problem> CheckLibrary(const std::string &folder);

} // namespace lexarium::publish
