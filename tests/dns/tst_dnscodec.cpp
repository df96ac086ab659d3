// The message codec: queries byte for byte, replies decoded to what they
// hold, and malformed datagrams refused whole with a reason.

#include <QtTest>

#include "dns.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsreader.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "typicalreplies.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

using Response = std::unique_ptr<DnsResponse>;

// Header with id 0x1234 (4660) as hex text.
QByteArray header(quint16 flags, int qd, int an, int ns = 0, int ar = 0)
{
    // The header starts as 12 zero bytes and the six 16-bit fields go to even offsets in network
    // byte order. The counts are taken as given and not compared with what a row appends, so a row
    // can announce 0xffff answers and supply one.
    QByteArray h(12, '\0');
    qToBigEndian<quint16>(0x1234, h.data());
    qToBigEndian<quint16>(flags, h.data() + 2);
    qToBigEndian<quint16>(quint16(qd), h.data() + 4);
    qToBigEndian<quint16>(quint16(an), h.data() + 6);
    qToBigEndian<quint16>(quint16(ns), h.data() + 8);
    qToBigEndian<quint16>(quint16(ar), h.data() + 10);
    return h;
}

// Rows space the text by field. In "c00c 0001 0001 00000e10 0004 c0a80001" these are owner, type,
// class, TTL (0xe10 = 3600), data length and data.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);  // blanks between bytes are skipped
}

// The question "a.b A IN", bytes 12 to 20 of every message that starts with it.
const char questionAB[] = "01 61 01 62 00 0001 0001";

// n labels of `length` letters each, in wire form, without the terminator.
QByteArray labels(int n, int length)
{
    // The letter moves on with the label, so neighbours differ: labels(2, 3) gives 03 "aaa" 03
    // "bbb". The terminator is left out so that a caller can append another label, a pointer or
    // the closing zero.
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += char(length) + QByteArray(length, char('a' + i));
    return out;
}

// The text that labels() with the same arguments must decode to: dottedLabels(2, 3) is "aaa.bbb".
// Both count letters up from 'a', so a change to one has to be made in the other.
QString dottedLabels(int n, int length)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString(length, QChar('a' + i));
    return parts.join('.');
}

// Record 1's data is a chain of `cells` pointer cells, each pointing at the
// one before (the first at the root question); record 2's owner is the
// label "x" and a pointer to the chain's top, so it is read through
// cells + 1 pointers; record 3's owner is only a pointer to record 2's.
QByteArray pointerChainToOwner(int cells)
{
    const int first = 28;
    QByteArray chain;
    for (int i = 0; i < cells; ++i) {
        const int target = i == 0 ? 12 : first + 2 * (i - 1);
        chain += char(0xc0 | (target >> 8)) + QByteArray(1, char(target & 0xff));
    }
    QByteArray d = header(0x8180, 1, 3) + QByteArray::fromHex("00 0001 0001 00 0101 0001 00000000")
        + QByteArray(1, char(0)) + QByteArray(1, char(2 * cells)) + chain;
    const int top = first + 2 * (cells - 1);
    const int owner = int(d.size());
    d += QByteArray::fromHex("01 78") + char(0xc0 | (top >> 8)) + QByteArray(1, char(top & 0xff))
        + QByteArray::fromHex("0001 0001 00000000 0004 7f000001");
    d += char(0xc0 | (owner >> 8)) + QByteArray(1, char(owner & 0xff))
        + QByteArray::fromHex("0001 0001 00000000 0004 7f000002");
    return d;
}

QString describeRecord(const char *section, const DnsRecord *r)
{
    // Each arg call fills the lowest markers still open: the first takes %1 and %2, the TTL takes
    // %3, and the last takes %4 and %5 together. The order of the calls therefore matters.
    QString line = QStringLiteral("%1 \"%2\" %3 %4 \"%5\"")
                       .arg(QLatin1String(section), r->name)
                       .arg(r->ttl)
                       .arg(r->typeName(), r->valueText());
    // A type without a name prints as "?", which alone would make different unknown types look
    // equal, so the number and the raw data are added.
    if (r->typeName() == QLatin1String("?")) {
        line += QStringLiteral(" type=%1 ").arg(r->type);
        // Up to 16 bytes are shown in full, longer data only by its size: 4 bytes print as
        // 61620063, 228 bytes as "228 bytes". With no data the line ends in the blank after the
        // type number, and the expected texts must keep that blank.
        line += r->rawData.size() <= 16 ? QString::fromLatin1(r->rawData.toHex())
                                        : QStringLiteral("%1 bytes").arg(r->rawData.size());
    }
    return line;
}

// Everything a response holds, one line per item, for whole comparisons.
QString describe(const DnsResponse &r)
{
    // Sections are listed in wire order and records in the order they are held, so a lost, extra,
    // moved or reordered record changes the text and fails the comparison.
    QStringList lines;
    // The blank before "aa" belongs to the inserted text, not to the format, so a reply without
    // the flag ends right after the rcode.
    lines << QStringLiteral("id %1 rcode %2%3").arg(r.id).arg(r.rcode).arg(r.authoritative ? " aa" : "");
    for (const DnsQuestion *q : r.questions)
        lines << QStringLiteral("question \"%1\" %2 %3").arg(q->name).arg(q->type).arg(q->dnsClass);
    for (const DnsRecord *rec : r.answers)
        lines << describeRecord("answer", rec);
    for (const DnsRecord *rec : r.authority)
        lines << describeRecord("authority", rec);
    for (const DnsRecord *rec : r.additional)
        lines << describeRecord("additional", rec);
    return lines.join('\n');
}

// The DNS payloads of a classic pcap file (Ethernet, IPv4, UDP).
QList<QByteArray> pcapPayloads(const QString &path)
{
    // A file that cannot be opened gives an empty list rather than an error; tcpdumpCaptures()
    // turns that into a failure when it checks the packet index.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The payload starts 42 bytes into a frame: 14 of Ethernet, 20 of IPv4 and 8 of UDP. This
    // holds for frames without a VLAN tag and IPv4 headers without options; a capture with either
    // would be cut at the wrong byte.
    const int globalHeader = 24, recordHeader = 16, linkIpUdp = 14 + 20 + 8;
    QList<QByteArray> payloads;
    int at = globalHeader;
    // A leftover shorter than a record header ends the walk.
    while (at + recordHeader <= data.size()) {
        // Offset 8 of a record header holds the number of bytes captured, not the packet's length
        // on the wire. A packet cut by the capture thus yields a short payload, and the next
        // record is still found. The fields are read as little-endian, so the file must have been
        // written in that order.
        const int captured = int(qFromLittleEndian<quint32>(data.constData() + at + 8));
        const QByteArray frame = data.mid(at + recordHeader, captured);
        payloads << frame.mid(linkIpUdp);
        at += recordHeader + captured;
    }
    return payloads;
}

// With ORVENA_FUZZ_SEEDS=<folder> set, every datagram of the tables is also
// written there: that is how fuzz/corpus/tests/ is refreshed.
void saveSeed(const QByteArray &datagram)
{
    // An ordinary test run leaves the variable unset and writes nothing.
    const QString folder = qEnvironmentVariable("ORVENA_FUZZ_SEEDS");
    if (folder.isEmpty())
        return;
    // The file is named by its content, the first 16 hex digits of the SHA-1. Equal datagrams from
    // different rows share one file, and a second run overwrites files instead of adding more.
    const QByteArray name = QCryptographicHash::hash(datagram, QCryptographicHash::Sha1).toHex();
    // The folder must already exist, since QFile does not create it. A file that cannot be opened
    // is skipped without failing the test.
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name.left(16)));
    if (file.open(QIODevice::WriteOnly))
        file.write(datagram);
}

QString dataPath(const QString &relative)
{
    // The macro has to expand to a string literal, because it is joined to "/" as adjacent
    // literals at compile time.
    return QStringLiteral(ORVENA_TEST_DATA_DIR "/") + relative;
}

} // namespace

