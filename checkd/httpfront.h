#ifndef HTTPFRONT_H
#define HTTPFRONT_H

#include <QHostAddress>
#include <QString>

class CheckService;
struct MHD_Daemon;

// The service's HTTP server: libmicrohttpd, a thread for each connection
// (a check blocks its thread for up to 20 s; the threads of other
// connections go on), bodies read up to CheckService::maxBodyBytes and
// no further, one log line per request on stderr (the journal).
class HttpFront
{
public:
    // Connections at once: the checks that may run, as many again waiting
    // for their 503 or 429, and some room.
    static int connectionLimit(int maxChecks) { return 2 * maxChecks + 64; }
    // A connection that sends nothing for this long is closed.
    static constexpr unsigned idleTimeoutSeconds = 30;

    HttpFront(CheckService &service, int maxChecks);
    ~HttpFront();
    HttpFront(const HttpFront &) = delete;
    HttpFront &operator=(const HttpFront &) = delete;

    // Listens on address:port; false with *error when it cannot.
    bool start(const QHostAddress &address, quint16 port, QString *error);
    void stop();

    CheckService &service;

private:
    int maxChecks;
    MHD_Daemon *daemon = nullptr;
};

#endif
