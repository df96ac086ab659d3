// The resolver against the lab's real servers: NSD as root, TLD, hosting and
// foreign name servers, Unbound as the customer's ISP resolver.

#include "dns.h"
#include "dnscodes.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsruncache.h"
#include "labworld.h"
#include "records.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &call : spy)
        out << call.at(0).toString();
    return out;
}

QStringList values(const DnsResponse &response)
{
    QStringList out;
    for (const DnsRecord *record : response.answers)
        out << record->valueText();
    out.sort();
    return out;
}

} // namespace

class TestDnsResolverLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void walk_data();
    void walk();
    void walkLogLines();
    void delegationOfTheAnswer_data();
    void delegationOfTheAnswer();
    void runCacheWalksStartDeep();
    void directAtIsp();
    void directWithEmptyServer();
    void negativeAnswerCachedAtIsp();

private:
    LabWorld world;
};

void TestDnsResolverLab::initTestCase()
{
    QVERIFY2(world.start(), qPrintable(world.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
}

void TestDnsResolverLab::cleanupTestCase()
{
    world.stop();
}

void TestDnsResolverLab::walk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("delegated");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QString>("questionName");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("belongsLines");

    const QStringList hostingNs{QStringLiteral("ns1.orvena.ru"), QStringLiteral("ns2.orvena.ru")};
    QTest::newRow("NS of a delegated domain")
        << "good.test" << 2 << true << 0 << "good.test" << hostingNs << "127.0.10.1" << 0;
    QTest::newRow("host name inside a zone")
        << "www.good.test" << 2 << true << 0 << "good.test" << hostingNs << "127.0.10.1" << 1;
    QTest::newRow("A of a host name")
        << "www.good.test" << 1 << true << 0 << "www.good.test" << QStringList{"127.0.80.1"} << "127.0.10.1" << 0;
    QTest::newRow("free domain")
        << "free.test" << 2 << false << 3 << "free.test" << QStringList{} << "127.0.2.1" << 0;
    QTest::newRow("unknown top-level domain")
        << "site.nowhere" << 2 << false << 3 << "site.nowhere" << QStringList{} << "127.0.1.1" << 0;
    // Both name servers refuse; the answer tells the last one asked.
    QTest::newRow("lame delegation")
        << "lame.test" << 2 << true << 5 << "lame.test" << QStringList{} << "127.0.10.2" << 0;
    // dns1.orvena.ru is in no hosts file and no glue: the walk found it.
    QTest::newRow("referral without glue")
        << "glueless.test" << 2 << true << 0 << "glueless.test" << QStringList{"dns1.orvena.ru"} << "127.0.10.1" << 0;
    QTest::newRow("domain at the foreign provider")
        << "elsewhere.test" << 2 << true << 0 << "elsewhere.test" << QStringList{"ns.foreign.test"} << "127.0.20.1" << 0;
}

void TestDnsResolverLab::walk()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, delegated);
    QFETCH(int, rcode);
    QFETCH(QString, questionName);
    QFETCH(QStringList, answers);
    QFETCH(QString, server);
    QFETCH(int, belongsLines);

    Dns dns;
    QSignalSpy log(&dns, &Dns::log);
    QSignalSpy error(&dns, &Dns::error);
    dns.recursive = true;
    std::unique_ptr<DnsResponse> response(dns.resolve(DnsQuestion{name, quint32(type), 1}, true));

    QVERIFY2(response, qPrintable(texts(log).join(QLatin1Char('\n'))));
    QCOMPARE(dns.delegated, delegated);
    QCOMPARE(int(response->rcode), rcode);
    QCOMPARE(response->questions.size(), 1);
    QCOMPARE(response->questions.first()->name, questionName);
    QCOMPARE(values(*response), answers);
    QCOMPARE(response->serverAddress, server);
    QCOMPARE(texts(log).filter(QStringLiteral(" belongs to ")).size(), belongsLines);
    QCOMPARE(error.count(), 0);
}

void TestDnsResolverLab::walkLogLines()
{
    Dns dns;
    QSignalSpy log(&dns, &Dns::log);
    dns.recursive = true;
    std::unique_ptr<DnsResponse> response(dns.resolve(DnsQuestion{QStringLiteral("www.good.test"), DnsCode::typeNs, 1}, true));

    QVERIFY(response);
    QCOMPARE(texts(log), (QStringList{
        QStringLiteral("Resolving www.good.test IN NS at a.root.lab(127.0.1.1)"),
        QStringLiteral("Resolving www.good.test IN NS at ns.tld.lab(127.0.2.1)"),
        // The referral has no glue: the walk finds ns1.orvena.ru itself.
        QStringLiteral("Resolving ns1.orvena.ru IN A at a.root.lab(127.0.1.1)"),
        // The referral into orvena.ru carries ns1's glue: the walk goes on
        // to that server without asking it for its own address.
        QStringLiteral("Resolving ns1.orvena.ru IN A at ns.tld.lab(127.0.2.1)"),
        QStringLiteral("Resolving www.good.test IN NS at ns1.orvena.ru(127.0.10.1)"),
        QStringLiteral("www.good.test belongs to good.test, adjusting query"),
        QStringLiteral("Resolving good.test IN NS at ns1.orvena.ru(127.0.10.1)"),
    }));
    QVERIFY(response->authoritative);
    QCOMPARE(response->serverName, QStringLiteral("ns1.orvena.ru"));
}

