#pragma once

#include "data/snippet.h"
#include "model/message_boxes.h"
#include "model/session.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace lexarium::cli {

// Message boxes of a session without windows: kept in the order shown.
class MessageLog final : public model::MessageBoxes
{
public:
    void ShowMessageBox(std::string_view text) override { m_messages.emplace_back(text); }
    const std::vector<std::string> &messages() const { return m_messages; }

private:
    std::vector<std::string> m_messages;
};

// What a row of the result list tells beside its title, when asked for (--snippets).
struct RowExtras {
    std::vector<std::string> section;     // the titles of its sections, outermost first (code page 1251)
    std::optional<data::Snippet> snippet; // none for a title or section search, or a page not read
};

// What one command leaves behind, in code page 1251 as the windows hold it.
struct Outcome {
    std::vector<std::string> startupErrors; // as the error box shows them
    std::vector<std::string> messages;
    std::optional<std::string> error;
    bool wordsTouched = false;
    std::string note; // a remark for the readable report only
    // One per row listed, in the result list's order, when the rows' details were asked for.
    std::optional<std::vector<RowExtras>> extras;
    // The rows listed: the result list's first so many (--rows), or all of them, after the
    // first `rowsSkipped` (--offset).
    std::optional<std::size_t> rowsListed;
    std::size_t rowsSkipped = 0;
};

// The rows of the result list that the report lists.
std::span<const std::int32_t> ListedRows(const model::CatalogModel &catalog, const Outcome &outcome);

// The report as one JSON object. `whole` false leaves the rows and the words out, as the
// text "streamed": JsonReportText writes them itself.
nlohmann::json JsonReport(const model::Session &session, const Outcome &outcome, bool whole = true);
// A code page 1251 text as a JSON string, escaped as nlohmann::json's dump escapes it.
void AppendJsonString(std::string &out, std::string_view cp1251);
// Writes JsonReport(...).dump(2), without a JSON value per row or word.
void WriteJsonReport(const model::Session &session, const Outcome &outcome, std::ostream &stream);
void WriteReadableReport(const model::Session &session, const Outcome &outcome, std::ostream &out, std::ostream &err);

} // namespace lexarium::cli
