// The cache one diagnosis run shares among its DNS clients: what the walks
// learned, and one reverse lookup per server address even when clients in
// several threads want the same name at once.

#include <QtTest>

#include "dnsruncache.h"
#include "slicedwait.h"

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
    QString name;
    QVERIFY(!cache.claimServerName(QStringLiteral("127.0.1.1"), &name, 1000));
    cache.setServerName(QStringLiteral("127.0.1.1"), QStringLiteral("a.root.lab"));
    QVERIFY(cache.claimServerName(QStringLiteral("127.0.1.1"), &name, 1000));
    QCOMPARE(name, QStringLiteral("a.root.lab"));
    // Another address is its own lookup.
    QVERIFY(!cache.claimServerName(QStringLiteral("127.0.1.2"), &name, 1000));
}

void tst_DnsRunCache::concurrentClaimWaitsForTheLookup()
{
    DnsRunCache cache;
    std::atomic<int> lookups{0};
    auto client = [&cache, &lookups](QString *name) {
        return QThread::create([&cache, &lookups, name] {
            if (!cache.claimServerName(QStringLiteral("127.0.10.1"), name, 5000)) {
                ++lookups;
                QThread::msleep(200);  // the exchange with the ISP's server
                *name = QStringLiteral("ns1.orvena.ru");
                cache.setServerName(QStringLiteral("127.0.10.1"), *name);
            }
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
    // A lookup that never ends costs the others their wait, no more; the
    // address then stands as the name.
    DnsRunCache cache;
    QString name;
    QVERIFY(!cache.claimServerName(QStringLiteral("127.0.2.1"), &name, 1000));
    QElapsedTimer clock;
    clock.start();
    QString seen;
    bool known = false;
    std::unique_ptr<QThread> other(QThread::create([&cache, &seen, &known] {
        known = cache.claimServerName(QStringLiteral("127.0.2.1"), &seen, 100);
    }));
    other->start();
    QVERIFY(other->wait(10000));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(known);
    QCOMPARE(seen, QStringLiteral("127.0.2.1"));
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
            if (!cache.claimHostLookup(QStringLiteral("NS2.orvena.ru"), found, 5000)) {
                ++lookups;
                QThread::msleep(200);
                *found = {true, {QStringLiteral("127.0.10.2")}, {QStringLiteral("Resolving ns2.orvena.ru IN A at ...")}};
                cache.setHostLookup(QStringLiteral("ns2.orvena.ru"), *found);
            }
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
    DnsRunCache::HostLookup found;
    QVERIFY(!cache.claimHostLookup(QStringLiteral("ns.foreign.test"), &found, 1000));
    cache.dropHostLookup(QStringLiteral("ns.foreign.test"));
    QVERIFY(!cache.claimHostLookup(QStringLiteral("ns.foreign.test"), &found, 1000));

    QElapsedTimer clock;
    clock.start();
    bool known = false;
    std::unique_ptr<QThread> waiter(QThread::create([&cache, &found, &known] {
        known = cache.claimHostLookup(QStringLiteral("ns.foreign.test"), &found, 20000);
    }));
    waiter->start();
    QThread::msleep(100);
    waiter->requestInterruption();
    QVERIFY(waiter->wait(10000));
    QVERIFY2(clock.elapsed() < 100 + 2 * SlicedWait::sliceMs + 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(known);
    QVERIFY(!found.answered);
    QVERIFY(found.addresses.isEmpty());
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
