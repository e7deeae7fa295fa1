#pragma once

// The server's own files, built into the program from src/serve (search.js, catalog.js, mark.js, help.html).
namespace lexarium::serve {

extern const char *const kSearchScript;  // the word list under the search box
extern const char *const kCatalogScript; // the catalog's sections opened in place
extern const char *const kMarkScript;    // marks a search's words in a library's page
extern const char *const kHelpPage;      // how to search, in Russian

} // namespace lexarium::serve
