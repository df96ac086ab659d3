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
    for (auto it = walk.zones.cbegin(); it != walk.zones.cend(); ++it)
        learned.zones.insert(it.key(), it.value());
    for (auto it = walk.addresses.cbegin(); it != walk.addresses.cend(); ++it)
        learned.addresses.insert(it.key(), it.value());
}

bool DnsRunCache::claimServerName(const QString &address, QString *name, int waitMs)
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(waitMs);
    while (lookingUp.contains(address)) {
        if (!nameKnown.wait(&mutex, deadline))
            break;
    }
    const auto found = serverNames.constFind(address);
    if (found != serverNames.constEnd()) {
        *name = *found;
        return true;
    }
    if (lookingUp.contains(address)) {
        // The other lookup outlasted our wait: the address stands as the name.
        *name = address;
        return true;
    }
    lookingUp.insert(address);
    return false;
}

void DnsRunCache::setServerName(const QString &address, const QString &name)
{
    QMutexLocker lock(&mutex);
    serverNames.insert(address, name);
    lookingUp.remove(address);
    nameKnown.wakeAll();
}

bool DnsRunCache::claimHostLookup(const QString &name, HostLookup *found, int waitMs)
{
    const QString key = name.toLower();
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(waitMs);
    // In slices, so that a run asked to stop does not wait out the bound.
    while (hostsLookingUp.contains(key) && !deadline.hasExpired() && !SlicedWait::interruptionRequested())
        hostKnown.wait(&mutex, QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), SlicedWait::sliceMs)));
    const auto known = hosts.constFind(key);
    if (known != hosts.constEnd()) {
        *found = *known;
        return true;
    }
    if (hostsLookingUp.contains(key)) {
        // The other lookup outlasted our wait, or the run stops: no answer.
        *found = HostLookup();
        return true;
    }
    hostsLookingUp.insert(key);
    return false;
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
