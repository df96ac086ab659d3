#include "dnsruncache.h"

#include "dnsbatchcache.h"
#include "dnsnames.h"


#include <algorithm>

#include <chrono>

DnsRunCache::Walks DnsRunCache::walks() const
{
    Walks view;
    {
        std::lock_guard lock(mutex);
        view = learned;
    }
    if (batch)
        batch->fill(view, &view.referrals);
    return view;
}

void DnsRunCache::learn(const Walks &walk)
{
    if (batch)
        batch->learn(walk, walk.referrals);
    std::lock_guard lock(mutex);
    for (auto it = walk.zones.cbegin(); it != walk.zones.cend(); ++it) {
        DelegationPoint point = it.value();
        // Walks overlap: one that started from an older view must not undo
        // what another looked up since (a glueless server's addresses).
        const auto before = learned.zones.constFind(it.key());
        if (before != learned.zones.constEnd()) {
            for (NameServer &server : point.servers) {
                if (server.lookedUp && !server.addresses.isEmpty())
                    continue;
                for (const NameServer &known : before->servers) {
                    if (known.lookedUp && DnsNames::same(known.name, server.name)) {
                        if (server.addresses.isEmpty())
                            server.addresses = known.addresses;
                        server.lookedUp = true;
                    }
                }
            }
        }
        learned.zones.insert(it.key(), point);
    }
    for (auto it = walk.addresses.cbegin(); it != walk.addresses.cend(); ++it) {
        if (!it.value().isEmpty() || !learned.addresses.contains(it.key()))
            learned.addresses.insert(it.key(), it.value());
    }
}

template <typename T>
std::optional<T> DnsRunCache::once(Table<T> &table, const QString &key,
                                   const std::function<std::optional<T>()> &lookup, int waitMs,
                                   const StopToken &stop)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const StopToken::Callback wake = stop.wakeOnStop(mutex, ended);
    std::unique_lock lock(mutex);
    for (;;) {
        const auto found = table.constFind(key);
        if (found == table.constEnd()) {
            // Ours to look up: the others wait for this future.
            std::promise<std::optional<T>> promise;
            table.insert(key, promise.get_future().share());
            lock.unlock();
            std::optional<T> value = lookup();
            lock.lock();
            if (!value)
                table.remove(key);
            promise.set_value(value);
            ended.notify_all();
            return value;
        }
        const std::shared_future<std::optional<T>> future = *found;
        const auto ready = [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        if (!ended.wait_until(lock, deadline, [&] { return ready() || stop.stopRequested(); }))
            return std::nullopt;
        if (!ready())
            return std::nullopt;  // stopped
        if (future.get())
            return future.get();
        // That lookup was stopped before an answer: look again (or wait for
        // whoever does) while time is left.
        if (stop.stopRequested() || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

QString DnsRunCache::serverName(const QString &address, const std::function<std::optional<QString>()> &lookup,
                                int waitMs, const StopToken &stop)
{
    // When the other lookup outlasts the wait, the address stands as the name.
    return once(serverNames, address, lookup, waitMs, stop).value_or(address);
}

std::optional<QString> DnsRunCache::knownServerName(const QString &address) const
{
    std::lock_guard lock(mutex);
    const auto found = serverNames.constFind(address);
    if (found == serverNames.constEnd() || found->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return found->get();
}

DnsRunCache::HostLookup DnsRunCache::hostLookup(const QString &name,
                                                const std::function<std::optional<HostLookup>()> &lookup,
                                                int waitMs, const StopToken &stop)
{
    // When the other lookup outlasts the wait, or the run stops: no answer.
    return once(hosts, DnsNames::key(name), lookup, waitMs, stop).value_or(HostLookup());
}

void DnsRunCache::markNoEdns(const QString &address)
{
    std::lock_guard lock(mutex);
    withoutEdns.insert(address);
}

bool DnsRunCache::noEdns(const QString &address) const
{
    std::lock_guard lock(mutex);
    return withoutEdns.contains(address);
}

void DnsRunCache::addNotes(const QVector<ServerNote> &notes)
{
    std::lock_guard lock(mutex);
    for (const ServerNote &note : notes) {
        const bool known = std::any_of(serverNotes.cbegin(), serverNotes.cend(), [&note](const ServerNote &n) {
            return n.kind == note.kind && n.address == note.address && n.type == note.type
                   && DnsNames::same(n.zone, note.zone);
        });
        if (!known)
            serverNotes.append(note);
    }
}

QVector<DnsRunCache::ServerNote> DnsRunCache::notes() const
{
    std::lock_guard lock(mutex);
    return serverNotes;
}

void DnsRunCache::markSilent(const QString &server)
{
    std::lock_guard lock(mutex);
    if (!silentServers.contains(server))
        silentServers << server;
}

bool DnsRunCache::isSilent(const QString &server) const
{
    std::lock_guard lock(mutex);
    return silentServers.contains(server);
}

void DnsRunCache::markReverseSilent()
{
    std::lock_guard lock(mutex);
    reverseUnanswered = true;
}

bool DnsRunCache::reverseSilent() const
{
    std::lock_guard lock(mutex);
    return reverseUnanswered;
}

void DnsRunCache::putWalkAhead(const QString &question, std::shared_ptr<DnsWalkAhead> ahead)
{
    std::lock_guard lock(mutex);
    if (!walksAhead.contains(question))
        walksAhead.insert(question, std::move(ahead));
}

std::shared_ptr<DnsWalkAhead> DnsRunCache::takeWalkAhead(const QString &question)
{
    std::lock_guard lock(mutex);
    return walksAhead.take(question);
}
