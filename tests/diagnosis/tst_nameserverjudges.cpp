// Judging the replies of a zone's name servers as resolvers take them:
// each row is what the addresses said to SOA, NS (over UDP, and the SOA over
// TCP) and whether they spoke EDNS, with the findings and lines expected.

#include "nameserverjudges.h"

#include "dns.h"
#include "dnscodes.h"
#include "dnsreplybuilder.h"
#include "dnsresponse.h"

#include <QtTest>

#include <memory>

namespace {

using Section = DnsReplyBuilder::Section;

const QString zone = QStringLiteral("zone.test");

// How one address replies to the zone's apex questions.
enum class Way { Authoritative, WithoutAa, Recursive, Empty, Refused, Silent };

struct Address
{
    QString name;
    QString address;
    Way way = Way::Authoritative;
    bool noEdns = false;
    bool tcp = true;  // answers the SOA over TCP
};

std::shared_ptr<DnsResponse> reply(Way way, quint16 type)
{
    QByteArray query;
    Dns::buildQuery(query, DnsQuestion{zone, type, DnsCode::classIn}, false);
    DnsReplyBuilder r(query);
    auto apex = [&] {
        if (type == DnsCode::typeSoa)
            r.addSoa(Section::Answer, zone);
        else
            r.addNs(Section::Answer, zone, QStringLiteral("ns1.zone.test"));
    };
    switch (way) {
    case Way::Authoritative: r.setAuthoritative(true); apex(); break;
    case Way::WithoutAa: apex(); break;
    case Way::Recursive: r.setRecursionAvailable(true); apex(); break;
    case Way::Empty: break;
    case Way::Refused: r.setRcode(5); break;
    case Way::Silent: return nullptr;
    }
    return std::shared_ptr<DnsResponse>(Dns::decodeDatagram(r.build()));
}

// "severity code(args)" of each note, an error marked "!", then the lines.
QString summary(const NameServerJudges::Verdict &v)
{
    QStringList parts;
    for (const NameServerJudges::Note &n : v.notes)
        parts << (n.asError ? QStringLiteral("!") : QString()) + n.code + QLatin1Char('(')
                     + n.args.join(QLatin1Char('|')) + QLatin1Char(')');
    return parts.join(QLatin1String("; ")) + QLatin1String(" / ") + v.logLines.join(QLatin1String("; "));
}

} // namespace

Q_DECLARE_METATYPE(QList<Address>)

class TestNameServerJudges : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void ipv4_data();
    void ipv4();
    void typeLameness_data();
    void typeLameness();
};

