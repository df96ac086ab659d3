// RRSIG checks against the examples of RFC 5702 (RSA/SHA-256, RSA/SHA-512),
// RFC 6605 (ECDSA P-256, P-384: randomized signatures, so the RFC's own are
// verified) and RFC 8080 with its erratum 4935 (Ed25519, Ed448); the data
// they sign in canonical form and order; label counts with wildcards; and
// RRSIG times across the 2106 wrap.

#include <QtTest>

#include "canonical.h"
#include "dnscodes.h"
#include "records.h"
#include "serialtime.h"
#include "signature.h"

#include <QDateTime>

#include <memory>

namespace {

quint32 rrsigTime(const char *text)
{
    // "YYYYMMDDHHmmSS" (RFC 4034 3.2) or seconds since 1970.
    const QString s = QString::fromLatin1(text);
    if (s.size() != 14)
        return s.toUInt();
    QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyyMMddHHmmss"));
    t.setTimeSpec(Qt::UTC);
    return quint32(t.toSecsSinceEpoch());
}

template <typename T>
std::shared_ptr<T> make(const char *owner, quint32 type, quint32 ttl = 3600)
{
    auto r = std::make_shared<T>();
    r->name = QString::fromLatin1(owner);
    r->type = type;
    r->dnsClass = DnsCode::classIn;
    r->ttl = ttl;
    return r;
}

std::shared_ptr<record::A> a(const char *owner, const char *address)
{
    auto r = make<record::A>(owner, DnsCode::typeA);
    r->address = QString::fromLatin1(address);
    return r;
}

std::shared_ptr<record::MX> mx(const char *owner, quint16 preference, const char *exchange)
{
    auto r = make<record::MX>(owner, DnsCode::typeMx);
    r->preference = preference;
    r->exchange = QString::fromLatin1(exchange);
    return r;
}

std::shared_ptr<record::RRSIG> rrsig(const char *owner, quint16 covered, quint8 algorithm, quint8 labels,
                                     const char *expiration, const char *inception, quint16 tag,
                                     const char *signer, const char *signature)
{
    auto r = make<record::RRSIG>(owner, DnsCode::typeRrsig);
    r->typeCovered = covered;
    r->algorithm = algorithm;
    r->labels = labels;
    r->originalTtl = 3600;
    r->expiration = rrsigTime(expiration);
    r->inception = rrsigTime(inception);
    r->keyTag = tag;
    r->signerName = QString::fromLatin1(signer);
    r->signature = QByteArray::fromBase64(signature);
    return r;
}

using RecordPtr = std::shared_ptr<DnsRecord>;
using SigPtr = std::shared_ptr<record::RRSIG>;

} // namespace

Q_DECLARE_METATYPE(RecordPtr)
Q_DECLARE_METATYPE(SigPtr)

class tst_DnssecSignature : public QObject
{
    Q_OBJECT

private slots:
    void rfcExamples_data();
    void rfcExamples();
    void canonicalOrder();
    void canonicalRdata_data();
    void canonicalRdata();
    void nameOrder_data();
    void nameOrder();
    void labelCounts_data();
    void labelCounts();
    void serialTime_data();
    void serialTime();
    void damagedInput_data();
    void damagedInput();
};

