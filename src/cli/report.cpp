/*
 * Turns a session and what a command left behind into a report, as JSON or as readable lines,
 * converting code page 1251 texts to UTF-8 on the way. The JSON writer first has the object built
 * with a placeholder for the rows and the words and dumps it. It then copies that text to the
 * stream, putting arrays formatted by hand where the placeholders stand. Key order, indents and
 * escapes written by hand therefore have to follow those of `dump(2)`. Both kinds of report take
 * their rows from the same cut of the result list, and pair details with rows by position.
 */
#include "report.h"

#include "data/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace lexarium::cli {

namespace {

using data::Cp1251ToUtf8;

nlohmann::json textArray(const std::vector<std::string> &texts)
{
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    nlohmann::json array = nlohmann::json::array();
    for (const std::string &text : texts)
        array.push_back(Cp1251ToUtf8(text));
    return array;
}

} // namespace

namespace {

// Each code page 1251 byte as it stands inside a JSON string: its UTF-8 form from the one
// converter, escaped as the JSON library escapes it.
struct JsonBytes {
    // Eight slots let an entry be copied with one fixed-size memcpy; the longest form takes six,
    // and the slots after a form stay zero.
    std::array<std::array<char, 8>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
};

// The table is built on the first call, which C++ makes safe between threads, and is only read
// afterwards.
const JsonBytes &jsonBytes()
{
    static const JsonBytes table = [] {
        JsonBytes t;
        for (unsigned b = 0; b < 256; ++b) {
            // A byte can be converted alone because code page 1251 has one byte per character, so
            // its neighbours do not matter.
            const std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
            std::string text;
            switch (b) {
            case '"': text = "\\\""; break;
            case '\\': text = "\\\\"; break;
            case '\b': text = "\\b"; break;
            case '\f': text = "\\f"; break;
            case '\n': text = "\\n"; break;
            case '\r': text = "\\r"; break;
            case '\t': text = "\\t"; break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                text = b < 0x20 ? std::string("\\u00") + kHex[b >> 4] + kHex[b & 15] : utf8;
            }
            }
            std::copy(text.begin(), text.end(), t.bytes[b].begin());
            t.length[b] = static_cast<std::uint8_t>(text.size());
        }
        return t;
    }();
    return table;
}

} // namespace

