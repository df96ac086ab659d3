#include "dnsruncache.h"

#include "slicedwait.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QMutexLocker>

DnsRunCache::Walks DnsRunCache::walks() const
{
    QMutexLocker lock(&mutex);
    return learned;
}

void DnsRunCache::learn(const Walks &walk)
{
    QMutexLocker lock(&mutex);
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
                    if (known.lookedUp && known.name.compare(server.name, Qt::CaseInsensitive) == 0) {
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

namespace {

// Once per run, whoever asks first: the value of key when known; when
// another thread is finding it out, waits for that (at most waitMs, in
// slices, so that a run asked to stop does not wait out the bound) and
// takes `missing` when it did not come in time; false, with key marked as
// under way, when nobody is: the caller finds it out. `mutex` is held.
template <typename T>
bool claim(QMutex &mutex, QWaitCondition &known, const QHash<QString, T> &values, QSet<QString> &underWay,
           const QString &key, T *value, int waitMs, const T &missing)
{
    QDeadlineTimer deadline(waitMs);
    while (underWay.contains(key) && !deadline.hasExpired() && !SlicedWait::interruptionRequested())
        known.wait(&mutex, QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), SlicedWait::sliceMs)));
    const auto found = values.constFind(key);
    if (found != values.constEnd()) {
        *value = *found;
        return true;
    }
    if (underWay.contains(key)) {
        *value = missing;
        return true;
    }
    underWay.insert(key);
    return false;
}

} // namespace

bool DnsRunCache::claimServerName(const QString &address, QString *name, int waitMs)
{
    QMutexLocker lock(&mutex);
    // When the other lookup outlasts the wait, the address stands as the name.
    return claim(mutex, nameKnown, serverNames, lookingUp, address, name, waitMs, address);
}

void DnsRunCache::setServerName(const QString &address, const QString &name)
{
    QMutexLocker lock(&mutex);
    serverNames.insert(address, name);
    lookingUp.remove(address);
    nameKnown.wakeAll();
}

void DnsRunCache::dropServerName(const QString &address)
{
    QMutexLocker lock(&mutex);
    lookingUp.remove(address);
    nameKnown.wakeAll();
}

bool DnsRunCache::claimHostLookup(const QString &name, HostLookup *found, int waitMs)
{
    QMutexLocker lock(&mutex);
    // When the other lookup outlasts the wait, or the run stops: no answer.
    return claim(mutex, hostKnown, hosts, hostsLookingUp, name.toLower(), found, waitMs, HostLookup());
}

void DnsRunCache::setHostLookup(const QString &name, const HostLookup &lookup)
{
    const QString key = name.toLower();
    QMutexLocker lock(&mutex);
    hosts.insert(key, lookup);
    hostsLookingUp.remove(key);
    hostKnown.wakeAll();
}

void DnsRunCache::dropHostLookup(const QString &name)
{
    QMutexLocker lock(&mutex);
    hostsLookingUp.remove(name.toLower());
    hostKnown.wakeAll();
}
