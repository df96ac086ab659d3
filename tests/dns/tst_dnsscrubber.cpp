// What a zone's server may speak for: replies as the walk receives them,
// decoded, scrubbed for the zone asked and classified. Names are compared
// by their labels, so a label that holds a dot ("evil\.test", one label)
// never passes for the labels it spells.

#include <QtTest>

#include "dns.h"
#include "dnscodes.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsreplybuilder.h"
#include "dnsscrubber.h"

#include <memory>

namespace {

using Section = DnsReplyBuilder::Section;
using Kind = DnsScrubber::Kind;

// The reply a server gives to the query for name and type, AA set.
DnsReplyBuilder replyTo(const QString &name, quint16 type)
{
    QByteArray query;
    Dns::buildQuery(query, DnsQuestion{name, type, DnsCode::classIn}, false);
    DnsReplyBuilder reply(query);
    reply.setAuthoritative(true);
    return reply;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Answer: return QStringLiteral("answer");
    case Kind::NoData: return QStringLiteral("nodata");
    case Kind::NameError: return QStringLiteral("nxdomain");
    case Kind::Referral: return QStringLiteral("referral");
    case Kind::Lame: return QStringLiteral("lame");
    case Kind::RecursionLame: return QStringLiteral("recursion-lame");
    case Kind::ErrorCode: return QStringLiteral("error");
    }
    return QString();
}

// "section owner TYPE" of every record left.
QStringList keptRecords(const DnsResponse &reply)
{
    QStringList lines;
    const QPair<const char *, const QVector<DnsRecord *> *> sections[] = {
        {"answer", &reply.answers}, {"authority", &reply.authority}, {"additional", &reply.additional}};
    for (const auto &section : sections) {
        for (const DnsRecord *r : *section.second)
            lines << QStringLiteral("%1 %2 %3").arg(QLatin1String(section.first), r->name, r->typeName());
    }
    return lines;
}

// RRSIG data (RFC 4034 3.1) over type covered, signed by signer; the
// signature's bytes are never checked here.
QByteArray rrsigData(quint16 covered, const QString &signer)
{
    QByteArray d;
    d.append(char(covered >> 8)).append(char(covered & 0xff));
    d.append(char(13)).append(char(3));               // algorithm, labels
    d.append(QByteArray::fromHex("00000e10"));        // original TTL
    d.append(QByteArray::fromHex("7fffffff70000000"));  // expiration, inception
    d.append(QByteArray::fromHex("3039"));            // key tag
    d.append(DnsReplyBuilder::wireName(signer));
    d.append(QByteArray(64, '\x5a'));
    return d;
}

// NSEC data (RFC 4034 4.1): the next owner, and A RRSIG NSEC at this one.
QByteArray nsecData(const QString &next)
{
    return DnsReplyBuilder::wireName(next) + QByteArray::fromHex("000640000000000003");
}

QByteArray dsData()
{
    return QByteArray::fromHex("30390d02") + QByteArray(32, '\x11');
}

} // namespace

class tst_DnsScrubber : public QObject
{
    Q_OBJECT

private slots:
    void scrub_data();
    void scrub();
    void dnssecRecords_data();
    void dnssecRecords();
};

