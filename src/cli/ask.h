#pragma once

#include "report.h"

#include "model/session.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One question put to a library's window models, as a front end without windows puts it:
// lexarium-cli asks one and prints the answer; a server may ask many of one loaded library.
namespace lexarium::cli {

enum class Command { Search, Lookup, Word };

struct Question {
    Command command = Command::Search;
    std::string text;            // code page 1251, as the edit box holds it (a word of the list for Word)
    std::string scope = "text";  // title, section or text
    std::string type = "exact";  // exact, mask or logical
    std::string order = "title"; // title or relevance
    bool forms = false;
    bool snippets = false;           // each listed row's sections and a line around its hits
    std::optional<std::size_t> rows; // list the first so many rows only
    std::size_t offset = 0;          // after passing over so many
};

// Loads the word index and the catalog into `session` as start-up does; the texts of the
// error boxes that start-up would show. Without the word index: the catalog alone, for a
// front end that shows nothing else.
std::vector<std::string> LoadLibrary(model::Session &session, bool withWordIndex = true);

// Runs `question` on the session's models as the windows' handlers do, into `outcome`; an
// error a handler meets is the error box's text in the outcome, never thrown.
void Ask(model::Session &session, const Question &question, Outcome &outcome);

} // namespace lexarium::cli