class tst_DnsCodec : public QObject
{
    Q_OBJECT

private slots:
    // Must stay first: the counter starts at 1 in a fresh process.
    void firstQueriesOfTheProcess();
    void ednsQuery_data();
    void ednsQuery();
    void ednsReply();
    void queryBytes_data();
    void queryBytes();
    void queryWithDnssecOk();
    void queryIdsAreRandom();
    void nameFits_data();
    void nameFits();

    void wellFormed_data();
    void wellFormed();
    void rcodes_data();
    void rcodes();
    void malformed_data();
    void malformed();
    void readNameAtRestoresPosition();
    void nameReadBeforeKeepsItsPointerCount();
    void labelsKeepTheirBoundaries();
    void escapedLabels_data();
    void escapedLabels();
    void escapesInQueries_data();
    void escapesInQueries();
    void aaaaTextAsQHostAddressWritesIt();

    void typicalReplies_data();
    void typicalReplies();
    void namesReadAloneReadAlike_data();
    void namesReadAloneReadAlike();
    void sharedNamesAreIndependentStrings();
    void responsesFreedInAnotherThread();
    void tcpdumpCaptures_data();
    void tcpdumpCaptures();
    void cAresMessages();
};

void tst_DnsCodec::firstQueriesOfTheProcess()
{
    // Everything but the id is fixed; the id is random (RFC 5452 4.3).
    QByteArray query("stale contents");
    // The buffer arrives with old text in it, so the comparison also shows that buildQuery()
    // replaces the contents rather than appending. The last argument sets the recursion-desired
    // bit: flags 0100 here, 0000 in the second query.
    Dns::buildQuery(query, DnsQuestion{"a.b", 1, 1}, true);
    // Skipping two bytes leaves the random id out. Both sides are printed as spaced hex, so the
    // blanks in the literal do not matter and a mismatch can be read byte by byte.
    QCOMPARE(query.mid(2).toHex(' '), hex("0100 0001 0000 0000 0000 01 61 01 62 00 0001 0001").toHex(' '));
    Dns::buildQuery(query, DnsQuestion{"a.b", 1, 1}, false);
    QCOMPARE(query.mid(2).toHex(' '), hex("0000 0001 0000 0000 0000 01 61 01 62 00 0001 0001").toHex(' '));
}

void tst_DnsCodec::ednsQuery_data()
{
    QTest::addColumn<bool>("dnssecOk");
    QTest::addColumn<QByteArray>("opt");
    // Root owner, OPT, payload 1232, extended RCODE 0, version 0, DO, no options.
    QTest::newRow("plain") << false << hex("00 0029 04d0 00 00 0000 0000");
    QTest::newRow("DO set") << true << hex("00 0029 04d0 00 00 8000 0000");
}

void tst_DnsCodec::ednsQuery()
{
    QFETCH(bool, dnssecOk);
    QFETCH(QByteArray, opt);
    QByteArray query;
    DnsQuestion question{"a.b", 1, 1};
    question.dnssecOk = dnssecOk;
    DnsCodec::buildQuery(query, question, false, DnsCodec::Edns::On, nullptr);
    QCOMPARE(query.mid(2).toHex(' '), (hex("0000 0001 0000 0000 0001 01 61 01 62 00 0001 0001") + opt).toHex(' '));
    DnsCodec::buildQuery(query, question, false, DnsCodec::Edns::Off, nullptr);
    QCOMPARE(query.size(), 12 + 9);
}

void tst_DnsCodec::ednsReply()
{
    // BADVERS (extended RCODE 1 above the header's 0), payload 1232, DO,
    // and an Extended DNS Error 18 (Prohibited) with the text "no".
    const QByteArray reply = hex("0001 8180 0001 0000 0000 0001 01 61 00 0001 0001"
                                 "00 0029 04d0 01 00 8000 0008 000f 0004 0012 6e6f");
    std::unique_ptr<DnsResponse> r(DnsCodec::decodeDatagram(reply));
    QVERIFY(r);
    QCOMPARE(int(r->rcode), 16);
    QVERIFY(r->edns.present);
    QCOMPARE(int(r->edns.udpPayload), 1232);
    QCOMPARE(int(r->edns.version), 0);
    QVERIFY(r->edns.dnssecOk);
    QCOMPARE(r->edns.extendedErrors.size(), 1);
    QCOMPARE(int(r->edns.extendedErrors.first().infoCode), 18);
    QCOMPARE(r->edns.extendedErrors.first().extraText, QStringLiteral("no"));
    QCOMPARE(QLatin1String(DnsCode::rcodeName(r->rcode)), QLatin1String("BADVERS"));
    // The record itself stays among the additional ones, as it came.
    QCOMPARE(r->additional.size(), 1);
    QCOMPARE(r->additional.first()->type, DnsCode::typeOpt);
}

void tst_DnsCodec::queryBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("dnsClass");
    QTest::addColumn<QByteArray>("afterHeader");

    QTest::newRow("trailing dot") << "a.b." << 2u << 1u << hex("01 61 01 62 00 00 0002 0001");
    // "" is the root: its one zero octet (a validator asks it for its keys).
    QTest::newRow("empty name: the root") << "" << 2u << 1u << hex("00 0002 0001");
    QTest::newRow("300-character label")
        << QString(300, 'x') << 1u << 1u << (char(0x2c) + QByteArray(300, 'x') + hex("00 0001 0001"));
    QTest::newRow("outside latin-1 becomes ?")
        << QString::fromUtf8("я.ru") << 1u << 1u << hex("01 3f 02 72 75 00 0001 0001");
    QTest::newRow("latin-1 kept as one byte")
        << QString::fromLatin1("\xe9t\xe9") << 1u << 1u << hex("03 e9 74 e9 00 0001 0001");
    QTest::newRow("low 16 bits of type and class")
        << "a" << 0x10001u << 0x20003u << hex("01 61 00 0001 0003");
}

void tst_DnsCodec::queryBytes()
{
    QFETCH(QString, name);
    QFETCH(quint32, type);
    QFETCH(quint32, dnsClass);
    QFETCH(QByteArray, afterHeader);
    QByteArray query;
    Dns::buildQuery(query, DnsQuestion{name, type, dnsClass}, true);
    // Bytes 2 to 11 are the same for each row: recursion desired, one question, the other counts
    // zero. The row's own expectation starts at byte 12, where the name begins.
    QCOMPARE(query.mid(2, 10).toHex(' '), hex("0100 0001 0000 0000 0000").toHex(' '));
    QCOMPARE(query.mid(12).toHex(' '), afterHeader.toHex(' '));
}

void tst_DnsCodec::queryWithDnssecOk()
{
    // DO set: one OPT record after the question (RFC 6891 6.1.2, RFC 3225
    // 3): root owner, type 41, 1232 bytes of UDP payload, DO, no options.
    DnsQuestion question{QStringLiteral("a.b"), 48, 1};
    question.dnssecOk = true;
    QByteArray query;
    Dns::buildQuery(query, question, false);
    QCOMPARE(query.mid(2, 10).toHex(' '), hex("0000 0001 0000 0000 0001").toHex(' '));
    QCOMPARE(query.mid(12).toHex(' '), hex("01 61 01 62 00 0030 0001  00 0029 04d0 00 00 8000 0000").toHex(' '));
    std::unique_ptr<DnsResponse> own(Dns::decodeDatagram(query));
    QVERIFY(own);
    QCOMPARE(own->additional.size(), 1);
    QCOMPARE(own->additional.first()->type, 41u);
    // The root asked with DO: its one zero octet, then the OPT record.
    Dns::buildQuery(query, [] { DnsQuestion q{QString(), 48, 1}; q.dnssecOk = true; return q; }(), false);
    QCOMPARE(query.mid(12).toHex(' '), hex("00 0030 0001  00 0029 04d0 00 00 8000 0000").toHex(' '));
}

