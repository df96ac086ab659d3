// What the runs of one batch share of their walks: delegation points kept
// for the referral's TTL, with the referral into each, and the per-server
// window of the batch's query rate; the DNSSEC chain above the zones, asked
// once and kept for its TTL, and the addresses that answered over TCP.

#include <QtTest>

#include "dnsbatchcache.h"
#include "dnscodes.h"
#include "dnsratelimit.h"
#include "dnsresponse.h"
#include "records.h"
#include "stoptoken.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

constexpr qint64 hourMs = 3600 * 1000;

DnsRunCache::DelegationPoint point(const QString &zone, qint64 expiresMs, const QString &server = QStringLiteral("ns1.orvena.ru"),
                                   const QStringList &addresses = {QStringLiteral("127.0.10.1")})
{
    DnsRunCache::DelegationPoint p{zone, {}, expiresMs};
    p.servers.append(DnsRunCache::NameServer{server, addresses, !addresses.isEmpty(), addresses});
    return p;
}

DnsDelegation referral(const QString &zone, const QString &parent)
{
    DnsDelegation d;
    d.zone = zone;
    d.parentZone = parent;
    d.referredBy = QStringLiteral("127.0.2.1");
    return d;
}

// A chain reply with one DNSKEY-like record of this TTL in the answer, or
// none at all (ttl < 0).
std::shared_ptr<const DnsResponse> chainReply(qint64 ttl)
{
    auto reply = std::make_shared<DnsResponse>();
    if (ttl >= 0) {
        auto *record = new record::A;
        record->name = QStringLiteral("test.");
        record->type = DnsCode::typeA;
        record->ttl = quint32(ttl);
        reply->answers.append(record);
    }
    return reply;
}

} // namespace

class tst_DnsBatchCache : public QObject
{
    Q_OBJECT

private slots:
    void sharedWithOtherRuns_data();
    void sharedWithOtherRuns();
    void runsOwnViewStandsFirst();
    void keptPointIsNotRenewed();
    void rateSpacesTurnsPerServer();
    void stopEndsTheWaitForATurn();
    void chainReplyKept_data();
    void chainReplyKept();
    void chainReplyUnderWayIsWaitedFor();
    void stopEndsTheWaitForAChainReply();
    void tcpAnsweredPerTransport();
};

void tst_DnsBatchCache::sharedWithOtherRuns_data()
{
    QTest::addColumn<qint64>("expiresIn");    // ms from now; 0: no TTL known
    QTest::addColumn<bool>("withReferral");
    QTest::addColumn<bool>("shared");
    QTest::newRow("within its TTL") << hourMs << true << true;
    QTest::newRow("TTL run out") << qint64(-1) << true << false;
    QTest::newRow("no TTL known (the root)") << qint64(0) << true << false;
    // Without the referral a walk starting there could not report the
    // delegation its parent gives.
    QTest::newRow("no referral seen") << hourMs << false << false;
}

void tst_DnsBatchCache::sharedWithOtherRuns()
{
    QFETCH(qint64, expiresIn);
    QFETCH(bool, withReferral);
    QFETCH(bool, shared);

    DnsBatchCache batch;
    DnsRunCache::Walks walk;
    walk.zones.insert(QStringLiteral("test"), point(QStringLiteral("test"), expiresIn ? DnsBatchCache::nowMs() + expiresIn : 0,
                                                    QStringLiteral("ns.tld.lab"), {QStringLiteral("127.0.2.1")}));
    QHash<QString, DnsDelegation> referrals;
    if (withReferral)
        referrals.insert(QStringLiteral("test"), referral(QStringLiteral("test"), QString()));
    batch.learn(walk, referrals);

    DnsRunCache::Walks other;
    QHash<QString, DnsDelegation> given;
    batch.fill(other, &given);
    QCOMPARE(other.zones.contains(QStringLiteral("test")), shared);
    QCOMPARE(given.contains(QStringLiteral("test")), shared);
    QCOMPARE(other.addresses.value(QStringLiteral("ns.tld.lab")), shared ? QStringList{QStringLiteral("127.0.2.1")} : QStringList());
}

