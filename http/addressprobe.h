#ifndef ADDRESSPROBE_H
#define ADDRESSPROBE_H

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

#include "stoptoken.h"

class ExchangeRecorder;
class QNetworkAccessManager;

// GET / sent to one given address of a site, port 80, with the site's name in
// the Host header: what a visitor whose DNS gives that address gets. No
// redirect is followed; the wait is bounded like SyncHTTP's, ends at the
// response's header (no body is read) and ends early once its stop token is
// stopped. Blocking, for the diagnosis worker: create, use and destroy it in
// one thread.
class AddressProbe
{
public:
    struct Result
    {
        bool answered = false;  // a response header arrived
        int statusCode = 0;     // its status; 0 when none arrived
        QString errorText;      // why none arrived, in English
    };

    AddressProbe();
    ~AddressProbe();
    AddressProbe(const AddressProbe &) = delete;
    AddressProbe &operator=(const AddressProbe &) = delete;

    // The stop of the following probes: once it is stopped, a probe ends
    // within a few milliseconds ("request interrupted"). Without one every
    // probe runs to its header or SyncHTTP::timeoutMs.
    void setStopToken(const StopToken &token) { stop = token; }

    // Where the following probes are recorded (the report bundle); none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }

    Result get(const QHostAddress &address, const QString &host);

private:
    Result exchange(const QHostAddress &address, const QString &host);

    std::unique_ptr<QNetworkAccessManager> manager;
    StopToken stop;
    std::shared_ptr<ExchangeRecorder> recorder;
};

#endif