void tst_DnsCodec::queryIdsAreRandom()
{
    // 2000 queries from two threads: a counter would give consecutive ids, a
    // shared generator used unsafely would repeat far more than chance does
    // (about 30 repeats are expected among 2000 draws from 65536).
    const int perThread = 1000;
    // Both vectors get their full size before the threads start. Each thread then writes to its
    // own vector through a pointer, so no lock is needed and nothing is resized while it runs.
    QVector<quint16> first(perThread), second(perThread);
    auto taker = [perThread](QVector<quint16> *into) {
        // The thread is created but not started, which lets both be built first and then started
        // together so that their calls can overlap.
        return QThread::create([into, perThread] {
            QByteArray query;
            for (int i = 0; i < perThread; ++i) {
                Dns::buildQuery(query, DnsQuestion{"a", 1, 1}, false);
                (*into)[i] = qFromBigEndian<quint16>(query.constData());
            }
        });
    };
    // Declared after the vectors, so on leaving the function the thread objects are destroyed
    // before the memory they wrote to.
    std::unique_ptr<QThread> a(taker(&first)), b(taker(&second));
    a->start();
    b->start();
    // The vectors may be read only once both threads have finished. The limit of 10 seconds turns
    // a hang into a failed check.
    QVERIFY(a->wait(10000) && b->wait(10000));
    QSet<quint16> seen;
    int steps = 0;
    for (int i = 0; i < perThread; ++i) {
        seen.insert(first[i]);
        seen.insert(second[i]);
        // The cast makes 65535 followed by 0 count as a step as well. Among 999 random neighbours
        // a step is expected about 0.015 times, so the limit of 10 leaves ample room for chance.
        if (i > 0 && first[i] == quint16(first[i - 1] + 1))
            ++steps;
    }
    // More than 1900 of the 2000 ids must differ. Chance alone gives about 2000 * 2000 / (2 *
    // 65536), or 30 repeats, so a sound generator stays well clear of the limit.
    QVERIFY2(seen.size() > 2 * perThread - 100, qPrintable(QString::number(seen.size())));
    QVERIFY2(steps < 10, qPrintable(QString::number(steps)));
}

void tst_DnsCodec::nameFits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");

    const QString label63(63, QLatin1Char('a'));
    // 4 labels of 63 with their length octets and the zero: 257 octets.
    const QString four63 = QStringList{label63, label63, label63, label63}.join(QLatin1Char('.'));
    QTest::newRow("ordinary") << "www.good.test" << true;
    QTest::newRow("root") << "" << true;
    QTest::newRow("label of 63") << label63 + ".test" << true;
    QTest::newRow("label of 64") << label63 + "a.test" << false;
    QTest::newRow("255 octets") << four63.left(four63.size() - 2) << true;
    QTest::newRow("256 octets") << four63.left(four63.size() - 1) << false;
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('x')) << false;
    // Escapes are one octet each: 62 letters and "\046" make a label of 63.
    QTest::newRow("label of 63 with an escape") << QString(62, QLatin1Char('a')) + "\\046.test" << true;
    QTest::newRow("label of 64 with escapes") << QString(62, QLatin1Char('a')) + "\\.\\..test" << false;
    QTest::newRow("escaped dot is no boundary") << label63 + "\\.b" << false;
}

void tst_DnsCodec::nameFits()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    QCOMPARE(DnsCodec::nameFits(name), fits);
}