void tst_DnsBatchCache::runsOwnViewStandsFirst()
{
    DnsBatchCache batch;
    DnsRunCache::Walks walk;
    walk.zones.insert(QStringLiteral("good.test"), point(QStringLiteral("good.test"), DnsBatchCache::nowMs() + hourMs));
    batch.learn(walk, {{QStringLiteral("good.test"), referral(QStringLiteral("good.test"), QStringLiteral("test"))}});

    // The run's own point (looked up since, another server) is not replaced,
    // and no referral comes with it: the run saw its own.
    DnsRunCache::Walks own;
    own.zones.insert(QStringLiteral("good.test"), point(QStringLiteral("good.test"), 0, QStringLiteral("ns2.orvena.ru"),
                                                       {QStringLiteral("127.0.10.2")}));
    QHash<QString, DnsDelegation> given;
    batch.fill(own, &given);
    QCOMPARE(own.zones.value(QStringLiteral("good.test")).servers.first().name, QStringLiteral("ns2.orvena.ru"));
    QVERIFY(given.isEmpty());

    // Through a run cache: what the batch knows reaches a run's walks, and
    // what a run learns reaches the batch.
    auto shared = std::make_shared<DnsBatchCache>();
    DnsRunCache first;
    first.setBatch(shared);
    DnsRunCache::Walks learned;
    learned.zones.insert(QStringLiteral("test"), point(QStringLiteral("test"), DnsBatchCache::nowMs() + hourMs));
    learned.referrals.insert(QStringLiteral("test"), referral(QStringLiteral("test"), QString()));
    first.learn(learned);
    DnsRunCache second;
    second.setBatch(shared);
    QVERIFY(second.walks().zones.contains(QStringLiteral("test")));
    QVERIFY(second.walks().referrals.contains(QStringLiteral("test")));
    // A run without the batch learns alone.
    QVERIFY(!DnsRunCache().walks().zones.contains(QStringLiteral("test")));
}

void tst_DnsBatchCache::keptPointIsNotRenewed()
{
    // A run that took the point from the batch hands back a copy of it:
    // the kept expiry stays, or a point would outlive its TTL.
    DnsBatchCache batch;
    const qint64 first = DnsBatchCache::nowMs() + 200;
    DnsRunCache::Walks walk;
    walk.zones.insert(QStringLiteral("test"), point(QStringLiteral("test"), first, QStringLiteral("ns.tld.lab"), {}));
    const QHash<QString, DnsDelegation> referrals{{QStringLiteral("test"), referral(QStringLiteral("test"), QString())}};
    batch.learn(walk, referrals);
    // The copy comes back later, with the glueless server's address looked up.
    DnsRunCache::Walks copy;
    copy.zones.insert(QStringLiteral("test"), point(QStringLiteral("test"), first + hourMs, QStringLiteral("ns.tld.lab"),
                                                    {QStringLiteral("127.0.2.1")}));
    batch.learn(copy, referrals);
    DnsRunCache::Walks seen;
    batch.fill(seen, nullptr);
    QCOMPARE(seen.zones.value(QStringLiteral("test")).expiresMs, first);
    QCOMPARE(seen.zones.value(QStringLiteral("test")).servers.first().addresses, QStringList{QStringLiteral("127.0.2.1")});
}

void tst_DnsBatchCache::rateSpacesTurnsPerServer()
{
    // 5 a second: five turns at once (a lone run's burst), the sixth a
    // second after the first; another server has turns of its own.
    DnsRateLimit::setQueriesPerSecond(5);
    const StopToken never;
    QList<qint64> waited;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 6; ++i) {
        qint64 wait = -1;
        QVERIFY(DnsRateLimit::takeTurn(QStringLiteral("127.0.99.1"), never, &wait));
        waited << wait;
    }
    const qint64 sixTurnsMs = clock.elapsed();
    qint64 elsewhere = -1;
    QVERIFY(DnsRateLimit::takeTurn(QStringLiteral("127.0.99.2"), never, &elsewhere));
    DnsRateLimit::setQueriesPerSecond(0);
    qint64 unbounded = -1;
    QVERIFY(DnsRateLimit::takeTurn(QStringLiteral("127.0.99.1"), never, &unbounded));

    QCOMPARE(waited.mid(0, 5), (QList<qint64>{0, 0, 0, 0, 0}));
    QVERIFY2(waited.at(5) > 900 && sixTurnsMs >= 950, qPrintable(QStringLiteral("%1 %2").arg(waited.at(5)).arg(sixTurnsMs)));
    QCOMPARE(elsewhere, qint64(0));
    QCOMPARE(unbounded, qint64(0));
}

void tst_DnsBatchCache::stopEndsTheWaitForATurn()
{
    DnsRateLimit::setQueriesPerSecond(1);
    StopSource source;
    qint64 waited = 0;
    QVERIFY(DnsRateLimit::takeTurn(QStringLiteral("127.0.99.3"), source.token(), &waited));
    // The next turn is a second away; the stop comes first.
    QThread *stopper = QThread::create([&source] {
        QThread::msleep(50);
        source.requestStop();
    });
    stopper->start();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!DnsRateLimit::takeTurn(QStringLiteral("127.0.99.3"), source.token(), &waited));
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    stopper->wait();
    delete stopper;
    DnsRateLimit::setQueriesPerSecond(0);
}