void tst_DnsScrubber::scrub_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QString>("kind");

    const quint16 a = DnsCode::typeA;
    const quint16 ns = DnsCode::typeNs;

    QTest::newRow("in-zone answer and glue kept")
        << "good.test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .addA(Section::Answer, "www.good.test", "127.0.80.1")
               .addNs(Section::Authority, "good.test", "ns1.good.test")
               .addA(Section::Additional, "ns1.good.test", "127.0.10.1")
               .build()
        << QStringList{"answer www.good.test A", "authority good.test NS", "additional ns1.good.test A"} << 0
        << "answer";
    QTest::newRow("out-of-zone answer and glue dropped")
        << "good.test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .addA(Section::Answer, "www.good.test", "127.0.80.1")
               .addA(Section::Answer, "www.other.test", "127.0.80.2")
               .addA(Section::Additional, "ns1.other.test", "127.0.10.9")
               .build()
        << QStringList{"answer www.good.test A"} << 2 << "answer";
    QTest::newRow("answer in zone for another name dropped")
        << "good.test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .addA(Section::Answer, "WWW.Good.Test", "127.0.80.1")
               .addA(Section::Answer, "mail.good.test", "127.0.80.2")
               .build()
        << QStringList{"answer WWW.Good.Test A"} << 1 << "answer";
    QTest::newRow("CNAME chain kept while in zone")
        << "good.test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .addCname(Section::Answer, "www.good.test", "web.good.test")
               .addCname(Section::Answer, "web.good.test", "site.other.test")
               .addA(Section::Answer, "site.other.test", "127.0.80.3")
               .build()
        << QStringList{"answer www.good.test CNAME", "answer web.good.test CNAME"} << 1 << "answer";
    QTest::newRow("record of another class dropped")
        << "good.test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .addA(Section::Answer, "www.good.test", "127.0.80.1", 3)
               .addA(Section::Answer, "www.good.test", "127.0.80.2")
               .build()
        << QStringList{"answer www.good.test A"} << 1 << "answer";
    QTest::newRow("referral to a child kept")
        << "test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .setAuthoritative(false)
               .addNs(Section::Authority, "good.test", "ns1.good.test")
               .addA(Section::Additional, "ns1.good.test", "127.0.10.1")
               .build()
        << QStringList{"authority good.test NS", "additional ns1.good.test A"} << 0 << "referral";
    QTest::newRow("NS for a sibling zone dropped")
        << "test" << "www.good.test" << a
        << replyTo("www.good.test", a)
               .setAuthoritative(false)
               .addNs(Section::Authority, "other.test", "ns1.other.test")
               .build()
        << QStringList{} << 1 << "lame";

    // The evil cases: the same letters as names inside the zone, but a dot
    // inside a label. The server of evil.test may speak for the two labels
    // "evil", "test" and below; the one label "evil.test" (a name at the
    // top, beside "test") and "www.evil" under "test" are not its own.
    QTest::newRow("one label evil\\.test outside zone evil.test")
        << "evil.test" << "www.evil.test" << a
        << replyTo("www.evil.test", a)
               .addA(Section::Answer, "www.evil.test", "127.0.80.1")
               .addNs(Section::Authority, "evil.test", "ns.evil.test")
               .addA(Section::Additional, "evil.test", "127.0.80.4")
               .addA(Section::Additional, "evil\\.test", "127.0.80.5")
               .build()
        << QStringList{"answer www.evil.test A", "authority evil.test NS", "additional evil.test A"} << 1
        << "answer";
    QTest::newRow("answer owner www\\.evil.test is not www.evil.test")
        << "evil.test" << "www.evil.test" << a
        << replyTo("www.evil.test", a)
               .addA(Section::Answer, "www\\.evil.test", "127.0.80.6")
               .addA(Section::Additional, "www\\.evil.test", "127.0.80.6")
               .build()
        << QStringList{} << 2 << "nodata";
    QTest::newRow("referral to one label evil\\.test from zone test")
        << "test" << "www.evil.test" << a
        << replyTo("www.evil.test", a)
               .setAuthoritative(false)
               .addNs(Section::Authority, "evil\\.test", "ns.evil.test")
               .addA(Section::Additional, "ns.evil.test", "127.0.10.7")
               .build()
        << QStringList{"additional ns.evil.test A"} << 1 << "lame";
    QTest::newRow("referral to evil.test from zone test")
        << "test" << "www.evil.test" << a
        << replyTo("www.evil.test", a)
               .setAuthoritative(false)
               .addNs(Section::Authority, "evil.test", "ns.evil.test")
               .addA(Section::Additional, "ns.evil.test", "127.0.10.7")
               .build()
        << QStringList{"authority evil.test NS", "additional ns.evil.test A"} << 0 << "referral";
    QTest::newRow("NS question answered for the one label")
        << "evil.test" << "evil.test" << ns
        << replyTo("evil.test", ns)
               .addNs(Section::Answer, "evil\\.test", "ns.evil.test")
               .addNs(Section::Answer, "evil.test", "ns.evil.test")
               .build()
        << QStringList{"answer evil.test NS"} << 1 << "answer";
}