void tst_DnssecSignature::rfcExamples_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("key");  // base64
    QTest::addColumn<RecordPtr>("record");
    QTest::addColumn<SigPtr>("signature");

    QTest::newRow("RFC 5702 6.1, RSA/SHA-256")
        << 8
        << QByteArray("AwEAAcFcGsaxxdgiuuGmCkVImy4h99CqT7jwY3pexPGcnUFtR2Fh36BponcwtkZ4cAgtvd4Qs8PkxUdp6p/DlUmObdk=")
        << RecordPtr(a("www.example.net", "192.0.2.91"))
        << rrsig("www.example.net", 1, 8, 3, "20300101000000", "20000101000000", 9033, "example.net",
                 "kRCOH6u7l0QGy9qpC9l1sLncJcOKFLJ7GhiUOibu4teYp5VE9RncriShZNz85mwlMgNEacFYK/lPtPiVYP4bwg==");
    QTest::newRow("RFC 5702 6.2, RSA/SHA-512")
        << 10
        << QByteArray("AwEAAdHoNTOW+et86KuJOWRDp1pndvwb6Y83nSVXXyLA3DLroROUkN6X0O6pnWnjJQujX/AyhqFDxj13tOnD9u/1kTg7cV6rklMrZDtJ"
                      "CQ5PCl/D7QNPsgVsMu1J2Q8gpMpztNFLpPBz1bWXjDtaR7ZQBlZ3PFY12ZTSncorffcGmhOL")
        << RecordPtr(a("www.example.net", "192.0.2.91"))
        << rrsig("www.example.net", 1, 10, 3, "20300101000000", "20000101000000", 3740, "example.net",
                 "tsb4wnjRUDnB1BUi+t6TMTXThjVnG+eCkWqjvvjhzQL1d0YRoOe0CbxrVDYd0xDtsuJRaeUw1ep94PzEWzr0iGYgZBWm/zpq+9fOuag"
                 "YJRfDqfReKBzMweOLDiNa8iP5g9vMhpuv6OPlvpXwm9Sa9ZXIbNl1MBGk0fthPgxdDLw=");
    QTest::newRow("RFC 6605 6.1, ECDSA P-256")
        << 13
        << QByteArray("GojIhhXUN/u4v54ZQqGSnyhWJwaubCvTmeexv7bR6edbkrSqQpF64cYbcB7wNcP+e+MAnLr+Wi9xMWyQLc8NAA==")
        << RecordPtr(a("www.example.net", "192.0.2.1"))
        << rrsig("www.example.net", 1, 13, 3, "20100909100439", "20100812100439", 55648, "example.net",
                 "qx6wLYqmh+l9oCKTN6qIc+bw6ya+KJ8oMz0YP107epXAyGmt+3SNruPFKG7tZoLBLlUzGGus7ZwmwWep666VCw==");
    QTest::newRow("RFC 6605 6.2, ECDSA P-384")
        << 14
        << QByteArray("xKYaNhWdGOfJ+nPrL8/arkwf2EY3MDJ+SErKivBVSum1w/egsXvSADtNJhyem5RCOpgQ6K8X1DRSEkrbYQ+OB+v8"
                      "/uX45NBwY8rp65F6Glur8I/mlVNgF6W/qTI37m40")
        << RecordPtr(a("www.example.net", "192.0.2.1"))
        << rrsig("www.example.net", 1, 14, 3, "20100909102025", "20100812102025", 10771, "example.net",
                 "/L5hDKIvGDyI1fcARX3z65qrmPsVz73QD1Mr5CEqOiLP95hxQouuroGCeZOvzFaxsT8Glr74hbavRKayJNuydCuz"
                 "WTSSPdz7wnqXL5bdcJzusdnI0RSMROxxwGipWcJm");
    QTest::newRow("RFC 8080 6 (erratum 4935), Ed25519, example 1")
        << 15 << QByteArray("l02Woi0iS8Aa25FQkUd9RMzZHJpBoRQwAQEX1SxZJA4=")
        << RecordPtr(mx("example.com", 10, "mail.example.com"))
        << rrsig("example.com", 15, 15, 2, "1440021600", "1438207200", 3613, "example.com",
                 "oL9krJun7xfBOIWcGHi7mag5/hdZrKWw15jPGrHpjQeRAvTdszaPD+QLs3fx8A4M3e23mRZ9VrbpMngwcrqNAg==");
    QTest::newRow("RFC 8080 6 (erratum 4935), Ed25519, example 2")
        << 15 << QByteArray("zPnZ/QwEe7S8C5SPz2OfS5RR40ATk2/rYnE9xHIEijs=")
        << RecordPtr(mx("example.com", 10, "mail.example.com"))
        << rrsig("example.com", 15, 15, 2, "1440021600", "1438207200", 35217, "example.com",
                 "zXQ0bkYgQTEFyfLyi9QoiY6D8ZdYo4wyUhVioYZXFdT410QPRITQSqJSnzQoSm5poJ7gD7AQR0O7KuI5k2pcBg==");
    QTest::newRow("RFC 8080 6 (erratum 4935), Ed448, example 3")
        << 16 << QByteArray("3kgROaDjrh0H2iuixWBrc8g2EpBBLCdGzHmn+G2MpTPhpj/OiBVHHSfPodx1FYYUcJKm1MDpJtIA")
        << RecordPtr(mx("example.com", 10, "mail.example.com"))
        << rrsig("example.com", 15, 16, 2, "1440021600", "1438207200", 9713, "example.com",
                 "3cPAHkmlnxcDHMyg7vFC34l0blBhuG1qpwLmjInI8w1CMB29FkEAIJUA0amxWndkmnBZ6SKiwZSAxGILn/NBtOXft0+Gj7FSvOKx"
                 "E/07+4RQvE581N3Aj/JtIyaiYVdnYtyMWbSNyGEY2213WKsJlwEA");
    QTest::newRow("RFC 8080 6 (erratum 4935), Ed448, example 4")
        << 16 << QByteArray("kkreGWoccSDmUBGAe7+zsbG6ZAFQp+syPmYUurBRQc3tDjeMCJcVMRDmgcNLp5HlHAMy12VoISsA")
        << RecordPtr(mx("example.com", 10, "mail.example.com"))
        << rrsig("example.com", 15, 16, 2, "1440021600", "1438207200", 38353, "example.com",
                 "E1/oLjSGIbmLny/4fcgM1z4oL6aqo+izT3urCyHyvEp4Sp8Syg1eI+lJ57CSnZqjJP41O/9l4m0AsQ4f7qI1gVnML8vWWiyW2KXh"
                 "T9kuAICUSxv5OWbf81Rq7Yu60npabODB0QFPb/rkW3kUZmQ0YQUA");
}

