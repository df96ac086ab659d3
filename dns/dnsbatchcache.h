#ifndef DNSBATCHCACHE_H
#define DNSBATCHCACHE_H

#include "dnsdelegation.h"
#include "dnsruncache.h"
#include "stoptoken.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class DnsResponse;

// What the runs of one batch (orvena-check with several domains) share
// beyond their own run caches: the host names of server addresses (for log
// lines), the delegation points their walks met and
// the addresses of those points' name servers, each kept until the
// shortest TTL of the referral that gave it (NS records and glue) runs out,
// as a resolver's cache keeps them. A run's walk then starts where another
// run's walk left off instead of at the root. With each point goes the
// referral into it, so that a walk which starts at its own zone still
// reports the delegation the parent gave, as one from the root would.
// Safe to use from several threads at once.
class DnsBatchCache
{
public:
    // Adds to walks the unexpired points (and their servers' addresses) it
    // does not hold, and their referrals to *referrals: the run's own view
    // stands before the batch's.
    void fill(DnsRunCache::Walks &walks, QHash<QString, DnsDelegation> *referrals) const;
    // Keeps what one walk learned that the batch lacks (or holds expired):
    // the points with an expiry and the referral the walk saw into each.
    // A point already kept is not renewed by a copy of itself.
    void learn(const DnsRunCache::Walks &walks, const QHash<QString, DnsDelegation> &referrals);

    // The host names of server addresses that reverse lookups of the
    // batch found (for log lines only): one PTR query per address per batch.
    std::optional<QString> serverName(const QString &address) const;
    void keepServerName(const QString &address, const QString &name);

    // The DNSSEC chain above customers' zones: the root's DNSKEY, and the
    // DS and DNSKEY of every zone between the root and a customer's zone
    // (the top-level zone, the parent), the same for every domain under
    // them. Each run still validates them itself (Chain::validate, at its
    // own time); only the asking is shared. key names the question and
    // where it goes; the first asker of a key runs ask on its own thread,
    // the others wait for its reply (no longer than their stop). A reply is
    // kept until its records' shortest TTL runs out; no reply (unanswered,
    // stopped, or nothing with a TTL in it) is not kept: the next asker
    // asks again.
    std::shared_ptr<const DnsResponse> chainReply(const QString &key,
                                                  const std::function<std::shared_ptr<const DnsResponse>()> &ask,
                                                  const StopToken &stop);
    // A name between the top-level zone and a customer's parent zone, as
    // the chain's plan found it: whether it is a zone of its own, with the
    // addresses of its servers, kept for ttlSecs (its NS records' TTL).
    struct Cut
    {
        bool isZone = false;
        QStringList servers;
        quint32 ttlSecs = 0;
    };
    std::optional<Cut> zoneCut(const QString &name, const std::function<std::optional<Cut>()> &find,
                               const StopToken &stop);

    // Addresses that answered a question over TCP for some zone of the
    // batch (RFC 7766 reachability): a server's listener, not a zone's
    // data. Kept for a while, as a resolver keeps what it knows of a server.
    // With EDNS or without, as the question was asked.
    void keepTcpAnswered(const QString &address, bool edns);
    bool tcpAnswered(const QString &address, bool edns) const;

    // Points kept now, expired ones included (for tests and the benchmark).
    int pointCount() const;

    // The clock of DelegationPoint::expiresMs: a steady clock in milliseconds.
    static qint64 nowMs();

private:
    struct Kept
    {
        DnsRunCache::DelegationPoint point;
        DnsDelegation referral;
    };

    // A value asked once for the batch: under way (not ready) or kept
    // until expiresMs.
    template <typename T>
    struct Shared
    {
        std::shared_future<std::optional<T>> value;
        qint64 expiresMs = 0;   // 0 while under way
    };
    template <typename T>
    using SharedTable = QHash<QString, Shared<T>>;
    // With the value, how long it may be kept (seconds).
    template <typename T>
    using Asked = std::optional<std::pair<T, quint32>>;
    template <typename T>
    std::optional<T> once(SharedTable<T> &table, const QString &key, const std::function<Asked<T>()> &ask,
                          const StopToken &stop);

    mutable std::mutex mutex;
    // Woken whenever a shared question ends, and for a waiter whose stop comes.
    std::condition_variable ended;
    QHash<QString, Kept> points;   // by DnsNames::key() of the zone
    QHash<QString, QString> names; // by address
    SharedTable<std::shared_ptr<const DnsResponse>> chainReplies;  // by key
    SharedTable<Cut> cuts;         // by DnsNames::key() of the name
    QHash<QString, qint64> overTcp;  // "address edns" -> kept until (nowMs())
};

#endif