void TestNameServerJudges::answers_data()
{
    QTest::addColumn<QList<Address>>("addresses");
    QTest::addColumn<QString>("expected");

    const QString a = QStringLiteral("ns1.zone.test"), b = QStringLiteral("ns2.zone.test");
    const QString ipA = QStringLiteral("127.0.99.4"), ipB = QStringLiteral("127.0.99.5");
    const Address good{b, ipB};
    const QString allWell = QStringLiteral("+ All 2 name server addresses answer with serial 1");

    QTest::newRow("both authoritative") << QList<Address>{{a, ipA}, good} << QStringLiteral(" / ") + allWell;
    QTest::newRow("an answer without AA: a warning, the serial counts")
        << QList<Address>{{a, ipA, Way::WithoutAa}, good}
        << QStringLiteral("ns-not-aa(ns1.zone.test|127.0.99.4|zone.test) / - ns1.zone.test(127.0.99.4) answers for zone.test without AA");
    QTest::newRow("a recursive server beside a healthy one: a warning")
        << QList<Address>{{a, ipA, Way::Recursive}, good}
        << QStringLiteral("ns-recursive(ns1.zone.test|127.0.99.4|zone.test) / - ns1.zone.test(127.0.99.4) is a recursive server, not a server of zone.test");
    QTest::newRow("only a recursive server: an error, and the zone is unusable")
        << QList<Address>{{a, ipA, Way::Recursive}}
        << QStringLiteral("!ns-recursive(ns1.zone.test|127.0.99.4|zone.test); zone-unusable(zone.test) / - ns1.zone.test(127.0.99.4) is a recursive server, not a server of zone.test; - No name server of zone.test answers as resolvers ask");
    QTest::newRow("empty replies")
        << QList<Address>{{a, ipA, Way::Empty}, good}
        << QStringLiteral("ns-empty-reply(ns1.zone.test|127.0.99.4) / - ns1.zone.test(127.0.99.4) gives empty replies");
    QTest::newRow("REFUSED keeps its meaning")
        << QList<Address>{{a, ipA, Way::Refused}, good}
        << QStringLiteral("ns-not-authoritative(ns1.zone.test|127.0.99.4|zone.test) / - ns1.zone.test(127.0.99.4) is not authoritative for zone.test");
    QTest::newRow("no EDNS beside a healthy server: a warning")
        << QList<Address>{{a, ipA, Way::Authoritative, true}, good}
        << QStringLiteral("ns-no-edns(ns1.zone.test|127.0.99.4) / - ns1.zone.test(127.0.99.4) does not speak EDNS");
    QTest::newRow("no server speaks EDNS: errors, and the zone is unusable")
        << QList<Address>{{a, ipA, Way::Authoritative, true}, {b, ipB, Way::Authoritative, true}}
        << QStringLiteral("!ns-no-edns(ns1.zone.test|127.0.99.4); !ns-no-edns(ns2.zone.test|127.0.99.5); zone-unusable(zone.test) / "
                          "- ns1.zone.test(127.0.99.4) does not speak EDNS; - ns2.zone.test(127.0.99.5) does not speak EDNS; "
                          "- No name server of zone.test answers as resolvers ask");
    QTest::newRow("one recursive, one without EDNS: both errors")
        << QList<Address>{{a, ipA, Way::Recursive}, {b, ipB, Way::Authoritative, true}}
        << QStringLiteral("!ns-recursive(ns1.zone.test|127.0.99.4|zone.test); !ns-no-edns(ns2.zone.test|127.0.99.5); zone-unusable(zone.test) / "
                          "- ns1.zone.test(127.0.99.4) is a recursive server, not a server of zone.test; "
                          "- ns2.zone.test(127.0.99.5) does not speak EDNS; - No name server of zone.test answers as resolvers ask");
    QTest::newRow("no answer over TCP")
        << QList<Address>{{a, ipA, Way::Authoritative, false, false}, good}
        << QStringLiteral("ns-no-tcp(ns1.zone.test|127.0.99.4) / - ns1.zone.test(127.0.99.4) does not answer over TCP");
    // A silent server is one finding, not also a TCP one.
    QTest::newRow("silent, also over TCP")
        << QList<Address>{{a, ipA, Way::Silent, false, false}, good}
        << QStringLiteral("ns-no-answer(ns1.zone.test|127.0.99.4) / - ns1.zone.test(127.0.99.4) does not answer");
}

void TestNameServerJudges::answers()
{
    QFETCH(QList<Address>, addresses);
    QFETCH(QString, expected);
    QVector<std::shared_ptr<DnsResponse>> keep;
    QVector<NameServerJudges::AddressReplies> replies;
    for (const Address &a : addresses) {
        NameServerJudges::AddressReplies r{a.name, a.address, nullptr, nullptr, nullptr};
        keep << reply(a.way, DnsCode::typeSoa) << reply(a.way, DnsCode::typeNs);
        r.soa = keep.at(keep.size() - 2).get();
        r.ns = keep.last().get();
        r.noEdns = a.noEdns;
        r.tcpAsked = true;
        if (a.tcp) {
            keep << reply(Way::Authoritative, DnsCode::typeSoa);
            r.tcpSoa = keep.last().get();
        }
        replies << r;
    }
    QCOMPARE(summary(NameServerJudges::answers(zone, replies)), expected);
}

