/*
 * Turns a request's decoded parameters into a search question or a list of words to mark, or into
 * a refusal with its HTTP status. ReadQuestion does the main work on top of the small readers
 * before it. It fills `question` as it goes, so after a refusal the question may be half filled
 * and must not be asked.
 */
#include "request.h"

#include "data/codepage.h"

#include <set>

namespace lexarium::serve {

namespace {

// Absent, empty or spelled otherwise, such as "on" or "TRUE", the flag is off; no value is
// refused.
bool flag(const Parameters &parameters, const std::string &name)
{
    const std::string value = ParameterValue(parameters, name);
    return value == "1" || value == "true" || value == "yes";
}

// The fallback stands in for an absent name only: "scope=" gives an empty string, which
// ReadQuestion then refuses.
std::string choice(const Parameters &parameters, const std::string &name, const char *fallback)
{
    return parameters.contains(name) ? ParameterValue(parameters, name) : fallback;
}

} // namespace

std::string ParameterValue(const Parameters &parameters, const std::string &name)
{
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

std::optional<std::size_t> NumberParameter(const Parameters &parameters, const std::string &name, std::size_t fallback)
{
    if (!parameters.contains(name))
        return fallback;
    const std::string value = ParameterValue(parameters, name);
    // Nine digits reach 999999999, which fits even a 32-bit unsigned long, so stoul cannot throw.
    // The digit test also turns away "-1", "+5" and " 7", which stoul would take.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoul(value);
}

std::optional<Refusal> ReadQuestion(const Parameters &parameters, std::size_t longestQuery, cli::Question &question)
{
    const std::string text = ParameterValue(parameters, "q");
    // The length is tested before the conversion, so an overlong query costs no further work.
    if (text.size() > longestQuery)
        return Refusal{414, "the query is longer than " + std::to_string(longestQuery) + " bytes"};
    const auto converted = data::Utf8ToCp1251(text);
    if (!converted)
        return Refusal{400, "the query holds a character that code page 1251 cannot hold"};
    question.text = *converted;
    question.scope = choice(parameters, "scope", "text");
    question.type = choice(parameters, "type", "exact");
    question.order = choice(parameters, "order", "title");
    static const std::set<std::string, std::less<>> scopes{"title", "section", "text"},
        types{"exact", "mask", "logical"}, orders{"title", "relevance"};
    if (!scopes.contains(question.scope) || !types.contains(question.type) || !orders.contains(question.order))
        return Refusal{400, "scope, type or order is none of those known"};
    question.forms = flag(parameters, "forms");
    question.snippets = flag(parameters, "snippets");
    // No request can give this value, since NumberParameter takes nine digits at most; it can
    // therefore stand for "not given" and becomes an empty `rows` below.
    constexpr std::size_t noBound = static_cast<std::size_t>(-1);
    const std::optional<std::size_t> offset = NumberParameter(parameters, "offset", 0);
    // rows= as lexarium-cli names it, limit= as the catalog's paging does: one and the same.
    const std::optional<std::size_t> rows =
        NumberParameter(parameters, parameters.contains("rows") ? "rows" : "limit", noBound);
    if (!offset || !rows)
        return Refusal{400, "offset, rows or limit is not a number"};
    question.offset = *offset;
    question.rows = *rows == noBound ? std::nullopt : std::optional<std::size_t>(*rows);
    return std::nullopt;
}

std::vector<std::string> MarkedWords(const Parameters &parameters)
{
    std::vector<std::string> words;
    const auto [first, last] = parameters.equal_range("mark");
    // Only words that are kept count towards the 64; those left out do not use up a place.
    for (auto at = first; at != last && words.size() < 64; ++at)
        if (!at->second.empty() && at->second.size() <= 64 && data::Utf8ToCp1251(at->second))
            words.push_back(at->second);
    return words;
}

} // namespace lexarium::serve
