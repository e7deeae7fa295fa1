#include "http.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

namespace lexarium::serve {

namespace {

MHD_Result keepValue(void *into, MHD_ValueKind, const char *key, std::size_t keySize, const char *value,
                     std::size_t valueSize)
{
    static_cast<Parameters *>(into)->emplace(std::string(key, keySize),
                                             value ? std::string(value, valueSize) : std::string());
    return MHD_YES;
}

MHD_Result onRequest(void *server, MHD_Connection *connection, const char *url, const char *method, const char *,
                     const char *, std::size_t *, void **)
{
    HttpRequest request;
    request.method = method;
    request.path = url;
    HttpResponse response;
    if (request.method != MHD_HTTP_METHOD_GET && request.method != MHD_HTTP_METHOD_HEAD) {
        response.status = MHD_HTTP_METHOD_NOT_ALLOWED;
        response.body = "{\"error\":\"only GET and HEAD are answered\"}";
        response.setHeader("Allow", "GET, HEAD");
    } else {
        MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, keepValue, &request.parameters);
        if (const char *host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))
            request.host = host;
        static_cast<const HttpServer *>(server)->answer(request, response);
    }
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

} // namespace

bool HttpResponse::hasHeader(const std::string &name) const
{
    for (const auto &header : headers)
        if (header.first == name)
            return true;
    return false;
}

void HttpServer::answer(const HttpRequest &request, HttpResponse &response) const
{
    try {
        m_handler(request, response);
    } catch (...) {
        response = HttpResponse{};
        response.status = 500;
        response.body = "{\"error\":\"the answer could not be made\"}";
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
    // SO_REUSEADDR alone (libmicrohttpd's own choice): a second server on a port in use is
    // refused instead of sharing it.
    m_daemon = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | (six ? MHD_USE_IPv6 : 0),
        static_cast<std::uint16_t>(port), nullptr, nullptr, onRequest, this, MHD_OPTION_SOCK_ADDR, found->ai_addr,
        MHD_OPTION_CONNECTION_LIMIT, m_limits.connections, MHD_OPTION_CONNECTION_TIMEOUT, m_limits.idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.headBytes, MHD_OPTION_LISTEN_BACKLOG_SIZE,
        static_cast<unsigned>(SOMAXCONN), MHD_OPTION_END);
    if (!m_daemon)
        return -1;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : port;
}

void HttpServer::stop()
{
    if (m_daemon)
        MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
}

} // namespace lexarium::serve