void AppendJsonString(std::string &out, std::string_view cp1251)
{
    // Room for the longest form of every byte, written eight bytes at a time, then cut back.
    const JsonBytes &table = jsonBytes();
    const std::size_t at = out.size();
    // For the one byte "a" this adds 10 bytes: the copy fills offsets 1 to 8, `p` moves on by 1,
    // the closing quote lands at offset 2, and the final resize keeps 3.
    out.resize(at + 8 * cp1251.size() + 2);
    // Taken after the resize, which may move the buffer.
    char *p = out.data() + at;
    *p++ = '"';
    for (const char c : cp1251) {
        // Without the cast, bytes from 0x80 up would give a wrong index where char is signed.
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(p, table.bytes[b].data(), 8);
        p += table.length[b];
    }
    *p++ = '"';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

namespace {

// JsonReport and WriteJsonReport must agree on this text, since the second finds the places to
// fill by it.
constexpr std::string_view kLater = "streamed";
constexpr std::size_t kChunk = 1 << 16;

// An array one level in as `dump(2)` writes it, `count` elements, each appended to the text
// by `element(out, i)` after its line break and indent, the text written out in chunks.
template <typename Element> void writeArray(std::ostream &stream, std::size_t count, Element element)
{
    // `dump(2)` puts an empty array on one line, without the line breaks used below.
    if (count == 0) {
        stream << "[]";
        return;
    }
    std::string out;
    out.reserve(kChunk + 4096); // a chunk is written out once it is full
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        // The array is the value of a top-level key, so its elements stand two levels in, at four
        // spaces.
        out += "\n    ";
        element(out, i);
        out += ',';
        if (out.size() >= kChunk) {
            stream.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    }
    out.back() = '\n';
    out += "  ]";
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The text goes in unconverted, being UTF-8 already, and each mark becomes a pair [start, length].
// A row without a snippet gets null.
nlohmann::json snippetJson(const std::optional<data::Snippet> &snippet)
{
    if (!snippet)
        return nullptr;
    nlohmann::json marks = nlohmann::json::array();
    for (const auto &[start, length] : snippet->marks)
        marks.push_back({start, length});
    return {{"text", snippet->text}, {"marks", std::move(marks)}};
}

// A row with its details: its keys in the order dump() writes them.
nlohmann::json rowJson(std::int32_t item, const data::TRubItem &rub, const RowExtras *extras)
{
    nlohmann::json row{{"item", item}, {"title", Cp1251ToUtf8(rub.Title)}, {"path", Cp1251ToUtf8(rub.Path)}};
    // Without extras the keys "hits", "section" and "snippet" are absent; with extras but no
    // snippet, "hits" and "snippet" are present as null.
    if (extras) {
        row["hits"] = extras->snippet ? nlohmann::json(extras->snippet->hits) : nlohmann::json(nullptr);
        nlohmann::json section = nlohmann::json::array();
        for (const std::string &title : extras->section)
            section.push_back(Cp1251ToUtf8(title));
        row["section"] = std::move(section);
        row["snippet"] = snippetJson(extras->snippet);
    }
    return row;
}

// The result rows, without a JSON object per row: a search may list every document.
void writeRows(std::ostream &stream, const model::CatalogModel &catalog, const Outcome &outcome)
{
    const std::span<const std::int32_t> items = ListedRows(catalog, outcome);
    // Details are matched to rows by index, so a list of another length is ignored and the plain
    // rows are written.
    if (outcome.extras && outcome.extras->size() == items.size()) {
        // Rows with details are few and rich: each is dumped whole, indented to its place.
        writeArray(stream, items.size(), [&](std::string &out, std::size_t i) {
            const std::string row = rowJson(items[i], catalog.GetRubItem(items[i]), &(*outcome.extras)[i]).dump(2);
            // Line breaks inside strings are escaped by the dump, so each one met here is layout.
            // Four more spaces take the row's keys from two to six, as in the plain rows below.
            for (const char c : row) {
                out += c;
                if (c == '\n')
                    out += "    ";
            }
        });
        return;
    }
    writeArray(stream, items.size(), [&](std::string &out, std::size_t i) {
        const data::TRubItem rub = catalog.GetRubItem(items[i]);
        // The keys are written in sorted order, item, path, title, because nlohmann::json sorts
        // its keys; a new key has to go in its sorted place.
        out += "{\n      \"item\": ";
        out += std::to_string(items[i]);
        out += ",\n      \"path\": ";
        AppendJsonString(out, rub.Path);
        out += ",\n      \"title\": ";
        AppendJsonString(out, rub.Title);
        out += "\n    }";
    });
}

void writeWords(std::ostream &stream, const model::WordList &list)
{
    writeArray(stream, static_cast<std::size_t>(list.count()),
               [&](std::string &out, std::size_t i) { AppendJsonString(out, list.at(static_cast<std::int32_t>(i))); });
}

// Where the value of the top-level key `key` stands in `report`, when it is the text
// `placeholder`: [first, last).
std::optional<std::pair<std::size_t, std::size_t>> placeOf(const std::string &report, std::string_view key,
                                                           std::string_view placeholder)
{
    // The line break and exactly two spaces tie the match to a top-level key: nested keys are
    // indented further, and a string value cannot hold a raw line break.
    const std::string value = "\n  \"" + std::string(key) + "\": \"" + std::string(placeholder) + "\"";
    const std::size_t at = report.find(value);
    // With no rows or words to list, the value was dumped as [] or null; there is nothing to
    // replace and the text stays as it is.
    if (at == std::string::npos)
        return std::nullopt;
    // The range includes both quotes, hence the 2: for "streamed" it covers 10 characters, all
    // replaced by the array.
    return std::pair{at + value.size() - placeholder.size() - 2, at + value.size()};
}

} // namespace

// Skips first, then limits, each clamped to what is there: of 10 rows, skipping 8 and listing 5
// gives the last 2, and skipping 12 gives none. The span owns nothing, so it holds only while the
// result list is unchanged.
std::span<const std::int32_t> ListedRows(const model::CatalogModel &catalog, const Outcome &outcome)
{
    const std::vector<std::int32_t> &rows = catalog.results().rows();
    const std::span<const std::int32_t> rest = std::span(rows).subspan(std::min(rows.size(), outcome.rowsSkipped));
    return rest.first(std::min(rest.size(), outcome.rowsListed.value_or(rest.size())));
}

void WriteJsonReport(const model::Session &session, const Outcome &outcome, std::ostream &stream)
{
    const std::string text = JsonReport(session, outcome, false).dump(2);
    const auto rows = placeOf(text, "rows", kLater);
    const auto words = outcome.wordsTouched ? placeOf(text, "words", kLater) : std::nullopt;
    // "rows" comes before "words" in the object, as its keys are sorted.
    std::size_t done = 0;
    // Writes from `done` up to `end` but leaves `done` alone; the caller moves it past the
    // placeholder after writing the array.
    const auto copyTo = [&](std::size_t end) {
        stream.write(text.data() + done, static_cast<std::streamsize>(end - done));
    };
    if (rows) {
        copyTo(rows->first);
        writeRows(stream, session.catalog(), outcome);
        done = rows->second;
    }
    if (words) {
        copyTo(words->first);
        writeWords(stream, session.words());
        done = words->second;
    }
    // The rest after the last array, or the whole text when no placeholder was found.
    copyTo(text.size());
}

nlohmann::json JsonReport(const model::Session &session, const Outcome &outcome, bool whole)
{
    const model::CatalogModel &catalog = session.catalog();
    nlohmann::json report;
    report["startup_errors"] = textArray(outcome.startupErrors);

    nlohmann::json rows = nlohmann::json::array();
    const std::span<const std::int32_t> items = ListedRows(catalog, outcome);
    const bool withExtras = outcome.extras && outcome.extras->size() == items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Set inside the loop, so the placeholder appears only when there is at least one row; an
        // empty list stays [].
        if (!whole) {
            rows = kLater;
            break;
        }
        rows.push_back(rowJson(items[i], catalog.GetRubItem(items[i]), withExtras ? &(*outcome.extras)[i] : nullptr));
    }
    report["rows"] = std::move(rows);
    report["status"] = Cp1251ToUtf8(catalog.statusText());
    report["messages"] = textArray(outcome.messages);
    report["error"] = outcome.error ? nlohmann::json(Cp1251ToUtf8(*outcome.error)) : nlohmann::json(nullptr);

    // Null tells that the command did not touch the words, while [] tells that it did and the list
    // is empty.
    if (outcome.wordsTouched) {
        nlohmann::json words = nlohmann::json::array();
        const model::WordList &list = session.words();
        for (std::int32_t i = 0; i < list.count(); ++i) {
            if (!whole) {
                words = kLater;
                break;
            }
            words.push_back(Cp1251ToUtf8(list.at(i)));
        }
        report["words"] = std::move(words);
    } else {
        report["words"] = nullptr;
    }
    report["page"] = catalog.page() == model::CatalogModel::Page::Tree ? "tree" : "results";
    report["expanded"] = catalog.expandedNodes();
    const std::int32_t selected = catalog.selectedNode();
    // A negative node number means no selection and is reported as null.
    report["selected"] = selected >= 0 ? nlohmann::json(selected) : nlohmann::json(nullptr);
    const model::MainState &main = session.main();
    report["progress"] = {{"min", main.progressMin()}, {"max", main.progressMax()}, {"position", main.GetProgress()}};
    return report;
}

namespace {

// Under a row: its sections, and its snippet with the hits between « and ».
void writeReadableExtras(std::ostream &out, const RowExtras &extras)
{
    if (!extras.section.empty()) {
        out << "  ";
        for (std::size_t i = 0; i < extras.section.size(); ++i)
            out << (i == 0 ? "" : " › ") << Cp1251ToUtf8(extras.section[i]);
        out << '\n';
    }
    if (!extras.snippet)
        return;
    const data::Snippet &snippet = *extras.snippet;
    // The marks count code points; the text is UTF-8.
    std::vector<std::size_t> starts; // byte offset of each code point, and the end
    // UTF-8 continuation bytes have the top bits 10, so other bytes begin a code point. "Яa" is
    // the bytes D0 AF 61 and gives the starts 0 and 2, then 3 for the end.
    for (std::size_t i = 0; i < snippet.text.size(); ++i)
        if ((static_cast<unsigned char>(snippet.text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(snippet.text.size());
    std::string marked;
    std::size_t done = 0;
    for (const auto &[start, length] : snippet.marks) {
        // The end entry is a valid limit: in "Яa" the mark {1, 1} reaches index 2 of 3 and gives
        // "Я«a»". The first mark that runs past the text ends the marking, and the remaining text
        // is copied plain.
        if (start + length >= starts.size())
            break;
        const std::size_t from = starts[start];
        const std::size_t to = starts[start + length];
        // A mark that begins inside text already copied is skipped, since `from - done` would wrap
        // around.
        if (from < done)
            continue;
        marked.append(snippet.text, done, from - done);
        marked += "«";
        marked.append(snippet.text, from, to - from);
        marked += "»";
        done = to;
    }
    marked.append(snippet.text, done, std::string::npos);
    out << "  " << marked << "  (" << snippet.hits << ")\n";
}

} // namespace

// Errors, messages and the note go to `err`; rows, words and the status go to `out`, so the two
// can be redirected apart.
void WriteReadableReport(const model::Session &session, const Outcome &outcome, std::ostream &out, std::ostream &err)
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
    const std::span<const std::int32_t> items = ListedRows(catalog, outcome);
    const bool withExtras = outcome.extras && outcome.extras->size() == items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const data::TRubItem &rub = catalog.GetRubItem(items[i]);
        out << Cp1251ToUtf8(rub.Title) << "\t" << Cp1251ToUtf8(rub.Path) << '\n';
        if (withExtras)
            writeReadableExtras(out, (*outcome.extras)[i]);
    }
    if (outcome.wordsTouched) {
        const model::WordList &list = session.words();
        // Written even for an empty list, as "words (0):", which differs from a command that left
        // the words alone and prints no such line.
        out << "words (" << list.count() << "):";
        for (std::int32_t i = 0; i < list.count(); ++i)
            out << (i == 0 ? " " : ", ") << Cp1251ToUtf8(list.at(i));
        out << '\n';
    }
    if (!catalog.statusText().empty())
        out << "status: " << Cp1251ToUtf8(catalog.statusText()) << '\n';
}

} // namespace lexarium::cli
