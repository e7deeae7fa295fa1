#pragma once

#include "cli/ask.h"
#include "model/session.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The server's own web pages, in Russian, plain HTML and CSS: they work without a script.
namespace lexarium::serve {

// The style sheet of every page ("/static/style.css").
const char *StyleSheet();

// "/": the libraries served, each a link to its search page.
std::string LibraryListPage(const std::vector<std::string> &names);

// "/libraries/N/": the search form as `question` filled it and, for a question asked, the
// answer as the API gives it (`report`): the status line, the rows with their sections and
// snippets (the hits marked), each leading to its page.
// `found`: the words the search found, which the page opened from a row marks.
std::string SearchPage(std::size_t library, const std::string &name, const cli::Question &question,
                       const std::string &queryUtf8, const nlohmann::json *report, const model::FoundWords &found = {});

// "/libraries/N/catalog?node=K": a section of the catalog as CatalogJson gives it: the way
// down to it, its sections (each a link to its own listing) and its documents (each leading
// to its page), a page of them at a time.
std::string CatalogPage(std::size_t library, const std::string &name, const nlohmann::json &catalog);

// The OpenSearch description of a library's search, so that a browser can add it; `origin`:
// "http://host:port" as the browser reached the server.
std::string OpenSearchDescription(std::size_t library, const std::string &name, const std::string &origin);

// The address of a library's file for a catalog path ("docs\\a b.htm#s2"): "/libraries/N/files/docs/a%20b.htm#s2",
// every byte but letters, digits and ".-_~/%#" percent-encoded (safe in HTML as it stands).
std::string FileAddress(std::size_t library, const std::string &pathUtf8);

// The query that has a page opened from a result mark the words found ("?mark=W&mark=W2",
// "&fragments=1" for a fragment search; "" for none).
std::string MarksQuery(const model::FoundWords &found);

// A library page's bytes with the script that marks `wordsUtf8` in it (before its </body>, or
// at its end), or as they are when there is nowhere to put it (an XHTML page without a body).
std::string WithMarks(std::string_view page, bool xhtml, const std::vector<std::string> &wordsUtf8, bool fragments);

// Text for an address: every byte but letters, digits and ".-_~" as %XX.
std::string Encoded(std::string_view text);

// Text for HTML: &, <, > and " as entities (the pages' attributes are all in double quotes).
std::string Escaped(std::string_view text);

} // namespace lexarium::serve