void tst_DnsCodec::wellFormed_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");

    const QByteArray ab = header(0x8180, 1, 1) + hex(questionAB);
    const QString qAB = "id 4660 rcode 0\nquestion \"a.b\" 1 1\n";

    QTest::newRow("A C0 A8 00 01 behind C0 0C")
        << ab + hex("c00c 0001 0001 00000e10 0004 c0a80001")
        << qAB + "answer \"a.b\" 3600 A \"192.168.0.1\"";
    QTest::newRow("AA")
        << header(0x8400, 1, 0) + hex(questionAB)
        << "id 4660 rcode 0 aa\nquestion \"a.b\" 1 1";
    {
        // Record 1 fills bytes 21..260 so that record 2's owner starts at
        // byte 261, which record 3 names by C1 05.
        QByteArray d = header(0x8180, 1, 3) + hex(questionAB)
            + hex("c00c 0102 0001 00000000 00e4") + QByteArray(228, '\0');
        QCOMPARE(d.size(), 261);
        d += hex("04 686f7374 02 7275 00 0001 0001 0000003c 0004 01020304");
        d += hex("c105 0001 0001 0000003c 0004 05060708");
        QTest::newRow("C1 05")
            << d << qAB + "answer \"a.b\" 0 ? \"\" type=258 228 bytes\n"
                          "answer \"host.ru\" 60 A \"1.2.3.4\"\n"
                          "answer \"host.ru\" 60 A \"5.6.7.8\"";
    }
    QTest::newRow("TXT 02 61 62 02 63 64")
        << ab + hex("c00c 0010 0001 0000003c 0006 026162026364")
        << qAB + "answer \"a.b\" 60 TXT \"abcd\"";
    QTest::newRow("TXT 00")
        << ab + hex("c00c 0010 0001 0000003c 0001 00")
        << qAB + "answer \"a.b\" 60 TXT \"\"";
    QTest::newRow("TXT string longer than its data")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 0010 0001 0000003c 0003 05 6162")
               + hex("c00c 0001 0001 0000003c 0004 7f000001")
        << qAB + "answer \"a.b\" 60 TXT \"ab\"\nanswer \"a.b\" 60 A \"127.0.0.1\"";
    QTest::newRow("TXT ends at a zero byte")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 0010 0001 0000003c 0007 03 610062 02 6364")
               + hex("c00c 0001 0001 0000003c 0004 7f000001")
        << qAB + "answer \"a.b\" 60 TXT \"a\"\nanswer \"a.b\" 60 A \"127.0.0.1\"";
    QTest::newRow("SPF")
        << ab + hex("c00c 0063 0001 0000003c 0007 06 763d73706631")
        << qAB + "answer \"a.b\" 60 SPF \"v=spf1\"";
    QTest::newRow("SRV")
        << ab + hex("c00c 0021 0001 0000003c 000c 000a 0005 0050 03 777777 c00c")
        << qAB + "answer \"a.b\" 60 SRV \"10 5 80 www.a.b\"";
    QTest::newRow("type 258 as a plain record")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 0102 0001 0000003c 0004 61620063")
               + hex("c00c 0001 0001 0000003c 0004 7f000001")
        << qAB + "answer \"a.b\" 60 ? \"ab\" type=258 61620063\nanswer \"a.b\" 60 A \"127.0.0.1\"";
    QTest::newRow("MX with a longer RDLENGTH")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 000f 0001 0000003c 0020 000a 02 6d78 c00c")
               + hex("c00c 0001 0001 0000003c 0004 01020304")
        << qAB + "answer \"a.b\" 60 MX \"10 mx.a.b\"\nanswer \"a.b\" 60 A \"1.2.3.4\"";
    QTest::newRow("SOA")
        << ab + hex("c00c 0006 0001 00000e10 0027 03 6e7331 c00c 0a 686f73746d6173746572 c00c"
                    " ffffffff 00001c20 00000e10 00127500 0000012c")
        << qAB + "answer \"a.b\" 3600 SOA \"ns1.a.b hostmaster.a.b ( 4294967295 7200 3600 1209600 300 )\"";
    QTest::newRow("AAAA")
        << ab + hex("c00c 001c 0001 0000003c 0010 20010db8000000000000000000000001")
        << qAB + "answer \"a.b\" 60 AAAA \"2001:db8::1\"";
    // The RFC 4034 5.4 example DS; the DNSKEY of the lab's signed.test as dig printed it.
    QTest::newRow("DS")
        << ab + hex("c00c 002b 0001 00000e10 0018 ec45 05 01 2bb183af5f22588179a53b0a98631fad1a292118")
        << qAB + "answer \"a.b\" 3600 DS \"60485 5 1 2BB183AF5F22588179A53B0A98631FAD1A292118\"";
    QTest::newRow("DNSKEY")
        << ab + hex("c00c 0030 0001 00000e10 0044 0101 03 0d"
                    " f061745b2ce6f701e45749c199ef971a32e0299ec55971d038cccbfcb8613ef2"
                    " a044b679c73f3340cda4fb174635decbf58283b53e67b7d7c89ed15931c07783")
        << qAB + "answer \"a.b\" 3600 DNSKEY \"257 3 13 8GF0Wyzm9wHkV0nBme+XGjLgKZ7FWXHQOMzL/LhhPvKgRLZ5xz8zQM2k"
                 " +xdGNd7L9YKDtT5nt9fIntFZMcB3gw==\"";
    QTest::newRow("A data longer than 4 bytes")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 0001 0001 0000003c 0006 7f000001 ffff")
               + hex("c00c 0001 0001 0000003c 0004 01020304")
        << qAB + "answer \"a.b\" 60 A \"127.0.0.1\"\nanswer \"a.b\" 60 A \"1.2.3.4\"";
    QTest::newRow("root question")
        << header(0x8180, 1, 0) + hex("00 0002 0001") << "id 4660 rcode 0\nquestion \"\" 2 1";
    QTest::newRow("pointer to the root name adds no label")
        << header(0x8180, 1, 1) + hex("00 0002 0001 03 777777 c00c 0001 0001 0000003c 0004 7f000001")
        << "id 4660 rcode 0\nquestion \"\" 2 1\nanswer \"www\" 60 A \"127.0.0.1\"";
    // The decoder reuses names it has read; these take that path.
    QTest::newRow("pointer to a name read before, labels in front")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("03 777777 c00c 0001 0001 0000003c 0004 7f000001")
               + hex("02 6d78 c015 0001 0001 0000003c 0004 7f000002")
        << qAB + "answer \"www.a.b\" 60 A \"127.0.0.1\"\nanswer \"mx.www.a.b\" 60 A \"127.0.0.2\"";
    QTest::newRow("pointer-only owner, then labels in front of its target")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00e 0001 0001 0000003c 0004 7f000001")
               + hex("03 777777 c00e 0001 0001 0000003c 0004 7f000002")
        << qAB + "answer \"b\" 60 A \"127.0.0.1\"\nanswer \"www.b\" 60 A \"127.0.0.2\"";
    QTest::newRow("pointer to a name whose only label is a zero byte")
        << header(0x8180, 1, 1) + hex("01 00 00 0001 0001 03 777777 c00c 0001 0001 0000003c 0004 7f000001")
        << "id 4660 rcode 0\nquestion \"\\000\" 1 1\nanswer \"www.\\000\" 60 A \"127.0.0.1\"";
    QTest::newRow("TXT of several strings, one of them empty")
        << ab + hex("c00c 0010 0001 0000003c 0009 03 616263 00 02 6465 00")
        << qAB + "answer \"a.b\" 60 TXT \"abcde\"";
    // Owners that point into the question "www.a.b": at the rest "a.b"
    // (twice: first read as the rest of the question, then as a name of its
    // own), at "b" with a label in front, and at that owner in turn.
    QTest::newRow("owners pointing at the rest of a name")
        << header(0x8180, 1, 4) + hex("03 777777 01 61 01 62 00 0001 0001")
               + hex("c010 0001 0001 0000003c 0004 7f000001")
               + hex("c010 0001 0001 0000003c 0004 7f000002")
               + hex("02 6d78 c012 0001 0001 0000003c 0004 7f000003")
               + hex("c039 0001 0001 0000003c 0004 7f000004")
        << "id 4660 rcode 0\nquestion \"www.a.b\" 1 1\n"
           "answer \"a.b\" 60 A \"127.0.0.1\"\nanswer \"a.b\" 60 A \"127.0.0.2\"\n"
           "answer \"mx.b\" 60 A \"127.0.0.3\"\nanswer \"mx.b\" 60 A \"127.0.0.4\"";
    // A pointer into the middle of a run that an earlier name jumped into:
    // "c" is known from the first owner, "x.b.c" is walked on from "x".
    QTest::newRow("pointer before the labels an earlier pointer reached")
        << header(0x8180, 1, 2) + hex("01 61 01 78 01 62 01 63 00 0001 0001")
               + hex("02 6d78 c010 0001 0001 0000003c 0004 7f000001")
               + hex("c00e 0001 0001 0000003c 0004 7f000002")
        << "id 4660 rcode 0\nquestion \"a.x.b.c\" 1 1\n"
           "answer \"mx.b.c\" 60 A \"127.0.0.1\"\nanswer \"x.b.c\" 60 A \"127.0.0.2\"";
    QTest::newRow("zero byte inside a label")
        << header(0x8180, 1, 0) + hex("03 610062 01 63 00 0001 0001")
        << "id 4660 rcode 0\nquestion \"a\\000b.c\" 1 1";
    QTest::newRow("name of exactly 255 octets")
        << header(0x8180, 1, 0) + labels(3, 63) + hex("3d") + QByteArray(61, 'z') + hex("00 0001 0001")
        << "id 4660 rcode 0\nquestion \"" + dottedLabels(3, 63) + "." + QString(61, 'z') + "\" 1 1";
    QTest::newRow("bytes after the last record")
        << header(0x8180, 1, 0) + hex(questionAB) + hex("deadbeef")
        << "id 4660 rcode 0\nquestion \"a.b\" 1 1";
    QTest::newRow("sections in order")
        << header(0x8180, 1, 1, 1, 1) + hex(questionAB)
               + hex("c00c 0005 0001 0000003c 0004 01 63 c00c")
               + hex("c00e 0002 0001 0000003c 0005 02 6e73 c00e")
               + hex("c031 0001 0001 0000003c 0004 0a000001")
        << qAB + "answer \"a.b\" 60 CNAME \"c.a.b\"\nauthority \"b\" 60 NS \"ns.b\"\n"
                 "additional \"ns.b\" 60 A \"10.0.0.1\"";
}

void tst_DnsCodec::wellFormed()
{
    QFETCH(QByteArray, datagram);
    // Saved before the checks, so a row that fails still reaches the seed folder.
    saveSeed(datagram);
    QFETCH(QString, expected);
    QString failure;
    // The caller owns what decodeDatagram() returns, and Response frees it even when a check
    // leaves the function early. A null result means the datagram was refused, with the reason in
    // failure.
    Response r(Dns::decodeDatagram(datagram, &failure));
    QVERIFY2(r, qPrintable(failure));
    QCOMPARE(describe(*r), expected);
    // parseResponse() is stricter, as it also looks at the rcode. The rows here have rcode 0, so
    // it must accept them too.
    Response accepted(Dns::parseResponse(datagram));
    QVERIFY(accepted);
}

void tst_DnsCodec::rcodes_data()
{
    // For parseResponse() only codes 0 and 3 count as a response, since "no such name" is an
    // answer too. The other rows are expected to be turned down.
    QTest::addColumn<int>("rcode");
    QTest::addColumn<bool>("isResponse");
    QTest::newRow("rcode 0 NOERROR") << 0 << true;
    QTest::newRow("rcode 1 FORMERR") << 1 << false;
    QTest::newRow("rcode 2 SERVFAIL") << 2 << false;
    QTest::newRow("rcode 3 NXDOMAIN") << 3 << true;
    QTest::newRow("rcode 5 REFUSED") << 5 << false;
    QTest::newRow("rcode 8") << 8 << false;
    QTest::newRow("rcode 9 NOTAUTH") << 9 << false;
    QTest::newRow("rcode 15") << 15 << false;
}

void tst_DnsCodec::rcodes()
{
    QFETCH(int, rcode);
    QFETCH(bool, isResponse);
    // QR, AA and RA set around the code, so only its four bits decide.
    const QByteArray datagram = header(quint16(0x8480 | rcode), 1, 0) + hex(questionAB);
    saveSeed(datagram);
    Response accepted(Dns::parseResponse(datagram));
    QCOMPARE(bool(accepted), isResponse);
    // The resolver still sees the reply and its code: "answered with an
    // error" is not "nothing arrived".
    Response decoded(Dns::decodeDatagram(datagram));
    QVERIFY(decoded);
    QCOMPARE(int(decoded->rcode), rcode);
    QCOMPARE(decoded->id, quint16(0x1234));
    QVERIFY(decoded->authoritative);
    QCOMPARE(decoded->questions.size(), 1);
}

