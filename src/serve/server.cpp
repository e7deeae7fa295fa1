#include "server.h"

#include "assets.h"
#include "pages.h"
#include "request.h"

#include "cli/ask.h"
#include "cli/report.h"
#include "data/codepage.h"
#include "data/file_bytes.h"
#include "data/library_folder.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace lexarium::serve {

namespace {

// What a library's own pages may do in a reader's browser: their scripts run, but in an
// origin of their own (no cookies, no answers of this server's API or of other libraries),
// and they open no connection at all.
const char *const kPagePolicy = "sandbox allow-scripts allow-popups allow-forms; connect-src 'none'";
// The rows a search page lists at most, and the entries of a section a catalog page does.
constexpr std::size_t kRowsShown = 100;
constexpr std::size_t kEntriesShown = 500;
// The server's own pages: nothing from elsewhere.
const char *const kOwnPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

std::string contentType(const std::string &path, std::string_view bytes)
{
    static const std::map<std::string, std::string, std::less<>> types = {
        {".css", "text/css"},     {".js", "text/javascript"}, {".png", "image/png"},       {".gif", "image/gif"},
        {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},    {".svg", "image/svg+xml"},   {".webp", "image/webp"},
        {".ico", "image/x-icon"}, {".txt", "text/plain"},     {".xml", "application/xml"}, {".pdf", "application/pdf"}};
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // XHTML is XML: it names its own encoding, UTF-8 when it names none.
    if (extension == ".xhtml")
        return "application/xhtml+xml";
    if (extension == ".htm" || extension == ".html") {
        // A page that names no character set is read as the desktop viewer reads it: UTF-8
        // when its bytes are, else code page 1251.
        const std::string_view head = bytes.substr(0, 1024);
        if (head.find("charset") != std::string_view::npos)
            return "text/html";
        return data::IsUtf8(bytes) ? "text/html; charset=utf-8" : "text/html; charset=windows-1251";
    }
    const auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

void fail(httplib::Response &response, int status, const std::string &message)
{
    response.status = status;
    nlohmann::json body{{"error", message}};
    response.set_content(body.dump(), "application/json");
}

// Asks `question` of the library in `folder` with a session of its own: nothing of one
// reader's search stays for the next; the tables are mapped, not read.
template <typename Take> void answer(const std::string &folder, const cli::Question &question, Take &&take)
{
    model::Session session{data::LibraryFolder(folder)};
    cli::Outcome outcome;
    outcome.startupErrors = cli::LoadLibrary(session);
    cli::Ask(session, question, outcome);
    take(session, outcome);
}

// Node `node` of the catalog: its title, the way down to it (the root first), and its
// entries from `offset`, at most `limit` of them: a section with the count of its own.
nlohmann::json CatalogJson(model::Session &session, std::int32_t node, std::size_t offset, std::size_t limit)
{
    const model::CatalogTree &tree = session.catalog().tree();
    const auto entry = [&](std::int32_t at) {
        const data::TRubItem item = session.catalog().GetRubItem(at);
        nlohmann::json json{{"node", at}, {"title", data::Cp1251ToUtf8(item.Title)}, {"section", !item.IsDocument}};
        if (item.IsDocument)
            json["path"] = data::Cp1251ToUtf8(item.Path);
        else
            json["children"] = tree.childCount(at);
        return json;
    };
    nlohmann::json way = nlohmann::json::array();
    for (std::int32_t up = tree.parentOf(node); up >= 0 && way.size() < 256; up = tree.parentOf(up))
        way.insert(way.begin(),
                   nlohmann::json::object(
                       {{"node", up}, {"title", data::Cp1251ToUtf8(session.catalog().GetRubItem(up).Title)}}));
    nlohmann::json children = nlohmann::json::array();
    const auto count = static_cast<std::size_t>(tree.childCount(node));
    for (std::size_t row = offset; row < count && children.size() < limit; ++row)
        children.push_back(entry(tree.childAt(node, static_cast<std::int32_t>(row))));
    nlohmann::json answer = entry(node);
    answer["way"] = std::move(way);
    answer["count"] = count;
    answer["offset"] = offset;
    answer["children"] = std::move(children);
    return answer;
}

} // namespace

template <typename Work> bool Server::inTurn(httplib::Response &response, Work &&work)
{
    {
        std::unique_lock lock(m_turnsMutex);
        // A reader is better told at once that the server is busy than kept waiting behind
        // a queue of slow questions: the wait for a turn is bounded.
        if (!m_turnFree.wait_for(lock, std::chrono::seconds(m_limits.turnWaitSeconds),
                                 [&] { return m_turnsTaken < std::max(1u, m_limits.answers); })) {
            response.set_header("Retry-After", "1");
            fail(response, 503, "the server is busy answering others; ask again in a moment");
            return false;
        }
        ++m_turnsTaken;
    }
    struct Release {
        Server &server;
        ~Release()
        {
            {
                std::lock_guard lock(server.m_turnsMutex);
                --server.m_turnsTaken;
            }
            server.m_turnFree.notify_one();
        }
    } const release{*this};
    work();
    return true;
}

std::vector<std::string> Server::names() const
{
    std::vector<std::string> names;
    for (const std::string &library : m_libraries)
        names.push_back(std::filesystem::path(library).filename().string());
    return names;
}

bool Server::readQuestion(const httplib::Request &request, httplib::Response &response, cli::Question &question) const
{
    const std::optional<Refusal> refusal = ReadQuestion(request.params, m_limits.longestQuery, question);
    if (refusal)
        fail(response, refusal->status, refusal->message);
    return !refusal;
}

Server::Server(std::vector<std::string> libraries, Limits limits)
    : m_libraries(std::move(libraries)), m_limits(limits), m_http(std::make_unique<httplib::Server>())
{
    const unsigned connections = std::max(1u, m_limits.connections);
    m_http->new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
    m_http->set_read_timeout(m_limits.timeoutSeconds);
    m_http->set_write_timeout(m_limits.timeoutSeconds);
    m_http->set_keep_alive_timeout(m_limits.timeoutSeconds);
    m_http->set_payload_max_length(64 * 1024);
    // The listening socket, kept to give it a longer queue once it listens (below).
    m_http->set_socket_options([this](int socket) {
        m_listening = socket;
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    route();
}

Server::~Server() { stop(); }

int Server::bind(const std::string &address, int port)
{
    const int bound = port == 0 ? m_http->bind_to_any_port(address) : m_http->bind_to_port(address, port) ? port : -1;
    // httplib listens with a queue of five: a class of readers who connect at once would see
    // their connections dropped and tried again a second later. Listening again lengthens it.
    if (bound < 0)
        m_listening = -1; // httplib has closed it again
    else if (m_listening >= 0)
        ::listen(m_listening, SOMAXCONN);
    return bound;
}

bool Server::run() { return m_http->listen_after_bind(); }

void Server::stop()
{
    // httplib's stop does nothing until its loop has begun: a stop that comes first (a signal
    // at start-up, a server let go at once) would be lost. The listening socket shut down, the
    // loop ends at its first accept, whenever it begins.
    if (const int socket = m_listening.exchange(-1); socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    if (m_http)
        m_http->stop();
}

void Server::route()
{
    // A library by its number in the address: "/api/v1/libraries/0/search".
    const auto library = [this](const httplib::Request &request, httplib::Response &response) -> const std::string * {
        const std::string number = request.matches[1];
        if (number.size() > 6 || std::stoul(number) >= m_libraries.size()) {
            fail(response, 404, "no such library");
            return nullptr;
        }
        return &m_libraries[std::stoul(number)];
    };

    m_http->Get("/api/v1/libraries", [this](const httplib::Request &, httplib::Response &response) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < m_libraries.size(); ++i)
            list.push_back({{"id", i}, {"name", std::filesystem::path(m_libraries[i]).filename().string()}});
        response.set_content(list.dump(2), "application/json");
    });

    // search, lookup and word answer as lexarium-cli --json does for the same question.
    for (const auto &[name, command] :
         {std::pair{"search", cli::Command::Search}, std::pair{"lookup", cli::Command::Lookup},
          std::pair{"word", cli::Command::Word}}) {
        m_http->Get(std::string(R"(/api/v1/libraries/(\d+)/)") + name,
                    [this, library, command](const httplib::Request &request, httplib::Response &response) {
                        const std::string *folder = library(request, response);
                        cli::Question question;
                        question.command = command;
                        if (!folder || !readQuestion(request, response, question))
                            return;
                        std::ostringstream report;
                        if (!inTurn(response, [&] {
                                answer(*folder, question,
                                       [&](const model::Session &session, const cli::Outcome &outcome) {
                                           cli::WriteJsonReport(session, outcome, report);
                                       });
                            }))
                            return;
                        report << "\n";
                        response.set_content(report.str(), "application/json");
                    });
    }

    // A section of the catalog: its way down from the root and a page of its entries.
    const auto catalog = [this, library](const httplib::Request &request, httplib::Response &response,
                                         nlohmann::json &answer) -> const std::string * {
        const std::string *folder = library(request, response);
        if (!folder)
            return nullptr;
        const auto node = NumberParameter(request.params, "node", 0),
                   offset = NumberParameter(request.params, "offset", 0),
                   limit = NumberParameter(request.params, "limit", kEntriesShown);
        if (!node || !offset || !limit) {
            fail(response, 400, "node, offset or limit is not a number");
            return nullptr;
        }
        bool found = true;
        const bool answered = inTurn(response, [&] {
            model::Session session{data::LibraryFolder(*folder)};
            const std::vector<std::string> errors = cli::LoadLibrary(session);
            if (*node >= static_cast<std::size_t>(session.catalog().tree().nodeCount())) {
                found = false;
                fail(response, 404,
                     errors.empty() ? "no such node of the catalog" : data::Cp1251ToUtf8(errors.front()));
                return;
            }
            answer = CatalogJson(session, static_cast<std::int32_t>(*node), *offset, std::min(*limit, kEntriesShown));
        });
        return answered && found ? folder : nullptr;
    };
    m_http->Get(R"(/api/v1/libraries/(\d+)/catalog)",
                [catalog](const httplib::Request &request, httplib::Response &response) {
                    nlohmann::json answer;
                    if (catalog(request, response, answer))
                        response.set_content(answer.dump(2) + "\n", "application/json");
                });
    m_http->Get(R"(/libraries/(\d+)/catalog)",
                [this, catalog](const httplib::Request &request, httplib::Response &response) {
                    nlohmann::json answer;
                    if (const std::string *folder = catalog(request, response, answer)) {
                        const auto number = static_cast<std::size_t>(folder - m_libraries.data());
                        response.set_content(CatalogPage(number, names()[number], answer), "text/html; charset=utf-8");
                    }
                });

    m_http->Get("/static/style.css", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(StyleSheet(), "text/css");
    });
    m_http->Get("/static/search.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kSearchScript, "text/javascript; charset=utf-8");
    });
    m_http->Get("/static/catalog.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kCatalogScript, "text/javascript; charset=utf-8");
    });
    m_http->Get("/static/mark.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kMarkScript, "text/javascript; charset=utf-8");
    });
    m_http->Get("/help", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kHelpPage, "text/html; charset=utf-8");
    });
    m_http->Get(R"(/libraries/(\d+)/opensearch.xml)",
                [this, library](const httplib::Request &request, httplib::Response &response) {
                    const std::string *folder = library(request, response);
                    if (!folder)
                        return;
                    const auto number = static_cast<std::size_t>(folder - m_libraries.data());
                    // The address the browser used, when it names one that is an address at all.
                    std::string host = request.get_header_value("Host");
                    if (host.empty() ||
                        host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
                            std::string::npos)
                        host = "localhost";
                    response.set_content(OpenSearchDescription(number, names()[number], "http://" + host),
                                         "application/opensearchdescription+xml");
                });

    m_http->Get("/", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(LibraryListPage(names()), "text/html; charset=utf-8");
    });

    // A library's search page: the form, and the answer when a question was asked.
    m_http->Get(R"(/libraries/(\d+)/)", [this, library](const httplib::Request &request, httplib::Response &response) {
        const std::string *folder = library(request, response);
        cli::Question question;
        if (!folder || !readQuestion(request, response, question))
            return;
        const std::size_t number = static_cast<std::size_t>(folder - m_libraries.data());
        const std::string name = names()[number];
        const std::string text = request.get_param_value("q");
        if (text.empty()) {
            response.set_content(SearchPage(number, name, question, text, nullptr), "text/html; charset=utf-8");
            return;
        }
        // A reader judges a row by its sections and the line around its hits; the rows past
        // the first hundred are counted in the status, not listed.
        question.snippets = true;
        question.rows = std::min<std::size_t>(question.rows.value_or(kRowsShown), kRowsShown);
        nlohmann::json report;
        model::FoundWords found;
        if (!inTurn(response, [&] {
                answer(*folder, question, [&](const model::Session &session, const cli::Outcome &outcome) {
                    report = cli::JsonReport(session, outcome);
                    found = session.found();
                });
            }))
            return;
        response.set_content(SearchPage(number, name, question, text, &report, found), "text/html; charset=utf-8");
    });

    // The library's own files: the same path rules as the viewer's (nothing outside the
    // folder, by "..", by a link or otherwise).
    m_http->Get(
        R"(/libraries/(\d+)/files/(.+))", [library](const httplib::Request &request, httplib::Response &response) {
            const std::string *folder = library(request, response);
            if (!folder)
                return;
            std::string path = request.matches[2];
            if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
                return fail(response, 404, "no such file in the library");
            std::replace(path.begin(), path.end(), '/', '\\');
            const auto relative = data::Utf8ToCp1251(path);
            data::FileBytes bytes;
            if (!relative || !data::LibraryFolder(*folder).ReadPage(*relative, bytes, data::FileBytes::kDefaultLimit))
                return fail(response, 404, "no such file in the library");
            response.set_header("Content-Security-Policy", kPagePolicy);
            response.set_header("X-Content-Type-Options", "nosniff");
            const std::string type = contentType(request.matches[2], bytes.view());
            const std::vector<std::string> marked = MarkedWords(request.params);
            const bool html = type.starts_with("text/html") || type.starts_with("application/xhtml+xml");
            if (html && !marked.empty())
                response.set_content(WithMarks(bytes.view(), type.starts_with("application/xhtml"), marked,
                                               ParameterValue(request.params, "fragments") == "1"),
                                     type);
            else
                response.set_content(std::string(bytes.view()), type);
        });

    m_http->set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        fail(response, 500, "the answer could not be made");
    });
    m_http->set_post_routing_handler([](const httplib::Request &, httplib::Response &response) {
        if (!response.has_header("Content-Security-Policy"))
            response.set_header("Content-Security-Policy", kOwnPolicy);
    });
}

} // namespace lexarium::serve
