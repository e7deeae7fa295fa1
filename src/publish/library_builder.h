#pragma once

#include "build_error.h"
#include "natural_order.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lexarium::publish {

struct BuildOptions {
    std::string source;  // a folder of HTML documents
    std::string library; // the library folder to write
    std::string title;   // UTF-8; empty: the source folder's name
    bool force = false;  // replace a previous library
    // Set from elsewhere (a signal handler) to stop the build; nothing is left behind.
    const std::atomic<bool> *cancel = nullptr;
    // The largest page or file that is taken in; larger ones are reported and skipped.
    std::size_t fileLimit = std::size_t{256} << 20;
    // About how much memory the build may take, in bytes: past a share of it the word
    // index's postings go to sorted runs in the work folder, merged at the end.
    std::size_t memory = std::size_t{1} << 30;
    // Told of each step ("scanned", "pages read", "complete", "swapped"): a test stops the
    // build there, or changes the source, to see what the build then does.
    std::function<void(std::string_view step)> step;
};

struct BuildReport {
    std::size_t documents = 0;
    std::size_t sections = 0;
    std::size_t words = 0;
    std::size_t postings = 0;
    std::size_t wordsLeftOut = 0;
    std::size_t resources = 0;
    std::vector<std::string> skipped; // one line per file that could not be taken in
    std::vector<std::string> notes;   // what else the user should know, a line each
    double seconds = 0;
};

// Turns a folder of HTML documents into a library: the catalog, the word index, the
// documents with what they reference, a home page and the advert list. The library is
// written aside and moved into place only when complete.
BuildReport BuildLibrary(const BuildOptions &options,
                         const std::function<void(std::size_t done, std::size_t total)> &progress = {});

} // namespace lexarium::publish
