#pragma once

// The server's own files, built into the program from src/serve (search.js, help.html).
namespace lexarium::serve {

extern const char *const kSearchScript; // the word list under the search box
extern const char *const kHelpPage;     // how to search, in Russian

} // namespace lexarium::serve
