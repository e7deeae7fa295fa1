#pragma once

#include "request.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

// HTTP for lexarium-serve through GNU libmicrohttpd: a thread a connection, each request's
// head read within a fixed amount of memory, idle connections closed.
namespace lexarium::serve {

// A request as the routes see it: the path with its %XX decoded, and the query's parameters.
struct HttpRequest {
    std::string method; // GET or HEAD: nothing else reaches the routes
    std::string path;
    Parameters parameters;
    std::string host; // the Host header, "" when none was sent
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    bool hasHeader(const std::string &name) const;
};

struct HttpLimits {
    unsigned connections = 256; // at once; past it, new ones wait in the listening queue
    unsigned idleSeconds = 5;   // a connection that sends or takes nothing so long is closed
    // A request's line and headers: past it the request is refused (414 or 431).
    std::size_t headBytes = 32 * 1024;
};

class HttpServer final
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;

    HttpServer(Handler handler, HttpLimits limits) : m_handler(std::move(handler)), m_limits(limits) {}
    ~HttpServer() { stop(); }
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on `address` (a numeric address or a host name) at `port` (0: any free port)
    // and answers from then on; the port bound, or -1.
    int start(const std::string &address, int port);
    // Stops listening and waits for the answers under way.
    void stop();

    // libmicrohttpd's call for each request (its access handler).
    void answer(const HttpRequest &request, HttpResponse &response) const;

private:
    Handler m_handler;
    HttpLimits m_limits;
    MHD_Daemon *m_daemon = nullptr;
};

} // namespace lexarium::serve
