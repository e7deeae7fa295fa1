#pragma once

#include "catalog_model.h"
#include "main_state.h"
#include "word_list.h"

#include "data/dict_list.h"
#include "data/library_folder.h"
#include "data/word_frequencies.h"
#include "data/word_positions.h"

#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lexarium::model {

// The words the last word-index search or word choice found, for the viewer to mark in the
// documents opened from its results: whole words, or one fragment (the mask query).
struct FoundWords {
    std::vector<std::string> words; // code page 1251
    bool fragments = false;
};

// Everything the windows share for one open library: the two tables and the state of
// the main, index and catalog windows. Every front end drives the same session.
class Session final
{
public:
    explicit Session(data::LibraryFolder folder) : m_folder(std::move(folder)) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The index window's creation: loads index\Dict.txt and lists every word.
    // Throws Error; the table then stays empty.
    void LoadWordTable();
    // The catalog window's creation: loads index\Rub.txt and builds the tree. Throws Error.
    // After StartLoadingCatalog, waits for that load instead and throws what it threw.
    void LoadCatalog();
    // Starts loading the catalog on a thread of its own, so that it is read while the word
    // index is and the other windows are made; `withTree`: its tree is built there too, for
    // a window that shows it at once. Nothing may touch catalog() until WaitForCatalog() or
    // LoadCatalog() has returned.
    void StartLoadingCatalog(bool withTree = false);
    void WaitForCatalog();

    const data::LibraryFolder &folder() const { return m_folder; }
    const data::DictList &dict() const { return m_dict; }
    MainState &main() { return m_main; }
    WordList &words() { return m_words; }
    CatalogModel &catalog() { return m_catalog; }
    FoundWords &found() { return m_found; }
    const FoundWords &found() const { return m_found; }
    const MainState &main() const { return m_main; }
    const WordList &words() const { return m_words; }
    const CatalogModel &catalog() const { return m_catalog; }
    // index\Dict.freq, opened when first asked for; null when the library has none that
    // names its word index as it is.
    const data::WordFrequencies *frequencies();
    // index\Dict.pos, the same way.
    const data::WordPositions *positions();

private:
    data::LibraryFolder m_folder;
    data::DictList m_dict;
    MainState m_main;
    WordList m_words;
    CatalogModel m_catalog;
    FoundWords m_found;
    std::optional<data::WordFrequencies> m_frequencies;
    bool m_frequenciesTried = false;
    std::optional<data::WordPositions> m_positions;
    bool m_positionsTried = false;
    // The catalog's load started ahead: its thread (none when it ran at once) and its error.
    bool m_catalogStarted = false;
    std::optional<std::thread> m_catalogLoad;
    std::exception_ptr m_catalogError;
};

} // namespace lexarium::model
