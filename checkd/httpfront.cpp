#include "httpfront.h"

#include "checkservice.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace {

// One request's state between the calls libmicrohttpd makes for it.
struct Pending
{
    QByteArray body;
    bool tooLarge = false;
};

QHostAddress peerOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QHostAddress();
    return QHostAddress(info->client_addr);
}

MHD_Result answer(MHD_Connection *connection, int status, const QByteArray &json)
{
    MHD_Response *response =
        MHD_create_response_from_buffer(size_t(json.size()), const_cast<char *>(json.constData()),
                                        MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(status), response);
    MHD_destroy_response(response);
    return queued;
}

void logLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method,
                     const char *, const char *uploadData, size_t *uploadSize, void **state)
{
    auto *front = static_cast<HttpFront *>(cls);
    auto *pending = static_cast<Pending *>(*state);
    if (!pending) {
        pending = new Pending;
        *state = pending;
        // A body announced larger than the bound is refused before it comes.
        const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > unsigned(CheckService::maxBodyBytes))
            pending->tooLarge = true;
        else
            return MHD_YES;
    }
    if (*uploadSize > 0) {
        // Read off and dropped past the bound: nothing more is kept.
        if (!pending->tooLarge) {
            if (pending->body.size() + qint64(*uploadSize) > CheckService::maxBodyBytes)
                pending->tooLarge = true;
            else
                pending->body.append(uploadData, qsizetype(*uploadSize));
        }
        *uploadSize = 0;
        if (!pending->tooLarge)
            return MHD_YES;
    }

    CheckService::Request request;
    request.method = QString::fromLatin1(method);
    request.path = QString::fromUtf8(url);
    request.body = pending->body;
    request.bodyTooLarge = pending->tooLarge;
    request.peer = peerOf(connection);
    if (const char *forwarded = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For"))
        request.forwardedFor = QString::fromLatin1(forwarded);
    const CheckService::Response response = front->service.handle(request);
    logLine(response.logLine);
    return answer(connection, response.status, response.json);
}

void onCompleted(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    delete static_cast<Pending *>(*state);
    *state = nullptr;
}

void onError(void *, const char *format, va_list args)
{
    std::vfprintf(stderr, format, args);
}

} // namespace

HttpFront::HttpFront(CheckService &service, int maxChecks) : service(service), maxChecks(maxChecks) {}

HttpFront::~HttpFront()
{
    stop();
}

bool HttpFront::start(const QHostAddress &address, quint16 port, QString *error)
{
    sockaddr_storage storage{};
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        flags |= MHD_USE_IPv6;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    }
    daemon = MHD_start_daemon(flags, port, nullptr, nullptr, &onRequest, this,
                              // First, so that every message goes through it.
                              MHD_OPTION_EXTERNAL_LOGGER, &onError, nullptr,
                              MHD_OPTION_SOCK_ADDR, &storage,
                              MHD_OPTION_CONNECTION_LIMIT, unsigned(connectionLimit(maxChecks)),
                              MHD_OPTION_CONNECTION_TIMEOUT, idleTimeoutSeconds,
                              MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr,
                              MHD_OPTION_END);
    if (!daemon) {
        *error = QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port);
        return false;
    }
    return true;
}

void HttpFront::stop()
{
    if (daemon) {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
}