void tst_DnssecSignature::rfcExamples()
{
    QFETCH(int, algorithm);
    QFETCH(QByteArray, key);
    QFETCH(RecordPtr, record);
    QFETCH(SigPtr, signature);
    const QByteArray publicKey = QByteArray::fromBase64(key);
    const QByteArray data = Canonical::signedData(*signature, {record.get()});
    QVERIFY(!data.isEmpty());
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, data, signature->signature), Signature::Result::Valid);

    // The owner in capitals signs the same (RFC 4034 6.2)...
    record->name = record->name.toUpper();
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, Canonical::signedData(*signature, {record.get()}),
                               signature->signature),
             Signature::Result::Valid);
    // ... another TTL in the set does not count, the original TTL does.
    record->ttl = 5;
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, Canonical::signedData(*signature, {record.get()}),
                               signature->signature),
             Signature::Result::Valid);
    record::RRSIG otherTtl = *signature;
    otherTtl.originalTtl = 3599;
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, Canonical::signedData(otherTtl, {record.get()}),
                               signature->signature),
             Signature::Result::Invalid);
    // One bit of the signature or of the data flipped.
    QByteArray flipped = signature->signature;
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x01);
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, data, flipped), Signature::Result::Invalid);
    QByteArray otherData = data;
    otherData[otherData.size() - 1] = char(otherData.at(otherData.size() - 1) ^ 0x01);
    QCOMPARE(Signature::verify(quint8(algorithm), publicKey, otherData, signature->signature), Signature::Result::Invalid);
}

void tst_DnssecSignature::canonicalOrder()
{
    // RFC 4034 6.3: the records sorted by their data as unsigned octets,
    // duplicates once, whatever order they came in.
    const auto first = a("x.test", "192.0.2.10");
    const auto second = a("x.test", "192.0.2.9");
    const auto third = a("X.TEST", "198.51.100.1");
    const auto again = a("x.test", "192.0.2.10");
    record::RRSIG sig;
    sig.typeCovered = 1;
    sig.algorithm = 13;
    sig.labels = 2;
    sig.originalTtl = 300;
    sig.signerName = QStringLiteral("test");
    const QByteArray sorted = Canonical::signedData(sig, {second.get(), first.get(), third.get()});
    QCOMPARE(Canonical::signedData(sig, {third.get(), first.get(), second.get()}), sorted);
    QCOMPARE(Canonical::signedData(sig, {first.get(), again.get(), third.get(), second.get()}), sorted);
    // 192.0.2.9 (c0000209) before 192.0.2.10 (c000020a) before 198.51.100.1.
    const QByteArray rr = QByteArray::fromHex("0178047465737400" "0001" "0001" "0000012c" "0004");
    const QByteArray head = QByteArray::fromHex("0001" "0d" "02" "0000012c" "00000000" "00000000" "0000") +
                            QByteArray::fromHex("047465737400");
    QCOMPARE(sorted.toHex(), (head + rr + QByteArray::fromHex("c0000209") + rr + QByteArray::fromHex("c000020a") + rr
                              + QByteArray::fromHex("c6336401")).toHex());
}

