#ifndef DNSSERVERNAMES_H
#define DNSSERVERNAMES_H

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "stoptoken.h"

class DnsRunCache;
class ExchangeRecorder;
class QUdpSocket;

// Host names of name servers for log lines and responses: one PTR query per
// address (RFC 1035 3.5) to the machine's DNS server, bounded, asked once per
// address for the life of the object, or of the run when a run cache is set.
// Without an answer the address stands as the name. Never the operating
// system's resolver, whose waits have no bound we could set.
class DnsServerNames
{
public:
    // Longest wait for one PTR answer: a log line is not worth more.
    static constexpr int lookupWaitMs = 1000;

    DnsServerNames();
    ~DnsServerNames();

    // The name of address, waiting at most waitMs (capped at lookupWaitMs)
    // when it is not known yet; "" for an empty address.
    QString nameOf(const QString &address, int waitMs = lookupWaitMs);
    // Starts looking address up on the run's pool, so that a later nameOf()
    // finds the name known, or waits only for the rest of its lookup. Needs
    // the run's cache (through which the two meet, and which names the
    // pool); without one, or when the name is known, does nothing.
    void lookUpAhead(const QString &address);
    // Shares the names with the other clients of the run (null: none).
    void setRunCache(std::shared_ptr<DnsRunCache> cache);
    // Lookups end once stop is set (the address then stands as the name).
    void setStopToken(const StopToken &token) { stop = token; }
    // Where the PTR queries are recorded (kind "ptr"); none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }

private:
    // The PTR answer, or nothing when stopped first.
    std::optional<QString> ask(const QString &address, int waitMs);

    QHash<QString, QString> known;
    QSet<QString> askedAhead;
    std::unique_ptr<QUdpSocket> socket;
    std::shared_ptr<DnsRunCache> run;
    std::shared_ptr<ExchangeRecorder> recorder;
    StopToken stop;
};

#endif
