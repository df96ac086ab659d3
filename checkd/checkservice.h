#ifndef CHECKSERVICE_H
#define CHECKSERVICE_H

#include "addresspolicy.h"
#include "admission.h"
#include "checkdconfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// The API of the check service, apart from the HTTP server that carries
// it: POST /v1/check with {"domain": "..."} gives the check's JSON;
// anything else is refused with its status and {"error": "..."}. Keeps no
// state but the admission counts; safe to call from many threads at once.
class CheckService
{
public:
    static constexpr char path[] = "/v1/check";
    // The longest request body taken: {"domain": ...} with the longest name
    // fits with room to spare.
    static constexpr int maxBodyBytes = 1024;

    struct Request
    {
        QString method;
        QString path;
        QByteArray body;
        bool bodyTooLarge = false;   // the server stopped reading at maxBodyBytes
        QHostAddress peer;
        QString forwardedFor;        // the X-Forwarded-For header, as sent
    };
    struct Response
    {
        int status = 200;
        QByteArray json;
        QString logLine;             // one line: client, domain, result, duration
    };

    explicit CheckService(const CheckdConfig &config);

    Response handle(const Request &request);

    // The client as the service reports it: the peer, or when the peer is a
    // trusted proxy, the last address of X-Forwarded-For that is not one.
    QString clientOf(const QHostAddress &peer, const QString &forwardedFor) const;

private:
    CheckdConfig config;
    AddressPolicy policy;
    Admission admission;
};

#endif
