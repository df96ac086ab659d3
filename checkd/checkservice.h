#ifndef CHECKSERVICE_H
#define CHECKSERVICE_H

#include "addresspolicy.h"
#include "admission.h"
#include "checkdconfig.h"
#include "requestreading.h"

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
    static constexpr int maxBodyBytes = RequestReading::maxBodyBytes;

    using Request = ServiceRequest;
    struct Response
    {
        int status = 200;
        QByteArray json;
        QString logLine;             // one line: client, domain, result, duration
    };

    explicit CheckService(const CheckdConfig &config);

    Response handle(const Request &request);

private:
    CheckdConfig config;
    AddressPolicy policy;
    Admission admission;
};

#endif
