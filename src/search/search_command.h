#pragma once

#include "search_context.h"

#include <cstdint>
#include <string_view>

namespace lexarium::search {

// The search command, run by the main window's Search action.
void SearchExecute(SearchContext &ctx);

// The three word-index query types of the text scope.
void ExactQuery(SearchContext &ctx, std::string_view query);
void MaskQuery(SearchContext &ctx, std::string_view query);
void LogicalQuery(SearchContext &ctx, std::string_view query);

// A run of lines of the word table.
struct LineRange {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// The lines of the sorted word table that begin with `upperText`, found by bisection.
LineRange PrefixLookup(const data::DictList &dict, std::string_view upperText);

// Every change of the main window's edit box: the word list follows the typing.
void Edit1Change(SearchContext &ctx);

// The selection of row `row` of the index window's word list: lists the word's documents.
void ListBox1Click(SearchContext &ctx, std::int32_t row);

} // namespace lexarium::search
