#include "dnsbatchcache.h"

#include "dnsnames.h"

#include <QDeadlineTimer>

qint64 DnsBatchCache::nowMs()
{
    return QDeadlineTimer::current().deadline();
}

void DnsBatchCache::fill(DnsRunCache::Walks &walks, QHash<QString, DnsDelegation> *referrals) const
{
    const qint64 now = nowMs();
    std::lock_guard lock(mutex);
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        const Kept &kept = it.value();
        if (kept.point.expiresMs <= now || walks.zones.contains(it.key()))
            continue;
        walks.zones.insert(it.key(), kept.point);
        if (referrals)
            referrals->insert(it.key(), kept.referral);
        for (const DnsRunCache::NameServer &server : kept.point.servers) {
            const QString name = DnsNames::key(server.name);
            if (server.lookedUp && !server.addresses.isEmpty() && !walks.addresses.contains(name))
                walks.addresses.insert(name, server.addresses);
        }
    }
}

void DnsBatchCache::learn(const DnsRunCache::Walks &walks, const QHash<QString, DnsDelegation> &referrals)
{
    const qint64 now = nowMs();
    std::lock_guard lock(mutex);
    for (auto it = walks.zones.cbegin(); it != walks.zones.cend(); ++it) {
        const DnsRunCache::DelegationPoint &point = it.value();
        // No TTL known (the root of each walk, a point of no referral) or
        // run out: not for other runs.
        if (point.expiresMs <= now)
            continue;
        const auto before = points.constFind(it.key());
        if (before != points.constEnd() && before->point.expiresMs > now) {
            // Kept already; a copy that has since looked up a glueless
            // server's addresses adds them, under the kept expiry.
            Kept kept = *before;
            bool changed = false;
            for (DnsRunCache::NameServer &server : kept.point.servers) {
                if (server.lookedUp)
                    continue;
                for (const DnsRunCache::NameServer &other : point.servers) {
                    if (other.lookedUp && !other.addresses.isEmpty() && DnsNames::same(other.name, server.name)) {
                        server.addresses = other.addresses;
                        server.lookedUp = true;
                        changed = true;
                    }
                }
            }
            if (changed)
                points.insert(it.key(), kept);
            continue;
        }
        // Only with the referral into it: a run whose walk starts there must
        // still report the delegation its parent gives.
        const auto referral = referrals.constFind(it.key());
        if (referral == referrals.constEnd())
            continue;
        points.insert(it.key(), Kept{point, *referral});
    }
}

std::optional<QString> DnsBatchCache::serverName(const QString &address) const
{
    std::lock_guard lock(mutex);
    const auto found = names.constFind(address);
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}

void DnsBatchCache::keepServerName(const QString &address, const QString &name)
{
    std::lock_guard lock(mutex);
    names.insert(address, name);
}

int DnsBatchCache::pointCount() const
{
    std::lock_guard lock(mutex);
    return int(points.size());
}
