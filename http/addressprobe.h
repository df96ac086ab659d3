#ifndef ADDRESSPROBE_H
#define ADDRESSPROBE_H

#include "stoptoken.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;

// GET / sent to one given address of a site, port 80, with the site's name in
// the Host header: what a visitor whose DNS gives that address gets. No
// redirect is followed; the wait is bounded like SyncHTTP's and ends early
// when the calling thread is asked to stop. Blocking, for the diagnosis
// worker: create, use and destroy it in one thread.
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

    Result get(const QHostAddress &address, const QString &host);
    void setStopToken(const StopToken &token) { stop = token; }

private:
    StopToken stop;
    std::unique_ptr<QNetworkAccessManager> manager;
};

#endif