void tst_DnsScrubber::scrub()
{
    QFETCH(QString, zone);
    QFETCH(QString, name);
    QFETCH(quint16, type);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, kept);
    QFETCH(int, dropped);
    QFETCH(QString, kind);
    QString failure;
    std::unique_ptr<DnsResponse> response(Dns::decodeDatagram(reply, &failure));
    QVERIFY2(response, qPrintable(failure));
    const DnsQuestion question{name, type, DnsCode::classIn};
    QCOMPARE(DnsScrubber::scrub(*response, question, zone), dropped);
    QCOMPARE(keptRecords(*response), kept);
    QCOMPARE(kindName(DnsScrubber::classify(*response, zone)), kind);
}

void tst_DnsScrubber::dnssecRecords_data()
{
    QTest::addColumn<bool>("dnssecOk");  // the question was asked with DO
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("dropped");

    const quint16 a = DnsCode::typeA;
    const quint16 rrsig = DnsCode::typeRrsig;
    const QByteArray signedAnswer = replyTo("www.signed.test", a)
                                        .addA(Section::Answer, "www.signed.test", "127.0.80.1")
                                        .addRecord(Section::Answer, "www.signed.test", rrsig, rrsigData(a, "signed.test"))
                                        .addRecord(Section::Answer, "www.signed.test", rrsig,
                                                   rrsigData(DnsCode::typeTxt, "signed.test"))
                                        .build();
    // What a validator needs stays; a signature over a set not in the
    // answer goes, as the set would.
    QTest::newRow("with DO: the answer's signature kept")
        << true << "signed.test" << "www.signed.test" << a << signedAnswer
        << QStringList{"answer www.signed.test A", "answer www.signed.test RRSIG"} << 1;
    QTest::newRow("without DO: no signature kept")
        << false << "signed.test" << "www.signed.test" << a << signedAnswer << QStringList{"answer www.signed.test A"} << 2;
    QTest::newRow("with DO: the proof of no data and its signatures kept, another zone's NSEC dropped")
        << true << "signed.test" << "www.signed.test" << quint16(DnsCode::typeAaaa)
        << replyTo("www.signed.test", DnsCode::typeAaaa)
               .addSoa(Section::Authority, "signed.test")
               .addRecord(Section::Authority, "signed.test", rrsig, rrsigData(DnsCode::typeSoa, "signed.test"))
               .addRecord(Section::Authority, "www.signed.test", DnsCode::typeNsec, nsecData("signed.test"))
               .addRecord(Section::Authority, "www.signed.test", rrsig, rrsigData(DnsCode::typeNsec, "signed.test"))
               .addRecord(Section::Authority, "other.test", DnsCode::typeNsec, nsecData("www.other.test"))
               .build()
        << QStringList{"authority signed.test SOA", "authority signed.test RRSIG", "authority www.signed.test NSEC",
                       "authority www.signed.test RRSIG"}
        << 1;
    QTest::newRow("with DO: a referral's DS and its signature kept, a sibling's DS dropped")
        << true << "test" << "www.signed.test" << a
        << replyTo("www.signed.test", a)
               .addNs(Section::Authority, "signed.test", "nsa.orvena.ru")
               .addRecord(Section::Authority, "signed.test", DnsCode::typeDs, dsData())
               .addRecord(Section::Authority, "signed.test", rrsig, rrsigData(DnsCode::typeDs, "test"))
               .addRecord(Section::Authority, "other.test", DnsCode::typeDs, dsData())
               .build()
        << QStringList{"authority signed.test NS", "authority signed.test DS", "authority signed.test RRSIG"} << 1;
}

void tst_DnsScrubber::dnssecRecords()
{
    QFETCH(bool, dnssecOk);
    QFETCH(QString, zone);
    QFETCH(QString, name);
    QFETCH(quint16, type);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, kept);
    QFETCH(int, dropped);
    QString failure;
    std::unique_ptr<DnsResponse> response(Dns::decodeDatagram(reply, &failure));
    QVERIFY2(response, qPrintable(failure));
    DnsQuestion question{name, type, DnsCode::classIn};
    question.dnssecOk = dnssecOk;
    QCOMPARE(DnsScrubber::scrub(*response, question, zone), dropped);
    QCOMPARE(keptRecords(*response), kept);
}

QTEST_APPLESS_MAIN(tst_DnsScrubber)
#include "tst_dnsscrubber.moc"
