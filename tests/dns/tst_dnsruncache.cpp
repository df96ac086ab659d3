// The cache one diagnosis run shares among its DNS clients: what the walks
// learned, and one reverse lookup per server address even when clients in
// several threads want the same name at once.

#include <QtTest>

#include "dnsruncache.h"
#include "stoptoken.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

class tst_DnsRunCache : public QObject
{
    Q_OBJECT

private slots:
    void serverNameLookedUpOnce();
    void concurrentClaimWaitsForTheLookup();
    void claimWaitIsBounded();
    void laterWalkReplacesZone();
    void olderViewKeepsLookedUpServers();
    void hostLookedUpOnceWithItsLines();
    void droppedHostLookupIsClaimedAgain();
};

void tst_DnsRunCache::serverNameLookedUpOnce()
{
    DnsRunCache cache;
    int lookups = 0;
    auto lookUp = [&lookups](const QString &name) {
        return [&lookups, name]() -> std::optional<QString> {
            ++lookups;
            return name;
        };
    };
    QCOMPARE(cache.serverName(QStringLiteral("127.0.1.1"), lookUp(QStringLiteral("a.root.lab")), 1000, {}),
             QStringLiteral("a.root.lab"));
    QCOMPARE(cache.serverName(QStringLiteral("127.0.1.1"), lookUp(QStringLiteral("other")), 1000, {}),
             QStringLiteral("a.root.lab"));
    QCOMPARE(lookups, 1);
    QCOMPARE(cache.knownServerName(QStringLiteral("127.0.1.1")), std::optional<QString>(QStringLiteral("a.root.lab")));
    // Another address is its own lookup.
    QCOMPARE(cache.serverName(QStringLiteral("127.0.1.2"), lookUp(QStringLiteral("b.root.lab")), 1000, {}),
             QStringLiteral("b.root.lab"));
    QCOMPARE(lookups, 2);
}

void tst_DnsRunCache::concurrentClaimWaitsForTheLookup()
{
    DnsRunCache cache;
    std::atomic<int> lookups{0};
    auto client = [&cache, &lookups](QString *name) {
        return QThread::create([&cache, &lookups, name] {
            *name = cache.serverName(
                QStringLiteral("127.0.10.1"),
                [&lookups]() -> std::optional<QString> {
                    ++lookups;
                    QThread::msleep(200);  // the exchange with the ISP's server
                    return QStringLiteral("ns1.orvena.ru");
                },
                5000, {});
        });
    };
    QString first, second, third;
    std::unique_ptr<QThread> a(client(&first)), b(client(&second)), c(client(&third));
    a->start();
    b->start();
    c->start();
    QVERIFY(a->wait(10000) && b->wait(10000) && c->wait(10000));
    QCOMPARE(lookups.load(), 1);
    QCOMPARE(first, QStringLiteral("ns1.orvena.ru"));
    QCOMPARE(second, QStringLiteral("ns1.orvena.ru"));
    QCOMPARE(third, QStringLiteral("ns1.orvena.ru"));
}

void tst_DnsRunCache::claimWaitIsBounded()
{
    // A lookup that takes long costs the others their wait, no more; the
    // address then stands as the name.
    DnsRunCache cache;
    StopSource slowStop;
    std::unique_ptr<QThread> slow(QThread::create([&cache, &slowStop] {
        cache.serverName(
            QStringLiteral("127.0.2.1"),
            [&slowStop]() -> std::optional<QString> {
                slowStop.token().waitFor(20000);
                return std::nullopt;
            },
            20000, {});
    }));
    slow->start();
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    const QString seen = cache.serverName(
        QStringLiteral("127.0.2.1"), []() -> std::optional<QString> { return QStringLiteral("never asked"); }, 100,
        {});
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(seen, QStringLiteral("127.0.2.1"));
    slowStop.requestStop();
    QVERIFY(slow->wait(10000));
}

void tst_DnsRunCache::laterWalkReplacesZone()
{
    DnsRunCache cache;
    DnsRunCache::Walks first;
    first.zones.insert(QStringLiteral("good.test"),
                       {QStringLiteral("good.test"), {{QStringLiteral("ns1.orvena.ru"), {}, false, {}}}});
    cache.learn(first);
    DnsRunCache::Walks second;
    second.zones.insert(QStringLiteral("good.test"),
                        {QStringLiteral("good.test"),
                         {{QStringLiteral("ns1.orvena.ru"), {QStringLiteral("127.0.10.1")}, true, {}}}});
    second.addresses.insert(QStringLiteral("ns1.orvena.ru"), {QStringLiteral("127.0.10.1")});
    cache.learn(second);

    const DnsRunCache::Walks now = cache.walks();
    QCOMPARE(now.zones.size(), 1);
    QCOMPARE(now.zones.value(QStringLiteral("good.test")).servers.value(0).addresses,
             QStringList{QStringLiteral("127.0.10.1")});
    QCOMPARE(now.addresses.value(QStringLiteral("ns1.orvena.ru")), QStringList{QStringLiteral("127.0.10.1")});
}


