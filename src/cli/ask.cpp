/*
 * Puts one question to a loaded session by calling the same search handlers the windows use, and
 * gathers what they leave behind into an Outcome. LoadLibrary has to fill the session first. Ask
 * then writes the question into the session's main state, runs the handler through a SearchContext
 * that also collects messages, and copies out messages, notes and errors. The result rows stay in
 * the session's catalog, so rowExtras reads them from there after the handler has finished, using
 * several threads. Errors derived from std::exception or data::Error become text on the way, so
 * one failed step does not stop the next.
 */
#include "ask.h"

#include "data/codepage.h"
#include "data/error.h"
#include "data/text.h"
#include "data/threads.h"
#include "publish/publishing.h"
#include "search/row_details.h"
#include "search/search_command.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <span>
#include <thread>

namespace lexarium::cli {

namespace {

// Runs one handler the way the event loop does: an error ends it and is shown in the error box.
template <typename F> void runHandler(Outcome &outcome, F &&handler)
{
    // Only the error field changes on failure; whatever the handler had already written to the
    // session or the outcome stays.
    try {
        handler();
    } catch (const data::Error &error) {
        outcome.error = data::ErrorBoxText(error.message());
    } catch (const std::exception &error) {
        outcome.error = data::ErrorBoxText(error.what());
    }
}

// The first entry of the word list whose text is `text`, else the first equal to it
// ignoring letter case, as the index's own lookup finds words; -1 when there is none.
std::int32_t findWordRow(const model::WordList &words, std::string_view text)
{
    // The exact lookup goes first so that an entry in the typed case wins over an earlier row that
    // differs only in case. With only "НАЛОГ" in the list, "налог" gets a negative answer here and
    // is found by the scan below.
    const std::int32_t exact = words.find(text);
    if (exact >= 0)
        return exact;
    for (std::int32_t row = 0; row < words.count(); ++row) {
        if (data::EqualNoCase(words.at(row), text))
            return row;
    }
    return -1;
}

// The details of every row of the result list: made on a few threads, as each reads a page.
std::vector<RowExtras> rowExtras(const model::Session &session, const Outcome &outcome)
{
    // ListedRows works from the outcome as well as the catalog, so Ask sets rowsListed and
    // rowsSkipped before anything else. The extras keep the order of these items: extras[i]
    // belongs to items[i].
    const std::span<const std::int32_t> items = ListedRows(session.catalog(), outcome);
    std::vector<RowExtras> extras(items.size());
    if (items.empty())
        return extras;
    // Without found words there is nothing to build a snippet around, so no snippet maker is
    // passed and the workers fill in the section path alone.
    const model::FoundWords &found = session.found();
    const search::RowDetails details(session.folder(), session.catalog().items(),
                                     found.words.empty() ? nullptr : publish::Publishing().snippet);
    // The next row to be taken, shared by all workers. Each fetch-and-add hands out an index once,
    // so no two threads write the same element of extras and no lock is needed. The vector must
    // keep its size while they run.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < items.size(); i = next++) {
            extras[i].section = details.SectionPath(items[i]);
            if (!found.words.empty())
                extras[i].snippet = details.SnippetOf(items[i], found);
        }
    };
    std::vector<std::thread> helpers;
    // hardware_concurrency may answer 0, which counts as one. There are never more workers than
    // rows: 3 rows on 8 cores give a count of 3, two helpers and the calling thread.
    const unsigned count = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), items.size());
    for (unsigned i = 1; i < count; ++i)
        if (auto helper = data::StartOrRun(work))
            helpers.push_back(std::move(*helper));
    work();
    // The workers hold references to this function's locals, so all helpers must be joined before
    // it returns.
    for (std::thread &helper : helpers)
        helper.join();
    return extras;
}

} // namespace

std::vector<std::string> LoadLibrary(model::Session &session, bool withWordIndex)
{
    // Each step has its own try block, so a word index that fails to load does not keep the
    // catalog from being loaded, and both errors can be reported.
    const auto load = [&session](void (model::Session::*what)(), std::vector<std::string> &errors) {
        try {
            (session.*what)();
        } catch (const data::Error &error) {
            errors.push_back(data::ErrorBoxText(error.message()));
        } catch (const std::exception &error) {
            errors.push_back(data::ErrorBoxText(error.what()));
        }
    };
    // The catalog is read while the word index is; their errors are told in the windows'
    // order, the word index's first.
    std::vector<std::string> errors;
    if (withWordIndex) {
        session.StartLoadingCatalog();
        load(&model::Session::LoadWordTable, errors);
    }
    load(&model::Session::LoadCatalog, errors);
    return errors;
}

void Ask(model::Session &session, const Question &question, Outcome &outcome)
{
    // Set before any handler runs, because the details made at the end depend on which rows are
    // listed.
    outcome.rowsListed = question.rows;
    outcome.rowsSkipped = question.offset;
    MessageLog messages;
    search::SearchContext ctx(session, messages);
    // Taken before the handler so that a changed revision afterwards shows that the word list was
    // altered by this question.
    const std::uint64_t wordsBefore = session.words().revision();
    if (question.command == Command::Search) {
        using Scope = model::MainState::Scope;
        using Type = model::MainState::Type;
        // A name that is not in these maps is no error: the scope falls back to text and the type
        // to exact, the defaults of Question.
        static const std::map<std::string, Scope> scopes{
            {"title", Scope::Titles}, {"section", Scope::Sections}, {"text", Scope::Text}};
        static const std::map<std::string, Type> types{
            {"exact", Type::Exact}, {"mask", Type::Mask}, {"logical", Type::Logical}};
        const auto scope = scopes.find(question.scope);
        const auto type = types.find(question.type);
        // Every search setting is written each time, since the session outlives the question and
        // would otherwise carry over the choices of the one before.
        session.main().setQueryText(question.text);
        session.main().setSearchScope(scope == scopes.end() ? Scope::Text : scope->second);
        session.main().setSearchType(type == types.end() ? Type::Exact : type->second);
        session.main().setWordForms(question.forms);
        session.main().setResultOrder(question.order == "relevance" ? model::MainState::Order::Relevance
                                                                    : model::MainState::Order::Title);
        runHandler(outcome, [&] { search::SearchExecute(ctx); });
    } else if (question.command == Command::Lookup) {
        session.main().setQueryText(question.text);
        runHandler(outcome, [&] { search::Edit1Change(ctx); });
    } else {
        // An unknown word gives a note and leaves the error empty, so it does not by itself make
        // the command line's exit status 1.
        const std::int32_t row = findWordRow(session.words(), question.text);
        if (row >= 0)
            runHandler(outcome, [&] { search::ListBox1Click(ctx, row); });
        else
            outcome.note = "the word list has no entry \"" + data::Cp1251ToUtf8(question.text) + "\"";
    }
    outcome.messages = messages.messages();
    outcome.wordsTouched = session.words().revision() != wordsBefore;
    if (session.main().LastRanking() == model::MainState::Ranking::WordsHeld)
        outcome.note = "ranked by how many of the words found each document holds: the library has no usable "
                       "index/Dict.freq (build it again to rank by BM25)";
    // This runs even when the command's own handler failed. If making the details throws, extras
    // keeps its former value, as the assignment comes after rowExtras returns.
    if (question.snippets)
        runHandler(outcome, [&] { outcome.extras = rowExtras(session, outcome); });
}

} // namespace lexarium::cli