// Every input the fuzzer (fuzz/) ever finds stays here as a row.
void tst_DnsCodec::malformed_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("reason");

    const QByteArray ab = header(0x8180, 1, 1) + hex(questionAB);
    QTest::newRow("empty datagram") << QByteArray() << "shorter than the 12-byte header";
    QTest::newRow("header cut short") << header(0x8180, 0, 0).left(11) << "shorter than the 12-byte header";
    QTest::newRow("question count without a question")
        << header(0x8180, 1, 0) << "section counts";
    QTest::newRow("answer count the data cannot hold")
        << header(0x8180, 1, 0xffff) + hex(questionAB) + hex("c00c 0001 0001 00000e10 0004 7f000001")
        << "section counts";
    QTest::newRow("truncated label") << header(0x8180, 1, 0) + hex("3f 61626364") << "ends early";
    QTest::newRow("name without its terminator") << header(0x8180, 1, 0) + hex("0161 0162 0163") << "ends early";
    QTest::newRow("question class cut short") << header(0x8180, 1, 0) + hex("0161 00 0001 00") << "ends early";
    QTest::newRow("record header cut short") << ab + hex("c00c 0001 0001 00000e10 00") << "ends early";
    QTest::newRow("A data past the end") << ab + hex("c00c 0001 0001 00000e10 0004 c0a8") << "ends early";
    QTest::newRow("TXT data past the end") << ab + hex("c00c 0010 0001 00000e10 000a 03616263") << "ends early";
    QTest::newRow("SOA cut short")
        << ab + hex("c00c 0006 0001 00000e10 0024 03 6e7331 c00c c00c 00000001") << "ends early";
    QTest::newRow("MX exchange past the end") << ab + hex("c00c 000f 0001 00000e10 0009 000a 05 6d78") << "ends early";
    QTest::newRow("pointer cut short") << header(0x8180, 1, 0) + hex("01 61 01 62 c0") << "ends early";
    QTest::newRow("pointer to itself") << header(0x8180, 1, 0) + hex("c00c 0001 0001") << "does not point backwards";
    QTest::newRow("forward pointer")
        << header(0x8180, 1, 0) + hex("c011 0001 0001 01 61 00") << "does not point backwards";
    QTest::newRow("pointer into its own run of labels")
        << header(0x8180, 1, 0) + hex("01 61 c00c 0001 0001") << "does not point backwards";
    // Record 1's data holds "x" and a pointer to record 2's owner at 32,
    // which is "y" and a pointer back to 28: a loop through two names.
    QTest::newRow("pointer loop")
        << header(0x8180, 1, 2) + hex("00 0001 0001") + hex("00 0102 0001 00000000 0004 01 78 c020")
               + hex("01 79 c01c 0001 0001 00000000 0004 7f000001")
        << "does not point backwards";
    QTest::newRow("reserved label type 01") << header(0x8180, 1, 0) + hex("41 61 00 0001 0001") << "reserved label type";
    QTest::newRow("reserved label type 10") << header(0x8180, 1, 0) + hex("81 61 00 0001 0001") << "reserved label type";
    QTest::newRow("name of 256 octets")
        << header(0x8180, 1, 0) + labels(3, 63) + hex("3e") + QByteArray(62, 'z') + hex("00 0001 0001")
        << "longer than 255 octets";
    QTest::newRow("name over 255 octets across a pointer")
        << header(0x8180, 1, 1) + labels(3, 63) + hex("00 0001 0001") + labels(1, 63)
               + hex("c00c 0001 0001 00000000 0004 7f000001")
        << "longer than 255 octets";
    // Record 1's owner points at the question's second label (129 octets
    // from there); record 2 puts 128 octets in front of the same target.
    QTest::newRow("name over 255 octets across a target read through a pointer-only owner")
        << header(0x8180, 1, 2) + labels(3, 63) + hex("00 0001 0001") + hex("c04c 0001 0001 00000000 0004 7f000001")
               + labels(2, 63) + hex("c04c 0001 0001 00000000 0004 7f000001")
        << "longer than 255 octets";
    {
        // 127 pointer cells in record 1's data, each pointing at the one
        // before; record 2's owner enters the chain at its top.
        const int cells = 127, first = 28;
        QByteArray chain;
        for (int i = 0; i < cells; ++i) {
            const int target = i == 0 ? 12 : first + 2 * (i - 1);
            chain += char(0xc0 | (target >> 8)) + QByteArray(1, char(target & 0xff));
        }
        QByteArray d = header(0x8180, 1, 2) + hex("00 0001 0001") + hex("00 0102 0001 00000000")
            + QByteArray(1, char(0)) + QByteArray(1, char(2 * cells)) + chain;
        const int top = first + 2 * (cells - 1);
        d += char(0xc0 | (top >> 8)) + QByteArray(1, char(top & 0xff)) + hex("0001 0001 00000000 0004 7f000001");
        QTest::newRow("too many compression jumps") << d << "too many compression pointers";
    }
    QTest::newRow("pointer to a name read through 127 pointers")
        << pointerChainToOwner(126) << "too many compression pointers in one name at offset 28 of 314 bytes, in answer record 3";
    QTest::newRow("A data shorter than 4 bytes")
        << header(0x8180, 1, 2) + hex(questionAB) + hex("c00c 0001 0001 00000e10 0003 7f0000")
               + hex("c00c 0001 0001 00000e10 0004 7f000001")
        << "A record data shorter than 4 bytes";
    QTest::newRow("AAAA data shorter than 16 bytes")
        << ab + hex("c00c 001c 0001 00000e10 0004 20010db8") << "AAAA record data shorter than 16 bytes";
    QTest::newRow("DS data shorter than 4 bytes")
        << ab + hex("c00c 002b 0001 00000e10 0003 ec4505") << "DS record data shorter than 4 bytes";
    QTest::newRow("DNSKEY data shorter than 4 bytes")
        << ab + hex("c00c 0030 0001 00000e10 0002 0101") << "DNSKEY record data shorter than 4 bytes";
    QTest::newRow("DNSKEY key past the end")
        << ab + hex("c00c 0030 0001 00000e10 0044 0101 030d f061745b") << "ends early";
    QTest::newRow("good answer, broken additional record")
        << header(0x8180, 1, 1, 0, 1) + hex(questionAB) + hex("c00c 0001 0001 00000e10 0004 7f000001")
               + hex("c0ff 0001 0001 00000e10 0004 7f000001")
        << "additional record 1";
}

void tst_DnsCodec::malformed()
{
    QFETCH(QByteArray, datagram);
    saveSeed(datagram);
    QFETCH(QString, reason);
    QString failure;
    Response r(Dns::decodeDatagram(datagram, &failure));
    // The message may be evaluated even when the check passes, so it tests r before using it. If a
    // bad datagram is accepted, the message shows what was made of it.
    QVERIFY2(!r, qPrintable(r ? describe(*r) : QString()));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // The reason has to stay on one line.
    QVERIFY2(!failure.contains('\n'), qPrintable(failure));
    // The temporary Response frees the result if parseResponse() wrongly returns one.
    QVERIFY(!Response(Dns::parseResponse(datagram)));
}

void tst_DnsCodec::readNameAtRestoresPosition()
{
    const QByteArray d = header(0x8180, 1, 0) + hex(questionAB) + hex("03 777777 c00c");
    DnsReader in(d);
    // Byte 21 is the first after the question. The name there takes 4 bytes for "www" and 2 for
    // the pointer, hence position 27 afterwards.
    in.seek(21);
    QCOMPARE(Dns::readName(in), QStringLiteral("www.a.b"));
    QCOMPARE(in.pos(), 27);  // just after the pointer, not after its target
    // Byte 14 is the second label of the question. Reading it must not move the reader, or a
    // caller that looks up a name elsewhere would lose its place.
    QCOMPARE(Dns::readNameAt(in, 14), QStringLiteral("b"));
    QCOMPARE(in.pos(), 27);
    QVERIFY(!in.failed());
}

