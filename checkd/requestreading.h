#ifndef REQUESTREADING_H
#define REQUESTREADING_H

#include "addresspolicy.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// One request to the check service as the HTTP server hands it over.
struct ServiceRequest
{
    QString method;
    QString path;
    QByteArray body;
    bool bodyTooLarge = false;   // the server stopped reading at RequestReading::maxBodyBytes
    QHostAddress peer;
    QString forwardedFor;        // the X-Forwarded-For header, as sent
};

// What the service reads from a request before anything runs: the client
// it comes from, the path and method, and the body as {"domain": "..."}
// with a domain name in it, nothing else. Pure (no socket, no clock, no
// state), so that everything a client controls is read in one place.
namespace RequestReading {

constexpr char servedPath[] = "/v1/check";
// The longest request body taken: {"domain": ...} with the longest name
// fits with room to spare.
constexpr int maxBodyBytes = 1024;

struct Reading
{
    QString client;     // as clientOf() gives it
    QString domain;     // the name to check (ASCII); empty for a refusal
    int status = 0;     // 0 when a check may start; else the refusal's HTTP status
    QString why;        // the refusal, in English
    QString logDomain;  // the log's domain field: the name, "-", or the refused text made safe

    bool refused() const { return status != 0; }
};

// The client as the service reports it: the peer, or when the peer is a
// trusted proxy, the last address of X-Forwarded-For that is not one.
QString clientOf(const QHostAddress &peer, const QString &forwardedFor,
                 const QList<AddressPolicy::Range> &trustedProxies);

Reading read(const ServiceRequest &request, const QList<AddressPolicy::Range> &trustedProxies);

} // namespace RequestReading

#endif
