#pragma once

#include "request.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

// HTTP for lexarium-serve through GNU libmicrohttpd: a few threads that wait on every
// connection at once (epoll), each request's head read within a fixed amount of memory, idle
// connections closed, and the slow answers worked out on threads of their own.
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
    // An answer that takes a while (a search): it is worked out on one of the answering
    // threads, while the connection waits and the threads of the connections go on.
    std::function<void(HttpResponse &)> work;

    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    bool hasHeader(const std::string &name) const;
    // Runs `work`, if any, here and now (a caller that is no server: a test, a fuzz target).
    void finish();
};

struct HttpLimits {
    unsigned connections = 256; // at once; past it, new ones wait in the listening queue
    unsigned idleSeconds = 5;   // a connection that sends or takes nothing so long is closed
    // A request's line and headers: past it the request is refused (414 or 431).
    std::size_t headBytes = 32 * 1024;
    unsigned connectionThreads = 2; // the threads that read requests and write answers
    unsigned answerThreads = 4;     // the threads that work out the slow answers
    // A slow answer waits for an answering thread so long at most, then is refused (503);
    // no more than so many wait at once.
    std::chrono::seconds longestWait{10};
    std::size_t waiting = 1024;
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
    // Stops listening; the answers under way are finished, those waiting refused.
    void stop();

    // libmicrohttpd's calls: a request's answer (the handler's, with no exception out of it),
    // and a slow answer handed to the answering threads; false when too many wait.
    void answer(const HttpRequest &request, HttpResponse &response) const;
    bool hand(HttpResponse &response, MHD_Connection *connection);

private:
    struct Job {
        HttpResponse *response;
        MHD_Connection *connection;
        std::chrono::steady_clock::time_point handed;
    };
    void answerJobs();

    Handler m_handler;
    HttpLimits m_limits;
    MHD_Daemon *m_daemon = nullptr;
    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_answering;
};

} // namespace lexarium::serve