void tst_DnsCodec::nameReadBeforeKeepsItsPointerCount()
{
    // A name that is only a pointer to one read before takes that one's
    // text, and its pointers count: 126 and one more is the most a name may
    // follow (the malformed row "pointer to a name read through 127 pointers").
    const QByteArray d = pointerChainToOwner(125);
    saveSeed(d);
    QString failure;
    Response r(Dns::decodeDatagram(d, &failure));
    QVERIFY2(r, qPrintable(failure));
    QCOMPARE(r->answers.size(), 3);
    QCOMPARE(r->answers.at(1)->name, QStringLiteral("x"));
    QCOMPARE(r->answers.at(2)->name, QStringLiteral("x"));
    QCOMPARE(r->answers.at(2)->valueText(), QStringLiteral("127.0.0.2"));
}

void tst_DnsCodec::labelsKeepTheirBoundaries()
{
    // One label "evil.test" and two labels "evil", "test": the same letters,
    // different names. Their text differs, and each goes back on the wire
    // as it came.
    const QByteArray oneLabel = hex("09 6576696c2e74657374 00");
    const QByteArray twoLabels = hex("04 6576696c 04 74657374 00");
    QString names[2];
    for (int i = 0; i < 2; ++i) {
        const QByteArray wire = i == 0 ? oneLabel : twoLabels;
        Response r(Dns::decodeDatagram(header(0x8180, 1, 0) + wire + hex("0001 0001")));
        QVERIFY(r && r->questions.size() == 1);
        names[i] = r->questions.first()->name;
        QByteArray query;
        Dns::buildQuery(query, DnsQuestion{names[i], 1, 1}, false);
        QCOMPARE(query.mid(12).toHex(' '), (wire + hex("0001 0001")).toHex(' '));
    }
    QCOMPARE(names[0], QStringLiteral("evil\\.test"));
    QCOMPARE(names[1], QStringLiteral("evil.test"));
    QVERIFY(!DnsNames::same(names[0], names[1]));
}

void tst_DnsCodec::escapedLabels_data()
{
    // One label's octets and its text, as dig prints it: the decoder writes
    // the text, the query writer turns it back into the same octets.
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("dot") << hex("61 2e 62") << "a\\.b";
    QTest::newRow("backslash") << hex("61 5c 62") << "a\\\\b";
    QTest::newRow("space") << hex("61 20 62") << "a\\032b";
    QTest::newRow("0x7f") << hex("61 7f") << "a\\127";
    QTest::newRow("zero byte") << hex("00") << "\\000";
    QTest::newRow("UTF-8 bytes of one letter") << QByteArray("\xd1\x85") << "\\209\\133";
    QTest::newRow("0xff") << hex("ff") << "\\255";
    QTest::newRow("0x21 and 0x7e as they are") << hex("21 7e") << "!~";
    QTest::newRow("quotes, parentheses and semicolons as they are") << QByteArray("\"();@$") << "\"();@$";
    QTest::newRow("case as it came") << QByteArray("MiXeD") << "MiXeD";
    QTest::newRow("63 dots") << QByteArray(63, '.') << QString("\\.").repeated(63);
}

void tst_DnsCodec::escapedLabels()
{
    QFETCH(QByteArray, label);
    QFETCH(QString, text);
    const QByteArray wire = char(label.size()) + label + hex("04 74657374 00");
    const QByteArray datagram = header(0x8180, 1, 0) + wire + hex("0001 0001");
    saveSeed(datagram);
    QString failure;
    Response r(Dns::decodeDatagram(datagram, &failure));
    QVERIFY2(r, qPrintable(failure));
    QCOMPARE(r->questions.first()->name, text + ".test");
    QCOMPARE(DnsNames::escapeLabel(label), text);
    QCOMPARE(DnsNames::labels(text + ".test"), (QList<QByteArray>{label, "test"}));

    QByteArray query;
    bool plain = false;
    DnsCodec::buildQuery(query, DnsQuestion{text + ".test", 1, 1}, false, &plain);
    QCOMPARE(query.mid(12).toHex(' '), (wire + hex("0001 0001")).toHex(' '));
    QVERIFY(plain);
    QVERIFY(DnsCodec::nameFits(text + ".test"));
}

void tst_DnsCodec::escapesInQueries_data()
{
    // Names typed or built as text: every escape is one octet, however it is
    // spelled; a name spelled otherwise than the decoder spells it is not
    // plain (the exchange then reads back what it sent).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("question");
    QTest::addColumn<bool>("plain");
    QTest::newRow("escaped dot") << "a\\.b.c" << hex("03 612e62 01 63 00") << true;
    QTest::newRow("decimal escape of a letter") << "\\065b" << hex("02 4162 00") << false;
    QTest::newRow("backslash before a letter") << "\\ab" << hex("02 6162 00") << false;
    QTest::newRow("decimal escape over 255") << "\\256" << hex("03 323536 00") << false;
    QTest::newRow("decimal escape cut short") << "a\\04" << hex("03 613034 00") << false;
    QTest::newRow("backslash at the end") << "a\\" << hex("02 615c 00") << false;
    QTest::newRow("space as it stands") << "a b" << hex("03 612062 00") << false;
    QTest::newRow("latin-1 as it stands") << QString::fromLatin1("\xe9") << hex("01 e9 00") << false;
    QTest::newRow("plain name") << "www.good.test" << hex("03 777777 04 676f6f64 04 74657374 00") << true;
}

void tst_DnsCodec::escapesInQueries()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, question);
    QFETCH(bool, plain);
    QByteArray query;
    bool isPlain = !plain;
    DnsCodec::buildQuery(query, DnsQuestion{name, 1, 1}, false, &isPlain);
    QCOMPARE(query.mid(12).toHex(' '), (question + hex("0001 0001")).toHex(' '));
    QCOMPARE(isPlain, plain);
    // What the server reads is the same name.
    Response own(Dns::decodeDatagram(query));
    QVERIFY(own && own->questions.size() == 1);
    QVERIFY2(DnsNames::same(own->questions.first()->name, name), qPrintable(own->questions.first()->name));
}

void tst_DnsCodec::aaaaTextAsQHostAddressWritesIt()
{
    // The codec writes IPv6 text itself; it must read as QHostAddress writes
    // it, zero runs and embedded IPv4 addresses included.
    QList<QByteArray> addresses;
    for (const char *text : {"20010db8000000000000000000000001", "00000000000000000000000000000001",
                             "00000000000000000000000000000000", "00000000000000000000ffff7f000001",
                             "0000000000000000000000007f000001", "00000000000000000001000000000000",
                             "20010db8000000010000000000000000", "20010db8000000000001000000000000",
                             "20010db8000000010000000100000000", "00010000000000010000000000000000",
                             "fe800000000000000000000000000001", "000100020003000400050006000700ff",
                             "0abc00000def00000000000000000000", "ffffffffffffffffffffffffffffffff"})
        addresses << QByteArray::fromHex(text);
    // Random ones, most groups zero so that runs of every length and place occur.
    QRandomGenerator random(20261218);
    // The fixed seed makes the same addresses come up in each run, so a failure can be repeated.
    for (int i = 0; i < 5000; ++i) {
        QByteArray bytes(16, '\0');
        for (int g = 0; g < 8; ++g) {
            // About one group in three gets a value and the others keep their zeros. That gives
            // many zero runs, including ties where the choice of the run to shorten matters.
            if (random.bounded(3) == 0)
                qToBigEndian(quint16(random.bounded(0x10000)), bytes.data() + 2 * g);
        }
        addresses << bytes;
    }
    for (const QByteArray &bytes : std::as_const(addresses)) {
        const QByteArray d = header(0x8180, 1, 1) + hex(questionAB) + hex("c00c 001c 0001 0000003c 0010") + bytes;
        Response r(Dns::decodeDatagram(d));
        QVERIFY(r && r->answers.size() == 1);
        Q_IPV6ADDR raw;
        // Both sides hold the address in network order, so the bytes are copied without swapping.
        std::memcpy(raw.c, bytes.constData(), 16);
        QCOMPARE(r->answers.first()->valueText(), QHostAddress(raw).toString());
    }
}

