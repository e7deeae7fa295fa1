#pragma once

#include "library_builder.h"
#include "library_check.h"
#include "snippet.h"

// What the publishing module (lexarium-publish.so: the builder and the checker, libxml2 and
// ICU behind them) offers a front end. Only `build`, `check` and the snippets of a result list
// load it: a search alone never maps the page parser.
namespace lexarium::publish {

struct PublishingModule {
    BuildReport (*build)(const BuildOptions &options, const std::function<void(std::size_t, std::size_t)> &progress);
    std::vector<Problem> (*check)(const std::string &folder);
    data::Snippet (*snippet)(std::string_view pageBytes, const data::SnippetQuery &query);
    bool (*holdsPhrase)(std::string_view pageBytes, const std::vector<std::string> &words);
};

// The module, loaded on first use.
const PublishingModule &Publishing();

} // namespace lexarium::publish
