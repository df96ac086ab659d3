#ifndef HTTPFETCH_H
#define HTTPFETCH_H

#include "stoptoken.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// One GET whose body is wanted (a registry's JSON): the system's trust
// store for https, no proxy, at most maxRedirects same-or-safer redirects,
// the body cut off at maxBytes (then it fails), the whole bounded by
// timeoutMs and ended by the stop token. Blocking, for a worker thread.
namespace HttpFetch {

constexpr int maxRedirects = 3;

struct Result
{
    int status = 0;        // 0 without a response
    QByteArray body;       // whole, or empty after a failure
    QString errorText;     // English; empty when a whole body came
    bool interrupted = false;
    bool ok() const { return errorText.isEmpty() && status == 200; }
};

Result get(const QUrl &url, const StopToken &stop, qint64 maxBytes, int timeoutMs);

} // namespace HttpFetch

#endif