void tst_DnsCodec::typicalReplies_data()
{
    // The datagrams come from typicalreplies.h, and the expected texts must follow any change
    // there, ids included. namesReadAloneReadAlike() uses these rows as well.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root referral with glue") << typicalreplies::rootReferral()
        << "id 6699 rcode 0\nquestion \"orvena-test.ru\" 2 1\n"
           "authority \"ru\" 172800 NS \"a.dns.ripn.net\"\n"
           "authority \"ru\" 172800 NS \"b.dns.ripn.net\"\n"
           "authority \"ru\" 172800 NS \"d.dns.ripn.net\"\n"
           "additional \"a.dns.ripn.net\" 172800 A \"193.232.128.6\"\n"
           "additional \"a.dns.ripn.net\" 172800 AAAA \"2001:678:17:0:193:232:128:6\"\n"
           "additional \"b.dns.ripn.net\" 172800 A \"194.85.252.62\"\n"
           "additional \"d.dns.ripn.net\" 172800 A \"194.190.124.17\"";
    QTest::newRow("NS answer") << typicalreplies::nsAnswer()
        << "id 11068 rcode 0 aa\nquestion \"orvena-test.ru\" 2 1\n"
           "answer \"orvena-test.ru\" 3600 NS \"ns1.orvena.ru\"\n"
           "answer \"orvena-test.ru\" 3600 NS \"ns2.orvena.ru\"\n"
           "additional \"ns1.orvena.ru\" 3600 A \"127.0.10.1\"\n"
           "additional \"ns2.orvena.ru\" 3600 A \"127.0.10.2\"";
    QTest::newRow("A behind a CNAME") << typicalreplies::cnameA()
        << "id 15437 rcode 0 aa\nquestion \"www.orvena-test.ru\" 1 1\n"
           "answer \"www.orvena-test.ru\" 300 CNAME \"orvena-test.ru\"\n"
           "answer \"orvena-test.ru\" 300 A \"127.0.80.10\"";
    // Two TXT records stay two lines; only the strings inside one record are joined.
    QTest::newRow("TXT answer") << typicalreplies::txtAnswer()
        << "id 19806 rcode 0 aa\nquestion \"orvena-test.ru\" 16 1\n"
           "answer \"orvena-test.ru\" 600 TXT \"v=spf1 ip4:127.0.80.0/24 include:_spf.orvena.ru ~all\"\n"
           "answer \"orvena-test.ru\" 600 TXT \"google-site-verification=abcdefghijklmnopqrstuvwxyz0123456789\"";
    // A negative answer has rcode 3 and no answer records; its SOA stands in the authority
    // section.
    QTest::newRow("SOA negative answer") << typicalreplies::soaNegative()
        << "id 24175 rcode 3 aa\nquestion \"nosuch.orvena-test.ru\" 1 1\n"
           "authority \"orvena-test.ru\" 3600 SOA \"ns1.orvena.ru hostmaster.orvena.ru ( 2024010101 10800 3600 604800 3600 )\"";
}

void tst_DnsCodec::typicalReplies()
{
    QFETCH(QByteArray, datagram);
    saveSeed(datagram);
    QFETCH(QString, expected);
    QString failure;
    Response r(Dns::decodeDatagram(datagram, &failure));
    QVERIFY2(r, qPrintable(failure));
    QCOMPARE(describe(*r), expected);
    QVERIFY(Response(Dns::parseResponse(datagram)));  // NXDOMAIN is an answer too
}

void tst_DnsCodec::namesReadAloneReadAlike_data()
{
    // This fills the current test's table, columns included. The expected column is simply not
    // fetched there.
    typicalReplies_data();
}

void tst_DnsCodec::namesReadAloneReadAlike()
{
    // Read one by one through the codec's readers, as the records dialog's
    // callers may, every name and record is what the whole decode gave.
    QFETCH(QByteArray, datagram);
    Response whole(Dns::decodeDatagram(datagram));
    QVERIFY(whole);
    DnsReader in(datagram);
    const DnsHeader h = Dns::readHeader(in);
    for (int i = 0; i < h.qdCount; ++i)
        QCOMPARE(Dns::readQuestion(in).name, whole->questions.at(i)->name);
    QStringList alone, shared;
    for (const QVector<DnsRecord *> *section : {&whole->answers, &whole->authority, &whole->additional}) {
        for (const DnsRecord *r : *section) {
            shared << r->recordLine();
            std::unique_ptr<DnsRecord> one(Dns::readRecord(in));
            QVERIFY2(one, qPrintable(in.failureText()));
            alone << one->recordLine();
        }
    }
    QCOMPARE(alone, shared);
}

void tst_DnsCodec::sharedNamesAreIndependentStrings()
{
    // Owners that point at the question have its text; the SOA's owner is
    // the rest of the question's name. Each behaves as a string of its own:
    // it compares and prints as its text, a change to one leaves the others
    // alone, and copies outlive the response.
    Response ns(Dns::decodeDatagram(typicalreplies::nsAnswer()));
    QVERIFY(ns && ns->answers.size() == 2);
    // A copy that is not const, so that it can be changed below while the response keeps the
    // original.
    QString first = ns->answers.at(0)->name;
    const QString second = ns->answers.at(1)->name;
    QCOMPARE(first, QStringLiteral("orvena-test.ru"));
    QCOMPARE(second, ns->questions.at(0)->name);
    QCOMPARE(ns->answers.at(0)->identityKey(), ns->answers.at(0)->identityKey());
    QVERIFY(ns->answers.at(0)->recordLine().contains(QStringLiteral("orvena-test.ru     IN")));
    first.append(QStringLiteral(".example"));
    QCOMPARE(ns->answers.at(0)->name, QStringLiteral("orvena-test.ru"));
    QCOMPARE(ns->answers.at(1)->name, QStringLiteral("orvena-test.ru"));
    QCOMPARE(ns->questions.at(0)->name, QStringLiteral("orvena-test.ru"));
    // Here the change is made to a name inside the response, not to a copy. The other answer and
    // the question hold equal text and must not change with it.
    ns->answers.at(1)->name[0] = QLatin1Char('O');
    QCOMPARE(ns->answers.at(0)->name, QStringLiteral("orvena-test.ru"));
    QCOMPARE(ns->questions.at(0)->name, QStringLiteral("orvena-test.ru"));

    Response soa(Dns::decodeDatagram(typicalreplies::soaNegative()));
    QVERIFY(soa && soa->authority.size() == 1);
    QString owner = soa->authority.at(0)->name;
    QCOMPARE(owner, QStringLiteral("orvena-test.ru"));
    // The question is "nosuch.orvena-test.ru", 21 characters, and the owner is its last 14. The
    // size must be that of the part, not of the name it was taken from.
    QCOMPARE(owner.size(), 14);
    // Without a length, QString reads up to the first zero character, so this fails if the text is
    // not terminated right after its last letter.
    QCOMPARE(QString(reinterpret_cast<const QChar *>(owner.utf16())), owner);  // ends where its text ends
    QVERIFY(owner.endsWith(QStringLiteral("test.ru")));
    // The copy must keep its text once the response it came from is gone. The edits after this
    // also need the string to make room in front and behind without help from that response.
    soa.reset();
    QCOMPARE(owner, QStringLiteral("orvena-test.ru"));
    owner.prepend(QStringLiteral("www."));
    owner.append(QLatin1Char('.'));
    QCOMPARE(owner, QStringLiteral("www.orvena-test.ru."));
    QCOMPARE(first, QStringLiteral("orvena-test.ru.example"));
    QCOMPARE(second, QStringLiteral("orvena-test.ru"));
}