void TestNameServerJudges::ipv4_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IPv4 and IPv6") << QStringList{"127.0.11.1", "fd77::11:1"} << QStringLiteral(" / ");
    QTest::newRow("IPv6 only")
        << QStringList{"fd77::11:1", "fd77::11:2"}
        << QStringLiteral("ns-no-ipv4(zone.test) / - Name servers of zone.test have no IPv4 address");
    QTest::newRow("no address at all: nothing to say") << QStringList{} << QStringLiteral(" / ");
}

void TestNameServerJudges::ipv4()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    QCOMPARE(summary(NameServerJudges::ipv4(zone, addresses)), expected);
}

using ServerNote = DnsRunCache::ServerNote;
Q_DECLARE_METATYPE(QVector<ServerNote>)

void TestNameServerJudges::typeLameness_data()
{
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QVector<ServerNote>>("notes");
    QTest::addColumn<QString>("expected");
    using K = ServerNote::Kind;
    const QString ns1 = QStringLiteral("127.0.11.1");
    const ServerNote aaaaLame{K::Lame, ns1, zone, DnsCode::typeAaaa};
    const QString aaaaRow = QStringLiteral(
        "ns-lame-for-type(ns1.zone.test|127.0.11.1|zone.test|AAAA) / - ns1.zone.test(127.0.11.1) is lame for zone.test IN AAAA");
    QTest::newRow("lame for AAAA only") << quint16(DnsCode::typeAaaa) << QVector<ServerNote>{aaaaLame} << aaaaRow;
    QTest::newRow("noted by two walks: once")
        << quint16(DnsCode::typeAaaa) << QVector<ServerNote>{aaaaLame, aaaaLame} << aaaaRow;
    QTest::newRow("the A walk: AAAA's lameness is not its own")
        << quint16(DnsCode::typeA) << QVector<ServerNote>{aaaaLame} << QStringLiteral(" / ");
    QTest::newRow("lame for the zone's NS too: the name-server check's")
        << quint16(DnsCode::typeAaaa) << QVector<ServerNote>{ServerNote{K::Lame, ns1, zone, DnsCode::typeNs}, aaaaLame}
        << QStringLiteral(" / ");
    QTest::newRow("lame for the parent zone: not this zone's server")
        << quint16(DnsCode::typeAaaa) << QVector<ServerNote>{ServerNote{K::Lame, ns1, QStringLiteral("test"), DnsCode::typeAaaa}}
        << QStringLiteral(" / ");
    QTest::newRow("another kind of note: not lameness")
        << quint16(DnsCode::typeA) << QVector<ServerNote>{ServerNote{K::NotAuthoritative, ns1, zone, DnsCode::typeA}}
        << QStringLiteral(" / ");
    QTest::newRow("an address the delegation does not name")
        << quint16(DnsCode::typeA) << QVector<ServerNote>{ServerNote{K::Lame, QStringLiteral("127.0.11.9"), zone, DnsCode::typeA}}
        << QStringLiteral("ns-lame-for-type(127.0.11.9|127.0.11.9|zone.test|A) / - 127.0.11.9(127.0.11.9) is lame for zone.test IN A");
}

void TestNameServerJudges::typeLameness()
{
    QFETCH(quint16, type);
    QFETCH(QVector<ServerNote>, notes);
    QFETCH(QString, expected);
    DnsDelegation delegation;
    delegation.zone = zone;
    delegation.servers << DnsDelegation::Server{QStringLiteral("ns1.zone.test"), {}, {QStringLiteral("127.0.11.1")}}
                       << DnsDelegation::Server{QStringLiteral("ns2.zone.test"), {}, {QStringLiteral("127.0.11.2")}};
    QCOMPARE(summary(NameServerJudges::typeLameness(zone, type, notes, delegation)), expected);
}

QTEST_APPLESS_MAIN(TestNameServerJudges)
#include "tst_nameserverjudges.moc"
