#ifndef DNSBATCHCACHE_H
#define DNSBATCHCACHE_H

#include "dnsdelegation.h"
#include "dnsruncache.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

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

    mutable std::mutex mutex;
    QHash<QString, Kept> points;   // by DnsNames::key() of the zone
    QHash<QString, QString> names; // by address
};

#endif