void tst_DnssecSignature::canonicalRdata_data()
{
    QTest::addColumn<RecordPtr>("record");
    QTest::addColumn<QByteArray>("rdata");  // hex

    auto ns = make<record::NS>("x.test", DnsCode::typeNs);
    ns->nsdname = QStringLiteral("NS1.Orvena.RU");
    QTest::newRow("NS: the name lower-cased") << RecordPtr(ns) << QByteArray("036e7331066f7276656e61027275" "00");
    auto soa = make<record::SOA>("x.test", DnsCode::typeSoa);
    soa->mname = QStringLiteral("A.test");
    soa->rname = QStringLiteral("B.test");
    soa->serial = 1;
    soa->refresh = 2;
    soa->retry = 3;
    soa->expire = 4;
    soa->minimum = 5;
    QTest::newRow("SOA: both names lower-cased")
        << RecordPtr(soa)
        << QByteArray("0161047465737400" "0162047465737400" "00000001" "00000002" "00000003" "00000004" "00000005");
    auto nsec = make<record::NSEC>("x.test", DnsCode::typeNsec);
    nsec->nextName = QStringLiteral("Y.test");
    nsec->typeBitmaps = QByteArray::fromHex("000620000000000380");
    QTest::newRow("NSEC: the next name as it is (RFC 6840 5.1)")
        << RecordPtr(nsec) << QByteArray("0159047465737400" "000620000000000380");
    QTest::newRow("AAAA") << RecordPtr([] {
        auto r = make<record::AAAA>("x.test", DnsCode::typeAaaa);
        r->address = QStringLiteral("2001:db8::1");
        return r;
    }()) << QByteArray("20010db8000000000000000000000001");
    QTest::newRow("MX") << RecordPtr(mx("x.test", 10, "Mail.X.test")) << QByteArray("000a" "046d61696c" "0178" "0474657374" "00");
}

void tst_DnssecSignature::canonicalRdata()
{
    QFETCH(RecordPtr, record);
    QFETCH(QByteArray, rdata);
    bool ok = false;
    QCOMPARE(Canonical::rdata(*record, &ok).toHex(), rdata);
    QVERIFY(ok);
}

void tst_DnssecSignature::nameOrder_data()
{
    // RFC 4034 6.1's example zone, in its canonical order.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("RFC 4034 6.1") << QStringList{
        QStringLiteral("example"), QStringLiteral("a.example"), QStringLiteral("yljkjljk.a.example"),
        QStringLiteral("Z.a.example"), QStringLiteral("zABC.a.EXAMPLE"), QStringLiteral("z.example"),
        QString::fromLatin1("\001.z.example"), QStringLiteral("*.z.example"), QString::fromLatin1("\200.z.example")};
    QTest::newRow("the root first, then the TLDs")
        << QStringList{QString(), QStringLiteral("ru"), QStringLiteral("good.ru"), QStringLiteral("test")};
}

void tst_DnssecSignature::nameOrder()
{
    QFETCH(QStringList, names);
    for (int i = 0; i + 1 < names.size(); ++i) {
        QVERIFY2(Canonical::compareNames(names[i], names[i + 1]) < 0, qPrintable(names[i] + " < " + names[i + 1]));
        QVERIFY2(Canonical::compareNames(names[i + 1], names[i]) > 0, qPrintable(names[i + 1] + " > " + names[i]));
    }
    QCOMPARE(Canonical::compareNames(QStringLiteral("Z.a.example"), QStringLiteral("z.A.Example")), 0);
}

void tst_DnssecSignature::labelCounts_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("rrsigLabels");
    QTest::addColumn<int>("ownerLabels");
    QTest::addColumn<QString>("signedOwner");  // null: the RRSIG cannot be for this owner
    QTest::newRow("plain name") << "www.example.net" << 3 << 3 << "www.example.net";
    QTest::newRow("the root") << "" << 0 << 0 << "";
    QTest::newRow("a wildcard owner does not count its star") << "*.example.net" << 2 << 2 << "*.example.net";
    QTest::newRow("expanded from *.example.net") << "a.b.example.net" << 2 << 4 << "*.example.net";
    QTest::newRow("expanded from *.b.example.net") << "a.b.example.net" << 3 << 4 << "*.b.example.net";
    QTest::newRow("expanded from the root's wildcard") << "a.b" << 0 << 2 << "*";
    QTest::newRow("more labels than the owner has") << "example.net" << 3 << 2 << QString();
}

void tst_DnssecSignature::labelCounts()
{
    QFETCH(QString, owner);
    QFETCH(int, rrsigLabels);
    QFETCH(int, ownerLabels);
    QFETCH(QString, signedOwner);
    QCOMPARE(Canonical::labelCount(owner), ownerLabels);
    QCOMPARE(Canonical::signedOwner(owner, rrsigLabels), signedOwner);
    QCOMPARE(Canonical::signedOwner(owner, rrsigLabels).isNull(), signedOwner.isNull());
}