void tst_DnsCodec::responsesFreedInAnotherThread()
{
    // A response decoded in one thread and freed in another (as the worker
    // hands them over) is whole on both sides.
    QList<DnsResponse *> decoded;
    // The list is captured by reference and filled by the worker alone. This thread reads it only
    // after wait() has returned, so no lock is needed.
    std::unique_ptr<QThread> worker(QThread::create([&decoded] {
        for (int i = 0; i < 200; ++i)
            decoded << Dns::decodeDatagram(i % 2 ? typicalreplies::rootReferral() : typicalreplies::soaNegative());
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(decoded.size(), 200);
    // Odd entries are referrals and even ones negative answers, as the worker alternated them. The
    // two question names differ, so a mixed-up or overwritten response shows.
    for (int i = 0; i < decoded.size(); ++i) {
        QVERIFY(decoded.at(i));
        QCOMPARE(decoded.at(i)->questions.at(0)->name,
                 i % 2 ? QStringLiteral("orvena-test.ru") : QStringLiteral("nosuch.orvena-test.ru"));
        // The list holds plain pointers, so this thread must delete them itself, and doing so is
        // the point of the test: the memory was taken in the worker.
        delete decoded.at(i);
    }
    // Here the freed blocks are taken again.
    for (int i = 0; i < 200; ++i) {
        // Each response is freed at the end of its turn, so the loop keeps taking and returning
        // memory while checking a value from the last record.
        Response r(Dns::decodeDatagram(typicalreplies::nsAnswer()));
        QVERIFY(r && r->additional.size() == 2);
        QCOMPARE(r->additional.at(1)->valueText(), QStringLiteral("127.0.10.2"));
    }
}

void tst_DnsCodec::tcpdumpCaptures_data()
{
    // A row fills either expected or reason and leaves the other empty. The packet number counts
    // from 0 within the capture.
    QTest::addColumn<QString>("capture");
    QTest::addColumn<int>("packet");
    QTest::addColumn<QString>("expected");  // empty: malformed
    QTest::addColumn<QString>("reason");

    // What dns_udp-vvv.out shows: the query with an OPT record, and the
    // authoritative answer 2/2/5 (TTLs 1m, 1d, 5m, 2h).
    QTest::newRow("dns_udp query") << "dns_udp.pcap" << 0
        << "id 22836 rcode 0\nquestion \"www.tcpdump.org\" 1 1\n"
           "additional \"\" 0 ? \"\" type=41 000a000842f5d00996f90b13"
        << "";
    // The OPT record has no data, so its line ends in the blank that describeRecord() writes after
    // the type. The query's OPT has 12 bytes, few enough to be shown as hex.
    QTest::newRow("dns_udp answer") << "dns_udp.pcap" << 1
        << "id 22836 rcode 0 aa\nquestion \"www.tcpdump.org\" 1 1\n"
           "answer \"www.tcpdump.org\" 60 A \"192.139.46.66\"\n"
           "answer \"www.tcpdump.org\" 60 A \"198.199.88.104\"\n"
           "authority \"tcpdump.org\" 86400 NS \"sns.cooperix.net\"\n"
           "authority \"tcpdump.org\" 86400 NS \"nic.sandelman.ca\"\n"
           "additional \"nic.sandelman.ca\" 300 A \"209.87.249.18\"\n"
           "additional \"nic.sandelman.ca\" 300 AAAA \"2607:f0b0:f::babe:f00d\"\n"
           "additional \"sns.cooperix.net\" 7200 A \"97.107.133.15\"\n"
           "additional \"sns.cooperix.net\" 7200 AAAA \"2600:3c03::f03c:91ff:fe96:e8ef\"\n"
           "additional \"\" 0 ? \"\" type=41 "
        << "";
    QTest::newRow("dns_udp_2 query") << "dns_udp_2.pcap" << 0
        << "id 22836 rcode 0\nquestion \"www.tcpdump.org\" 1 1\n"
           "additional \"\" 0 ? \"\" type=41 000a000842f5d00996f90b13"
        << "";
    // The payload is as short as the capture left it, while the header still announces the full
    // counts.
    QTest::newRow("dns_udp_2 answer cut by the capture") << "dns_udp_2.pcap" << 1 << "" << "section counts";
    QTest::newRow("dns-zlip-1 pointer loop") << "dns-zlip-1.pcap" << 0 << "" << "does not point backwards";
    QTest::newRow("dns-zlip-2 pointer loop") << "dns-zlip-2.pcap" << 0 << "" << "does not point backwards";
    QTest::newRow("dns-zlip-3 pointer loop") << "dns-zlip-3.pcap" << 0 << "" << "does not point backwards";
    // The expected reason is the counts and not the pointer: this datagram has to be refused
    // before the pointer is judged.
    QTest::newRow("dns_fwdptr forward pointer") << "dns_fwdptr.pcap" << 0 << "" << "section counts";
    QTest::newRow("dns-badlabel") << "dns-badlabel.pcap" << 0 << "" << "section counts";
}

void tst_DnsCodec::tcpdumpCaptures()
{
    QFETCH(QString, capture);
    QFETCH(int, packet);
    QFETCH(QString, expected);
    QFETCH(QString, reason);
    const QList<QByteArray> payloads = pcapPayloads(dataPath("dns-pcaps-tcpdump/" + capture));
    // A missing capture gives an empty list, so the test fails here with the file's name instead
    // of reading past the list.
    QVERIFY2(packet < payloads.size(), qPrintable(capture));
    QString failure;
    Response r(Dns::decodeDatagram(payloads.at(packet), &failure));
    if (expected.isEmpty()) {
        QVERIFY2(!r, qPrintable(r ? describe(*r) : QString()));
        // The check for an empty failure is needed because contains() is true for an empty reason,
        // so a refusal without a message could pass.
        QVERIFY2(!failure.isEmpty() && failure.contains(reason), qPrintable(failure));
        return;
    }
    QVERIFY2(r, qPrintable(failure));
    QCOMPARE(describe(*r), expected);
}

void tst_DnsCodec::cAresMessages()
{
    // Mostly malformed on purpose: each must give a response or a reason,
    // never a crash, a hang or an out-of-bounds read (the sanitizer build
    // runs this too).
    const QDir dir(dataPath("dns-messages-c-ares"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this, a missing or emptied folder would let the loop run zero times and the test say
    // nothing.
    QVERIFY(files.size() > 70);
    int decoded = 0;
    for (const QString &name : files) {
        if (name.startsWith("LICENSE"))
            continue;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString failure;
        Response r(Dns::decodeDatagram(file.readAll(), &failure));
        // Exactly one of the two must be given: a response with an empty reason, or no response
        // with a reason. Both or neither fails, and the message names the file.
        QVERIFY2(bool(r) == failure.isEmpty(), qPrintable(name + ": " + failure));
        decoded += r ? 1 : 0;
    }
    // A decoder that refused everything would satisfy the loop, so at least two messages have to
    // decode.
    QVERIFY(decoded >= 2);

    QFile a(dir.filePath("answer_a"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    Response ra(Dns::parseResponse(a.readAll()));
    QVERIFY(ra);
    QCOMPARE(ra->answers.size(), 1);
    QCOMPARE(ra->answers.at(0)->name, QStringLiteral("www.google.com"));
    QCOMPARE(ra->answers.at(0)->valueText(), QStringLiteral("1.2.3.4"));

    // Its AAAA record carries the four bytes 1.2.3.4: not an IPv6 address.
    QFile aaaa(dir.filePath("answer_aaaa"));
    QVERIFY(aaaa.open(QIODevice::ReadOnly));
    QString failure;
    QVERIFY(!Response(Dns::decodeDatagram(aaaa.readAll(), &failure)));
    // The reason is checked too, so that a refusal for some other cause, such as an unreadable
    // file, does not pass.
    QVERIFY2(failure.contains("AAAA record data shorter than 16 bytes"), qPrintable(failure));
}

// This main creates no application object, which suffices because the tests run no event loop. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_APPLESS_MAIN(tst_DnsCodec)
#include "tst_dnscodec.moc"