void tst_DnsRunCache::hostLookedUpOnceWithItsLines()
{
    // Two checks want ns2.orvena.ru at once: one walks, the other waits and
    // gets the addresses and the lines the walk logged, to log them itself.
    DnsRunCache cache;
    std::atomic<int> lookups{0};
    auto client = [&cache, &lookups](DnsRunCache::HostLookup *found) {
        return QThread::create([&cache, &lookups, found] {
            *found = cache.hostLookup(
                QStringLiteral("NS2.orvena.ru"),
                [&lookups]() -> std::optional<DnsRunCache::HostLookup> {
                    ++lookups;
                    QThread::msleep(200);
                    return DnsRunCache::HostLookup{
                        true, {QStringLiteral("127.0.10.2")}, {QStringLiteral("Resolving ns2.orvena.ru IN A at ...")}};
                },
                5000, {});
        });
    };
    DnsRunCache::HostLookup first, second;
    std::unique_ptr<QThread> a(client(&first)), b(client(&second));
    a->start();
    b->start();
    QVERIFY(a->wait(10000) && b->wait(10000));
    QCOMPARE(lookups.load(), 1);
    for (const DnsRunCache::HostLookup *found : {&first, &second}) {
        QVERIFY(found->answered);
        QCOMPARE(found->addresses, QStringList{QStringLiteral("127.0.10.2")});
        QCOMPARE(found->lines.size(), 1);
    }
}

void tst_DnsRunCache::droppedHostLookupIsClaimedAgain()
{
    // A lookup stopped before its answer leaves the name to the next asker,
    // and a waiter that is itself asked to stop does not wait out its bound.
    DnsRunCache cache;
    int lookups = 0;
    const auto stopped = [&lookups]() -> std::optional<DnsRunCache::HostLookup> {
        ++lookups;
        return std::nullopt;
    };
    QVERIFY(!cache.hostLookup(QStringLiteral("ns.foreign.test"), stopped, 1000, {}).answered);
    QVERIFY(!cache.hostLookup(QStringLiteral("ns.foreign.test"), stopped, 1000, {}).answered);
    QCOMPARE(lookups, 2);

    // One lookup under way for long; a second asker's own stop ends its wait.
    StopSource slowStop;
    std::unique_ptr<QThread> slow(QThread::create([&cache, &slowStop] {
        cache.hostLookup(
            QStringLiteral("ns.foreign.test"),
            [&slowStop]() -> std::optional<DnsRunCache::HostLookup> {
                slowStop.token().waitFor(20000);
                return std::nullopt;
            },
            20000, slowStop.token());
    }));
    slow->start();
    QThread::msleep(50);
    StopSource waiterStop;
    DnsRunCache::HostLookup found;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> waiter(QThread::create([&cache, &found, &waiterStop, stopped] {
        found = cache.hostLookup(QStringLiteral("ns.foreign.test"), stopped, 20000, waiterStop.token());
    }));
    waiter->start();
    QThread::msleep(100);
    waiterStop.requestStop();
    QVERIFY(waiter->wait(10000));
    QVERIFY2(clock.elapsed() < 100 + 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!found.answered);
    QVERIFY(found.addresses.isEmpty());
    QCOMPARE(lookups, 2);  // the waiter never looked up itself
    slowStop.requestStop();
    QVERIFY(slow->wait(10000));
}

void tst_DnsRunCache::olderViewKeepsLookedUpServers()
{
    // Two walks of a run overlap: the one that started before ns2's address
    // was looked up ends last, and must not take that address back.
    DnsRunCache cache;
    DnsRunCache::Walks enriched;
    enriched.zones.insert(QStringLiteral("good.test"),
                          {QStringLiteral("good.test"),
                           {{QStringLiteral("ns1.orvena.ru"), {QStringLiteral("127.0.10.1")}, true, {}},
                            {QStringLiteral("ns2.orvena.ru"), {QStringLiteral("127.0.10.2")}, true, {}}}});
    enriched.addresses.insert(QStringLiteral("ns2.orvena.ru"), {QStringLiteral("127.0.10.2")});
    cache.learn(enriched);
    DnsRunCache::Walks older;
    older.zones.insert(QStringLiteral("good.test"),
                       {QStringLiteral("good.test"),
                        {{QStringLiteral("ns1.orvena.ru"), {QStringLiteral("127.0.10.1")}, true, {}},
                         {QStringLiteral("NS2.orvena.ru"), {}, false, {}}}});
    older.addresses.insert(QStringLiteral("ns2.orvena.ru"), {});
    cache.learn(older);

    const DnsRunCache::Walks now = cache.walks();
    const DnsRunCache::NameServer ns2 = now.zones.value(QStringLiteral("good.test")).servers.value(1);
    QCOMPARE(ns2.addresses, QStringList{QStringLiteral("127.0.10.2")});
    QVERIFY(ns2.lookedUp);
    QCOMPARE(now.addresses.value(QStringLiteral("ns2.orvena.ru")), QStringList{QStringLiteral("127.0.10.2")});
}

QTEST_APPLESS_MAIN(tst_DnsRunCache)
#include "tst_dnsruncache.moc"
