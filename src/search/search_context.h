#pragma once

#include "model/message_boxes.h"
#include "model/session.h"

namespace lexarium::search {

// What a search reads and what it acts on: the word table and the windows' state,
// reached only through their named operations.
struct SearchContext {
    const data::DictList &dict;
    model::MainState &main;
    model::CatalogModel &catalog;
    model::WordList &words;
    model::MessageBoxes &messages;
    model::FoundWords &found;
    model::Session &session;

    SearchContext(model::Session &session, model::MessageBoxes &boxes)
        : dict(session.dict()), main(session.main()), catalog(session.catalog()), words(session.words()),
          messages(boxes), found(session.found()), session(session)
    {
    }
};

} // namespace lexarium::search
