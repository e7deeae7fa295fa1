#pragma once

#include "cli/ask.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a request's parameters ask, read apart from the HTTP library that parsed them.
namespace lexarium::serve {

// A request's query parameters, decoded: a name may come more than once (the first counts).
using Parameters = std::multimap<std::string, std::string>;

// Why a request is not answered: the HTTP status and a one-line message.
struct Refusal {
    int status = 400;
    std::string message;
};

// The value of `name`, "" when it is not given.
std::string ParameterValue(const Parameters &parameters, const std::string &name);

// A parameter that is a count or a number: `fallback` when it is not given, nothing when it
// is not digits alone (nine at most).
std::optional<std::size_t> NumberParameter(const Parameters &parameters, const std::string &name, std::size_t fallback);

// The question the parameters ask (q, scope, type, order, forms, snippets, offset, rows or
// limit) into
// `question`, whose command is kept; the refusal of one past the bounds or not understood.
// `longestQuery`: the bytes of UTF-8 that q= may hold.
std::optional<Refusal> ReadQuestion(const Parameters &parameters, std::size_t longestQuery, cli::Question &question);

// The words a page opened from a result marks (mark=, repeated): at most 64, of 64 bytes
// each; a word code page 1251 cannot hold (no word of a library) is left out.
std::vector<std::string> MarkedWords(const Parameters &parameters);

} // namespace lexarium::serve
