#include "dnsbatchcache.h"

#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <limits>

namespace {

// The shortest TTL of a reply's records (answers and the authority's
// proofs): how long a resolver would keep it. 0 when it holds none.
quint32 shortestTtl(const DnsResponse &reply)
{
    quint32 ttl = std::numeric_limits<quint32>::max();
    bool any = false;
    for (const QVector<DnsRecord *> *section : {&reply.answers, &reply.authority}) {
        for (const DnsRecord *record : *section) {
            ttl = std::min(ttl, record->ttl);
            any = true;
        }
    }
    return any ? ttl : 0;
}

// How long an address that answered over TCP is taken to answer so: a
// resolver's memory of a server's transport (Unbound's infra-host-ttl).
constexpr qint64 tcpAnsweredKeptMs = 900 * 1000;

} // namespace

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

template <typename T>
std::optional<T> DnsBatchCache::once(SharedTable<T> &table, const QString &key, const std::function<Asked<T>()> &ask,
                                     const StopToken &stop)
{
    const StopToken::Callback wake = stop.wakeOnStop(mutex, ended);
    std::unique_lock lock(mutex);
    for (;;) {
        const auto found = table.constFind(key);
        if (found == table.constEnd() || (found->expiresMs != 0 && found->expiresMs <= nowMs())) {
            // Ours to ask: the others wait for this future.
            std::promise<std::optional<T>> promise;
            table.insert(key, Shared<T>{promise.get_future().share(), 0});
            lock.unlock();
            const Asked<T> asked = ask();
            lock.lock();
            std::optional<T> value;
            if (asked)
                value = asked->first;
            if (asked && asked->second > 0)
                table[key].expiresMs = nowMs() + qint64(asked->second) * 1000;
            else
                table.remove(key);
            promise.set_value(value);
            ended.notify_all();
            return value;
        }
        if (found->expiresMs != 0)
            return found->value.get();
        // Under way for another run: its answer is this run's too, unless
        // that run was stopped first (then ask, or wait for whoever does).
        const std::shared_future<std::optional<T>> future = found->value;
        const auto ready = [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        ended.wait(lock, [&] { return ready() || stop.stopRequested(); });
        if (!ready())
            return std::nullopt;
        if (future.get())
            return future.get();
        if (stop.stopRequested())
            return std::nullopt;
    }
}

std::shared_ptr<const DnsResponse> DnsBatchCache::chainReply(
    const QString &key, const std::function<std::shared_ptr<const DnsResponse>()> &ask, const StopToken &stop)
{
    using Reply = std::shared_ptr<const DnsResponse>;
    const std::optional<Reply> reply = once<Reply>(
        chainReplies, key,
        [&]() -> Asked<Reply> {
            Reply asked = ask();
            // Stopped before an answer: nothing to hand on.
            if (!asked && stop.stopRequested())
                return std::nullopt;
            // Unanswered: the runs waiting now take that as their answer,
            // as each would have met it alone; the next one asks again.
            const quint32 ttl = asked ? shortestTtl(*asked) : 0;
            return std::make_pair(asked, ttl);
        },
        stop);
    return reply.value_or(nullptr);
}

std::optional<DnsBatchCache::Cut> DnsBatchCache::zoneCut(const QString &name,
                                                         const std::function<std::optional<Cut>()> &find,
                                                         const StopToken &stop)
{
    return once<Cut>(
        cuts, DnsNames::key(name),
        [&]() -> Asked<Cut> {
            const std::optional<Cut> cut = find();
            if (!cut)
                return std::nullopt;
            return std::make_pair(*cut, cut->ttlSecs);
        },
        stop);
}

void DnsBatchCache::keepTcpAnswered(const QString &address, bool edns)
{
    const qint64 until = nowMs() + tcpAnsweredKeptMs;
    std::lock_guard lock(mutex);
    overTcp.insert(address + (edns ? QStringLiteral(" edns") : QStringLiteral(" plain")), until);
}

bool DnsBatchCache::tcpAnswered(const QString &address, bool edns) const
{
    const qint64 now = nowMs();
    std::lock_guard lock(mutex);
    return overTcp.value(address + (edns ? QStringLiteral(" edns") : QStringLiteral(" plain")), 0) > now;
}