void tst_DnsBatchCache::chainReplyKept_data()
{
    QTest::addColumn<qint64>("ttl");          // of the reply's record; -1: no record; -2: no reply
    QTest::addColumn<int>("asked");           // times asked by two runs in turn
    QTest::newRow("within its TTL") << qint64(3600) << 1;
    QTest::newRow("TTL 0") << qint64(0) << 2;
    QTest::newRow("nothing with a TTL") << qint64(-1) << 2;
    // Unanswered: the next run asks again, as it would alone.
    QTest::newRow("unanswered") << qint64(-2) << 2;
}

void tst_DnsBatchCache::chainReplyKept()
{
    QFETCH(qint64, ttl);
    QFETCH(int, asked);
    DnsBatchCache cache;
    int count = 0;
    const auto ask = [&] {
        ++count;
        return ttl == -2 ? std::shared_ptr<const DnsResponse>() : chainReply(ttl);
    };
    const auto first = cache.chainReply(QStringLiteral(". 48 do at 127.0.1.1"), ask, StopToken());
    const auto second = cache.chainReply(QStringLiteral(". 48 do at 127.0.1.1"), ask, StopToken());
    QCOMPARE(count, asked);
    QCOMPARE(bool(first), ttl != -2);
    if (asked == 1)
        QCOMPARE(first.get(), second.get());
    // Another question (or the same at other servers) is its own.
    cache.chainReply(QStringLiteral(". 48 do at 127.0.1.2"), ask, StopToken());
    QCOMPARE(count, asked + 1);
}

void tst_DnsBatchCache::chainReplyUnderWayIsWaitedFor()
{
    DnsBatchCache cache;
    QSemaphore started;
    QSemaphore answer;
    std::atomic<int> count = 0;
    const auto ask = [&] {
        ++count;
        started.release();
        answer.acquire();
        return chainReply(3600);
    };
    const QString key = QStringLiteral("test. 43 do at 127.0.1.1");
    std::shared_ptr<const DnsResponse> first;
    std::unique_ptr<QThread> asker(QThread::create([&] { first = cache.chainReply(key, ask, StopToken()); }));
    asker->start();
    started.acquire();
    std::shared_ptr<const DnsResponse> second;
    std::unique_ptr<QThread> waiter(QThread::create([&] { second = cache.chainReply(key, ask, StopToken()); }));
    waiter->start();
    QVERIFY(!waiter->wait(100));   // waits for the answer under way
    answer.release();
    QVERIFY(asker->wait(5000));
    QVERIFY(waiter->wait(5000));
    QCOMPARE(count.load(), 1);
    QVERIFY(first);
    QCOMPARE(first.get(), second.get());
}

void tst_DnsBatchCache::stopEndsTheWaitForAChainReply()
{
    DnsBatchCache cache;
    QSemaphore started;
    QSemaphore answer;
    const QString key = QStringLiteral("test. 48 do at 127.0.2.1");
    std::unique_ptr<QThread> asker(QThread::create([&] {
        cache.chainReply(
            key,
            [&] {
                started.release();
                answer.acquire();
                return chainReply(3600);
            },
            StopToken());
    }));
    asker->start();
    started.acquire();
    StopSource stop;
    std::shared_ptr<const DnsResponse> waited = chainReply(1);
    std::unique_ptr<QThread> waiter(QThread::create([&] {
        waited = cache.chainReply(key, [] { return chainReply(3600); }, stop.token());
    }));
    waiter->start();
    QVERIFY(!waiter->wait(100));
    stop.requestStop();
    QVERIFY(waiter->wait(5000));
    QVERIFY(!waited);
    answer.release();
    QVERIFY(asker->wait(5000));
}

void tst_DnsBatchCache::tcpAnsweredPerTransport()
{
    DnsBatchCache cache;
    QVERIFY(!cache.tcpAnswered(QStringLiteral("127.0.10.1"), true));
    cache.keepTcpAnswered(QStringLiteral("127.0.10.1"), true);
    QVERIFY(cache.tcpAnswered(QStringLiteral("127.0.10.1"), true));
    // An answer with EDNS says nothing of one without it, nor of another address.
    QVERIFY(!cache.tcpAnswered(QStringLiteral("127.0.10.1"), false));
    QVERIFY(!cache.tcpAnswered(QStringLiteral("127.0.10.2"), true));
}

QTEST_APPLESS_MAIN(tst_DnsBatchCache)
#include "tst_dnsbatchcache.moc"