void tst_DnssecSignature::serialTime_data()
{
    QTest::addColumn<quint32>("inception");
    QTest::addColumn<quint32>("expiration");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("window");
    QTest::addColumn<qint64>("expiresAt");  // expiration as seconds since 1970, seen from now
    const qint64 wrap = qint64(1) << 32;    // 2106-02-07 06:28:16 UTC
    QTest::newRow("inside") << 100u << 300u << qint64(200) << int(SerialTime::Window::Valid) << qint64(300);
    QTest::newRow("at the expiration") << 100u << 300u << qint64(300) << int(SerialTime::Window::Valid) << qint64(300);
    QTest::newRow("a second late") << 100u << 300u << qint64(301) << int(SerialTime::Window::Expired) << qint64(300);
    QTest::newRow("a second early") << 100u << 300u << qint64(99) << int(SerialTime::Window::NotYetValid) << qint64(300);
    QTest::newRow("across the 2106 wrap, before it")
        << quint32(wrap - 1000) << 1000u << wrap - 10 << int(SerialTime::Window::Valid) << wrap + 1000;
    QTest::newRow("across the 2106 wrap, after it")
        << quint32(wrap - 1000) << 1000u << wrap + 10 << int(SerialTime::Window::Valid) << wrap + 1000;
    QTest::newRow("after the wrap, expired before it")
        << quint32(wrap - 2000) << quint32(wrap - 1000) << wrap + 10 << int(SerialTime::Window::Expired) << wrap - 1000;
    QTest::newRow("2026, valid a month")
        << 1790812800u << 1793491200u << qint64(1790812800 + 86400) << int(SerialTime::Window::Valid) << qint64(1793491200);
}

void tst_DnssecSignature::serialTime()
{
    QFETCH(quint32, inception);
    QFETCH(quint32, expiration);
    QFETCH(qint64, now);
    QFETCH(int, window);
    QFETCH(qint64, expiresAt);
    QCOMPARE(int(SerialTime::window(inception, expiration, now)), window);
    QCOMPARE(SerialTime::nearNow(expiration, now), expiresAt);
    QVERIFY(SerialTime::before(0xffffff00u, 0x10u));
    QVERIFY(!SerialTime::before(0x10u, 0xffffff00u));
    QVERIFY(!SerialTime::before(0u, 0x80000000u) && !SerialTime::before(0x80000000u, 0u));
}

void tst_DnssecSignature::damagedInput_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("result");
    const QByteArray p256 = QByteArray::fromBase64("GojIhhXUN/u4v54ZQqGSnyhWJwaubCvTmeexv7bR6edbkrSqQpF64cYbcB7wNcP+e+MAnLr+Wi9xMWyQLc8NAA==");
    QTest::newRow("ECDSA key one byte short") << 13 << p256.left(63) << QByteArray(64, '\1') << int(Signature::Result::BadKey);
    QTest::newRow("ECDSA point not on the curve") << 13 << QByteArray(64, '\1') << QByteArray(64, '\1') << int(Signature::Result::BadKey);
    QTest::newRow("ECDSA signature of 63 bytes") << 13 << p256 << QByteArray(63, '\1') << int(Signature::Result::Invalid);
    QTest::newRow("RSA key without a modulus") << 8 << QByteArray::fromHex("03010001") << QByteArray(64, '\1') << int(Signature::Result::BadKey);
    QTest::newRow("RSA exponent length past the key") << 8 << QByteArray::fromHex("ff0101") << QByteArray(64, '\1') << int(Signature::Result::BadKey);
    QTest::newRow("Ed25519 key of 31 bytes") << 15 << QByteArray(31, '\1') << QByteArray(64, '\1') << int(Signature::Result::BadKey);
    QTest::newRow("empty signature") << 15 << QByteArray::fromBase64("l02Woi0iS8Aa25FQkUd9RMzZHJpBoRQwAQEX1SxZJA4=") << QByteArray()
                                     << int(Signature::Result::Invalid);
    QTest::newRow("algorithm 12 (GOST)") << 12 << QByteArray(64, '\1') << QByteArray(64, '\1') << int(Signature::Result::Unsupported);
    QTest::newRow("algorithm 3 (DSA)") << 3 << QByteArray(64, '\1') << QByteArray(64, '\1') << int(Signature::Result::Unsupported);
}

void tst_DnssecSignature::damagedInput()
{
    QFETCH(int, algorithm);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, signature);
    QFETCH(int, result);
    QCOMPARE(int(Signature::verify(quint8(algorithm), key, QByteArrayLiteral("data"), signature)), result);
}

QTEST_APPLESS_MAIN(tst_DnssecSignature)
#include "tst_dnssecsignature.moc"