void TestDnsResolverLab::delegationOfTheAnswer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("referredBy");   // "name address"
    QTest::addColumn<QStringList>("servers");  // "name glue=a,b addresses=c,d"
    // No glue: the walk looked ns1 up, and learned ns2 from the same
    // referral for orvena.ru.
    QTest::newRow("good.test, no glue: addresses the walk learned")
        << "good.test" << "good.test" << "test" << "ns.tld.lab 127.0.2.1"
        << QStringList{"ns1.orvena.ru glue= addresses=127.0.10.1", "ns2.orvena.ru glue= addresses=127.0.10.2"};
    QTest::newRow("a host inside the zone: the zone's referral")
        << "www.good.test" << "good.test" << "test" << "ns.tld.lab 127.0.2.1"
        << QStringList{"ns1.orvena.ru glue= addresses=127.0.10.1", "ns2.orvena.ru glue= addresses=127.0.10.2"};
    // Not asked for lack of an address: ns.missing.test names no zone. The
    // signed test. zone holds each set in canonical order (RFC 4034 6.3), so
    // the referral names ns.missing.test first.
    QTest::newRow("badns.test, a name without any address")
        << "badns.test" << "badns.test" << "test" << "ns.tld.lab 127.0.2.1"
        << QStringList{"ns.missing.test glue= addresses=", "ns1.orvena.ru glue= addresses=127.0.10.1"};
    QTest::newRow("wrong-glue.test, glue as the parent gave it")
        << "wrong-glue.test" << "wrong-glue.test" << "test" << "ns.tld.lab 127.0.2.1"
        << QStringList{"ns1.wrong-glue.test glue=127.0.11.1 addresses=127.0.11.1",
                       "ns2.wrong-glue.test glue=127.0.11.1 addresses=127.0.11.1"};
    QTest::newRow("orvena.ru, referred by the ru. server")
        << "orvena.ru" << "orvena.ru" << "ru" << "ns.tld.lab 127.0.2.1"
        << QStringList{"ns1.orvena.ru glue=127.0.10.1 addresses=127.0.10.1",
                       "ns2.orvena.ru glue=127.0.10.2 addresses=127.0.10.2"};
}

void TestDnsResolverLab::delegationOfTheAnswer()
{
    // The referral into the zone that answered, as data: what the parent
    // said, whatever the walk learned since.
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QString, parent);
    QFETCH(QString, referredBy);
    QFETCH(QStringList, servers);
    Dns dns;
    dns.recursive = true;
    std::unique_ptr<DnsResponse> response(dns.resolve(DnsQuestion{name, DnsCode::typeNs, DnsCode::classIn}, false));
    QVERIFY(response);
    const DnsDelegation &d = dns.delegation;
    QCOMPARE(d.zone, zone);
    QCOMPARE(d.parentZone, parent);
    QCOMPARE(d.referredByName + QLatin1Char(' ') + d.referredBy, referredBy);
    QVERIFY(d.parentAddresses.contains(d.referredBy));
    QStringList got;
    for (const DnsDelegation::Server &server : d.servers)
        got << QStringLiteral("%1 glue=%2 addresses=%3").arg(server.name, server.glue.join(QLatin1Char(',')),
                                                              server.addresses.join(QLatin1Char(',')));
    QCOMPARE(got, servers);
}

