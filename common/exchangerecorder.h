#ifndef EXCHANGERECORDER_H
#define EXCHANGERECORDER_H

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>

// Every exchange one run makes with the outside (DNS, WHOIS, HTTP and
// HTTPS), kept as plain values for the report bundle: what was asked,
// of whom, what came back and how long it took. Shared by every client of
// a run (like DnsRunCache) and safe from any thread; a client without a
// recorder records nothing.
class ExchangeRecorder
{
public:
    // The most of a WHOIS answer kept: RIPE's object for an address is a
    // few kilobytes; the rest of a long answer says nothing more.
    static constexpr int maxWhoisChars = 16 * 1024;

    struct Exchange
    {
        QString kind;        // "dns", "ptr" (a server's name for the log), "whois" or "http"
        QDateTime started;   // UTC
        qint64 durationMs = 0;
        QVariantMap fields;  // the kind's own, plain JSON values
    };

    // Times one exchange from its construction to record().
    class Timer
    {
    public:
        Timer();
        QDateTime started() const { return start; }
        qint64 elapsedMs() const { return clock.elapsed(); }

    private:
        QDateTime start;
        QElapsedTimer clock;
    };

    void record(const QString &kind, const Timer &timer, const QVariantMap &fields);

    // Every exchange so far in the order they began.
    QList<Exchange> exchanges() const;

private:
    mutable QMutex mutex;
    QList<Exchange> list;
};

#endif
