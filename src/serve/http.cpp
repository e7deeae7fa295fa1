#include "http.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <string>

namespace lexarium::serve {

namespace {

MHD_Result keepValue(void *into, MHD_ValueKind, const char *key, std::size_t keySize, const char *value,
                     std::size_t valueSize)
{
    static_cast<Parameters *>(into)->emplace(std::string(key, keySize),
                                             value ? std::string(value, valueSize) : std::string());
    return MHD_YES;
}

void refuse(HttpResponse &response, int status, const char *message)
{
    response = HttpResponse{};
    response.status = status;
    response.body = std::string("{\"error\":\"") + message + "\"}";
}

// A question that found no answering thread free in time, or no room to wait.
void refuseBusy(HttpResponse &response)
{
    refuse(response, MHD_HTTP_SERVICE_UNAVAILABLE, "the server is busy answering others; ask again in a moment");
    response.setHeader("Retry-After", "1");
}

MHD_Result send(MHD_Connection *connection, HttpResponse &response)
{
    MHD_Response *reply =
        MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!reply)
        return MHD_NO;
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.type.c_str());
    for (const auto &[name, value] : response.headers)
        MHD_add_response_header(reply, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    MHD_destroy_response(reply);
    return queued;
}

// A request's way through the calls libmicrohttpd makes for it.
struct Exchange {
    enum class Stage { headersRead, waiting } stage = Stage::headersRead;
    HttpResponse response;
};

// Called when a request's headers are read, again for each piece of a body (dropped: no
// route takes one) and once at its end, when the answer is made; and once more when a slow
// answer is ready. Answering at the first call would close the connection after the answer.
MHD_Result onRequest(void *server, MHD_Connection *connection, const char *url, const char *method, const char *,
                     const char *, std::size_t *bodyBytes, void **state)
{
    auto *exchange = static_cast<Exchange *>(*state);
    if (!exchange) {
        *state = new Exchange;
        return MHD_YES;
    }
    HttpResponse &response = exchange->response;
    if (exchange->stage == Exchange::Stage::waiting)
        return send(connection, response);
    if (*bodyBytes != 0) {
        *bodyBytes = 0;
        return MHD_YES;
    }
    HttpRequest request;
    request.method = method;
    request.path = url;
    if (request.method != MHD_HTTP_METHOD_GET && request.method != MHD_HTTP_METHOD_HEAD) {
        refuse(response, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD are answered");
        response.setHeader("Allow", "GET, HEAD");
        return send(connection, response);
    }
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, keepValue, &request.parameters);
    if (const char *host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))
        request.host = host;
    auto *http = static_cast<HttpServer *>(server);
    http->answer(request, response);
    if (!response.work)
        return send(connection, response);
    // The connection waits, its thread goes on with the others; the answering thread that
    // takes the work resumes it.
    exchange->stage = Exchange::Stage::waiting;
    MHD_suspend_connection(connection);
    if (!http->hand(response, connection)) {
        refuseBusy(response);
        MHD_resume_connection(connection);
    }
    return MHD_YES;
}

void onCompleted(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    delete static_cast<Exchange *>(*state);
    *state = nullptr;
}

} // namespace

bool HttpResponse::hasHeader(const std::string &name) const
{
    for (const auto &header : headers)
        if (header.first == name)
            return true;
    return false;
}

void HttpResponse::finish()
{
    if (const auto todo = std::exchange(work, nullptr))
        todo(*this);
}

void HttpServer::answer(const HttpRequest &request, HttpResponse &response) const
{
    try {
        m_handler(request, response);
    } catch (...) {
        refuse(response, 500, "the answer could not be made");
    }
}

bool HttpServer::hand(HttpResponse &response, MHD_Connection *connection)
{
    {
        std::lock_guard lock(m_jobsMutex);
        if (m_stopping || m_jobs.size() >= m_limits.waiting)
            return false;
        m_jobs.push_back({&response, connection, std::chrono::steady_clock::now()});
    }
    m_jobsChanged.notify_one();
    return true;
}

void HttpServer::answerJobs()
{
    for (;;) {
        Job job{};
        bool refused = false;
        {
            std::unique_lock lock(m_jobsMutex);
            m_jobsChanged.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
            // A reader is better told that the server is busy than kept waiting behind a
            // queue of slow questions.
            const auto waited = std::chrono::steady_clock::now() - job.handed;
            refused = m_stopping || std::chrono::duration_cast<std::chrono::seconds>(waited) > m_limits.longestWait;
        }
        if (refused) {
            refuseBusy(*job.response);
        } else {
            try {
                job.response->finish();
            } catch (...) {
                refuse(*job.response, 500, "the answer could not be made");
            }
        }
        MHD_resume_connection(job.connection);
    }
}

int HttpServer::start(const std::string &address, int port)
{
    stop();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    const bool six = found->ai_family == AF_INET6;
    {
        std::lock_guard lock(m_jobsMutex);
        m_stopping = false;
    }
    // SO_REUSEADDR alone (libmicrohttpd's own choice): a second server on a port in use is
    // refused instead of sharing it.
    m_daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | (six ? MHD_USE_IPv6 : 0),
        static_cast<std::uint16_t>(port), nullptr, nullptr, onRequest, this, MHD_OPTION_SOCK_ADDR, found->ai_addr,
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, m_limits.connectionThreads), MHD_OPTION_CONNECTION_LIMIT,
        m_limits.connections, MHD_OPTION_CONNECTION_TIMEOUT, m_limits.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        m_limits.headBytes, MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(SOMAXCONN),
        MHD_OPTION_NOTIFY_COMPLETED, onCompleted, nullptr, MHD_OPTION_END);
    if (!m_daemon)
        return -1;
    for (unsigned i = 0; i < std::max(1u, m_limits.answerThreads); ++i)
        m_answering.emplace_back([this] { answerJobs(); });
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : port;
}

void HttpServer::stop()
{
    // Every waiting connection is resumed (answered or refused) before the daemon stops:
    // libmicrohttpd cannot stop with a connection suspended.
    {
        std::lock_guard lock(m_jobsMutex);
        m_stopping = true;
    }
    m_jobsChanged.notify_all();
    for (std::thread &thread : m_answering)
        thread.join();
    m_answering.clear();
    if (m_daemon)
        MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
}

} // namespace lexarium::serve