void TestDnsResolverLab::runCacheWalksStartDeep()
{
    // Two clients of one run: the second walk starts at the delegation the
    // first one met, and knows the name server address it looked up.
    auto cache = std::make_shared<DnsRunCache>();
    Dns first;
    first.setRunCache(cache);
    first.recursive = true;
    std::unique_ptr<DnsResponse> ns(first.resolve(DnsQuestion{QStringLiteral("good.test"), DnsCode::typeNs, 1}, true));
    QVERIFY(ns);
    QVERIFY(first.delegated);

    Dns second;
    second.setRunCache(cache);
    second.recursive = true;
    QSignalSpy log(&second, &Dns::log);
    std::unique_ptr<DnsResponse> a(second.resolve(DnsQuestion{QStringLiteral("good.test"), DnsCode::typeA, 1}, true));
    QVERIFY(a);
    QCOMPARE(values(*a), QStringList{QStringLiteral("127.0.80.1")});
    QVERIFY(second.delegated);
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving good.test IN A at ns1.orvena.ru(127.0.10.1)")});

    // A name below the zone starts there too; the name server's own zone
    // was learned on the way to its address.
    log.clear();
    a.reset(second.resolve(DnsQuestion{QStringLiteral("www.good.test"), DnsCode::typeA, 1}, true));
    QVERIFY(a);
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving www.good.test IN A at ns1.orvena.ru(127.0.10.1)")});
    log.clear();
    a.reset(second.resolve(DnsQuestion{QStringLiteral("ns1.orvena.ru"), DnsCode::typeA, 1}, true));
    QVERIFY(a);
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving ns1.orvena.ru IN A at ns1.orvena.ru(127.0.10.1)")});

    // DS lives on the parent's side: asked at the top-level server.
    log.clear();
    a.reset(second.resolve(DnsQuestion{QStringLiteral("good.test"), 43, 1}, true));
    QVERIFY(a);
    QCOMPARE(texts(log).size(), 1);
    QVERIFY2(texts(log).first().endsWith(QStringLiteral(" at ns.tld.lab(127.0.2.1)")), qPrintable(texts(log).first()));

    // A client without the run's cache walks from the root every time.
    Dns alone;
    alone.recursive = true;
    QSignalSpy aloneLog(&alone, &Dns::log);
    for (int i = 0; i < 2; ++i) {
        aloneLog.clear();
        a.reset(alone.resolve(DnsQuestion{QStringLiteral("good.test"), DnsCode::typeA, 1}, true));
        QVERIFY(a);
        QCOMPARE(texts(aloneLog).value(0), QStringLiteral("Resolving good.test IN A at a.root.lab(127.0.1.1)"));
    }
}

void TestDnsResolverLab::directAtIsp()
{
    Dns dns;
    QSignalSpy log(&dns, &Dns::log);
    dns.setServer(LabWorld::ispResolver());
    std::unique_ptr<DnsResponse> response(dns.resolve(DnsQuestion{QStringLiteral("good.test"), DnsCode::typeA, 1}, true));

    QVERIFY(response);
    QCOMPARE(values(*response), QStringList{QStringLiteral("127.0.80.1")});
    QVERIFY(!response->authoritative);
    QCOMPARE(response->serverAddress, LabWorld::ispResolver());
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving good.test IN A at 127.0.53.1(127.0.53.1)")});
    QVERIFY(!dns.delegated);
}

void TestDnsResolverLab::directWithEmptyServer()
{
    // The lab's resolv.conf names the ISP resolver; the host name is looked
    // up before the server is known, so the line shows empty texts.
    Dns dns;
    QSignalSpy log(&dns, &Dns::log);
    std::unique_ptr<DnsResponse> response(dns.resolve(DnsQuestion{QStringLiteral("www.good.test"), DnsCode::typeA, 1}, true));

    QVERIFY(response);
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving www.good.test IN A at ()")});
    QCOMPARE(response->serverAddress, LabWorld::ispResolver());
    QCOMPARE(values(*response), QStringList{QStringLiteral("127.0.80.1")});

    // The server found stays set for the next query.
    log.clear();
    response.reset(dns.resolve(DnsQuestion{QStringLiteral("good.test"), DnsCode::typeA, 1}, true));
    QVERIFY(response);
    QCOMPARE(texts(log), QStringList{QStringLiteral("Resolving good.test IN A at 127.0.53.1(127.0.53.1)")});
}

void TestDnsResolverLab::negativeAnswerCachedAtIsp()
{
    // The ISP learns that late.test does not exist...
    Dns isp;
    isp.setServer(LabWorld::ispResolver());
    std::unique_ptr<DnsResponse> before(isp.resolve(DnsQuestion{QStringLiteral("late.test"), DnsCode::typeNs, 1}, true));
    QVERIFY(before);
    QCOMPARE(int(before->rcode), 3);

    // ...then the domain is registered and delegated.
    QString tld = world.zoneText(QStringLiteral("test"));
    tld += QStringLiteral("late.test.  IN NS  ns1.orvena.ru.\nlate.test.  IN NS  ns2.orvena.ru.\n");
    QVERIFY2(world.setZone(QStringLiteral("test"), tld), qPrintable(world.errorText()));
    QVERIFY2(world.addZone(LabWorld::Group::Hosting, QStringLiteral("late.test"),
                           world.zoneText(QStringLiteral("good.test"))),
             qPrintable(world.errorText()));

    // The walk sees the new delegation, the ISP still its cached NXDOMAIN.
    Dns walk;
    walk.recursive = true;
    std::unique_ptr<DnsResponse> fresh(walk.resolve(DnsQuestion{QStringLiteral("late.test"), DnsCode::typeNs, 1}, true));
    QVERIFY(fresh);
    QVERIFY(walk.delegated);
    QCOMPARE(fresh->answers.size(), 2);

    std::unique_ptr<DnsResponse> cached(isp.resolve(DnsQuestion{QStringLiteral("late.test"), DnsCode::typeNs, 1}, true));
    QVERIFY(cached);
    QCOMPARE(int(cached->rcode), 3);
    QVERIFY(fresh->answerKeys() != cached->answerKeys());
}

QTEST_GUILESS_MAIN(TestDnsResolverLab)
#include "tst_dnsresolver_lab.moc"
