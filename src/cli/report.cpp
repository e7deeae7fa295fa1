#include "report.h"

#include "data/codepage.h"

namespace lexarium::cli {

namespace {

using data::Cp1251ToUtf8;

nlohmann::json textArray(const std::vector<std::string> &texts)
{
    nlohmann::json array = nlohmann::json::array();
    for (const std::string &text : texts)
        array.push_back(Cp1251ToUtf8(text));
    return array;
}

} // namespace

nlohmann::json JsonReport(const model::Session &session, const Outcome &outcome)
{
    const model::CatalogModel &catalog = session.catalog();
    nlohmann::json report;
    report["startup_errors"] = textArray(outcome.startupErrors);

    nlohmann::json rows = nlohmann::json::array();
    for (const std::int32_t item : catalog.results().rows()) {
        const data::TRubItem &rub = catalog.GetRubItem(item);
        rows.push_back({{"item", item}, {"title", Cp1251ToUtf8(rub.Title)}, {"path", Cp1251ToUtf8(rub.Path)}});
    }
    report["rows"] = std::move(rows);
    report["status"] = Cp1251ToUtf8(catalog.statusText());
    report["messages"] = textArray(outcome.messages);
    report["error"] = outcome.error ? nlohmann::json(Cp1251ToUtf8(*outcome.error)) : nlohmann::json(nullptr);

    if (outcome.wordsTouched) {
        nlohmann::json words = nlohmann::json::array();
        const model::WordList &list = session.words();
        for (std::int32_t i = 0; i < list.count(); ++i)
            words.push_back(Cp1251ToUtf8(list.at(i)));
        report["words"] = std::move(words);
    } else {
        report["words"] = nullptr;
    }
    report["page"] = catalog.page() == model::CatalogModel::Page::Tree ? "tree" : "results";
    report["expanded"] = catalog.tree().expandedNodes();
    const std::int32_t selected = catalog.tree().selected();
    report["selected"] = selected >= 0 ? nlohmann::json(selected) : nlohmann::json(nullptr);
    const model::MainState &main = session.main();
    report["progress"] = {{"min", main.progressMin()}, {"max", main.progressMax()}, {"position", main.GetProgress()}};
    return report;
}

void WriteReadableReport(const model::Session &session, const Outcome &outcome, std::ostream &out,
                         std::ostream &err)
{
    for (const std::string &text : outcome.startupErrors)
        err << "error: " << Cp1251ToUtf8(text) << '\n';
    for (const std::string &text : outcome.messages)
        err << "message: " << Cp1251ToUtf8(text) << '\n';
    if (outcome.error)
        err << "error: " << Cp1251ToUtf8(*outcome.error) << '\n';
    if (!outcome.note.empty())
        err << "note: " << outcome.note << '\n';

    const model::CatalogModel &catalog = session.catalog();
    for (const std::int32_t item : catalog.results().rows()) {
        const data::TRubItem &rub = catalog.GetRubItem(item);
        out << Cp1251ToUtf8(rub.Title) << "\t" << Cp1251ToUtf8(rub.Path) << '\n';
    }
    if (outcome.wordsTouched) {
        const model::WordList &list = session.words();
        out << "words (" << list.count() << "):";
        for (std::int32_t i = 0; i < list.count(); ++i)
            out << (i == 0 ? " " : ", ") << Cp1251ToUtf8(list.at(i));
        out << '\n';
    }
    if (!catalog.statusText().empty())
        out << "status: " << Cp1251ToUtf8(catalog.statusText()) << '\n';
}

} // namespace lexarium::cli
