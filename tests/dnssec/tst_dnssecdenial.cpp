// NSEC3 hashes against RFC 5155 Appendix A (salt aabbccdd, 12 iterations),
// NSEC and NSEC3 coverage, and the proofs that a delegation has no DS:
// an NSEC or NSEC3 of the cut without DS, an opt-out span, and the records
// that prove nothing.

#include <QtTest>

#include "denial.h"
#include "dnscodes.h"
#include "records.h"

#include <memory>

namespace {

const QByteArray rfcSalt = QByteArray::fromHex("aabbccdd");
constexpr quint16 rfcIterations = 12;

// A bitmap of window 0 with the given types (RFC 4034 4.1.2).
QByteArray bitmap(const QVector<quint16> &types)
{
    QByteArray bits(32, '\0');
    int used = 0;
    for (quint16 t : types) {
        bits[t / 8] = char(bits.at(t / 8) | (0x80 >> (t % 8)));
        used = qMax(used, t / 8 + 1);
    }
    return QByteArray(1, '\0') + QByteArray(1, char(used)) + bits.left(used);
}

std::shared_ptr<record::NSEC> nsec(const char *owner, const char *next, const QVector<quint16> &types)
{
    auto n = std::make_shared<record::NSEC>();
    n->name = QString::fromLatin1(owner);
    n->type = DnsCode::typeNsec;
    n->nextName = QString::fromLatin1(next);
    n->typeBitmaps = bitmap(types);
    return n;
}

// An NSEC3 of zone whose owner hashes name (or lies just below it) and
// whose next hash lies just past it; flags 1 for opt-out.
std::shared_ptr<record::NSEC3> nsec3(const QString &zone, const QByteArray &ownerHash, const QByteArray &nextHash,
                                     quint8 flags, const QVector<quint16> &types)
{
    auto n = std::make_shared<record::NSEC3>();
    n->name = record::base32Hex(ownerHash).toLower() + QLatin1Char('.') + zone;
    n->type = DnsCode::typeNsec3;
    n->hashAlgorithm = 1;
    n->flags = flags;
    n->iterations = rfcIterations;
    n->salt = rfcSalt;
    n->nextHashedOwner = nextHash;
    n->typeBitmaps = bitmap(types);
    return n;
}

QByteArray hashOf(const char *name)
{
    return Denial::nsec3Hash(QString::fromLatin1(name), rfcSalt, rfcIterations);
}

// A hash one step above or below h (the last byte moved).
QByteArray nudged(QByteArray h, int by)
{
    h[h.size() - 1] = char(quint8(h.at(h.size() - 1)) + by);
    return h;
}

using NsecList = QVector<std::shared_ptr<record::NSEC>>;
using Nsec3List = QVector<std::shared_ptr<record::NSEC3>>;

} // namespace

Q_DECLARE_METATYPE(NsecList)
Q_DECLARE_METATYPE(Nsec3List)

class tst_DnssecDenial : public QObject
{
    Q_OBJECT

private slots:
    void nsec3Hashes_data();
    void nsec3Hashes();
    void nsecCoverage_data();
    void nsecCoverage();
    void noDs_data();
    void noDs();
};

void tst_DnssecDenial::nsec3Hashes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hash");  // base32hex, as the RFC prints it
    QTest::newRow("example") << "example" << "0p9mhaveqvm6t7vbl5lop2u3t2rp3tom";
    QTest::newRow("a.example") << "a.example" << "35mthgpgcu1qg68fab165klnsnk3dpvl";
    QTest::newRow("ai.example") << "ai.example" << "gjeqe526plbf1g8mklp59enfd789njgi";
    QTest::newRow("ns1.example") << "ns1.example" << "2t7b4g4vsa5smi47k61mv5bv1a22bojr";
    QTest::newRow("ns2.example") << "ns2.example" << "q04jkcevqvmu85r014c7dkba38o0ji5r";
    QTest::newRow("w.example") << "w.example" << "k8udemvp1j2f7eg6jebps17vp3n8i58h";
    QTest::newRow("*.w.example") << "*.w.example" << "r53bq7cc2uvmubfu5ocmm6pers9tk9en";
    QTest::newRow("x.w.example") << "x.w.example" << "b4um86eghhds6nea196smvmlo4ors995";
    QTest::newRow("y.w.example") << "y.w.example" << "ji6neoaepv8b5o6k4ev33abha8ht9fgc";
    QTest::newRow("x.y.w.example") << "x.y.w.example" << "2vptu5timamqttgl4luu9kg21e0aor3s";
    QTest::newRow("xx.example") << "xx.example" << "t644ebqk9bibcna874givr6joj62mlhv";
    QTest::newRow("capitals hash as lower case") << "A.EXAMPLE" << "35mthgpgcu1qg68fab165klnsnk3dpvl";
}

void tst_DnssecDenial::nsec3Hashes()
{
    QFETCH(QString, name);
    QFETCH(QString, hash);
    const QByteArray h = Denial::nsec3Hash(name, rfcSalt, rfcIterations);
    QCOMPARE(record::base32Hex(h).toLower(), hash);
    QCOMPARE(Denial::ownerHash(hash + QStringLiteral(".example")).toHex(), h.toHex());
}

void tst_DnssecDenial::nsecCoverage_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("covers");
    QTest::newRow("between") << "a.test" << "c.test" << "b.test" << true;
    QTest::newRow("the owner itself") << "a.test" << "c.test" << "a.test" << false;
    QTest::newRow("the next itself") << "a.test" << "c.test" << "c.test" << false;
    QTest::newRow("below the owner") << "a.test" << "c.test" << "x.a.test" << true;
    QTest::newRow("after next") << "a.test" << "c.test" << "d.test" << false;
    QTest::newRow("last NSEC, past its owner") << "z.test" << "test" << "zz.test" << true;
    QTest::newRow("last NSEC, before its owner") << "z.test" << "test" << "b.test" << false;
    QTest::newRow("case does not matter") << "A.test" << "C.TEST" << "b.Test" << true;
}

void tst_DnssecDenial::nsecCoverage()
{
    QFETCH(QString, owner);
    QFETCH(QString, next);
    QFETCH(QString, name);
    QFETCH(bool, covers);
    QCOMPARE(Denial::nsecCovers(owner, next, name), covers);
}

void tst_DnssecDenial::noDs_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<NsecList>("nsecs");
    QTest::addColumn<Nsec3List>("nsec3s");
    QTest::addColumn<int>("proof");
    using T = quint16;
    const T ns = T(DnsCode::typeNs), ds = T(DnsCode::typeDs), soa = T(DnsCode::typeSoa), rrsig = T(DnsCode::typeRrsig),
            nsecType = T(DnsCode::typeNsec), nsec3Type = T(DnsCode::typeNsec3);
    QTest::newRow("NSEC of the cut: NS, no DS")
        << "child.test" << "test" << NsecList{nsec("child.test", "d.test", {ns, rrsig, nsecType})} << Nsec3List()
        << int(Denial::NoDs::Proven);
    QTest::newRow("NSEC of the cut names DS")
        << "child.test" << "test" << NsecList{nsec("child.test", "d.test", {ns, ds, rrsig, nsecType})} << Nsec3List()
        << int(Denial::NoDs::NotProven);
    QTest::newRow("the child's own apex NSEC (SOA): the wrong side of the cut")
        << "child.test" << "test" << NsecList{nsec("child.test", "www.child.test", {ns, soa, rrsig, nsecType})}
        << Nsec3List() << int(Denial::NoDs::NotProven);
    QTest::newRow("NSEC of another name")
        << "child.test" << "test" << NsecList{nsec("a.test", "b.test", {ns, rrsig, nsecType})} << Nsec3List()
        << int(Denial::NoDs::NotProven);
    QTest::newRow("NSEC of the cut, but from another zone")
        << "child.test" << "ru" << NsecList{nsec("child.test", "d.test", {ns, rrsig, nsecType})} << Nsec3List()
        << int(Denial::NoDs::NotProven);
    QTest::newRow("nothing at all") << "child.test" << "test" << NsecList() << Nsec3List() << int(Denial::NoDs::NotProven);

    const QByteArray child = hashOf("ns1.example");
    QTest::newRow("NSEC3 of the cut: NS, no DS")
        << "ns1.example" << "example" << NsecList()
        << Nsec3List{nsec3(QStringLiteral("example"), child, nudged(child, 1), 0, {ns, rrsig})} << int(Denial::NoDs::Proven);
    QTest::newRow("NSEC3 of the cut names DS")
        << "ns1.example" << "example" << NsecList()
        << Nsec3List{nsec3(QStringLiteral("example"), child, nudged(child, 1), 0, {ns, ds, rrsig})}
        << int(Denial::NoDs::NotProven);
    const QByteArray apex = hashOf("example");
    const Nsec3List optOut{nsec3(QStringLiteral("example"), apex, nudged(apex, 1), 0, {ns, soa, rrsig, nsec3Type}),
                           nsec3(QStringLiteral("example"), nudged(child, -1), nudged(child, 1), 1, {ns})};
    QTest::newRow("opt-out NSEC3 covers the cut, the apex its closest encloser")
        << "ns1.example" << "example" << NsecList() << optOut << int(Denial::NoDs::OptOut);
    Nsec3List noOptOut = optOut;
    noOptOut[1] = nsec3(QStringLiteral("example"), nudged(child, -1), nudged(child, 1), 0, {ns});
    QTest::newRow("a covering NSEC3 without opt-out")
        << "ns1.example" << "example" << NsecList() << noOptOut << int(Denial::NoDs::NotProven);
    QTest::newRow("opt-out span without the closest encloser")
        << "ns1.example" << "example" << NsecList() << optOut.mid(1) << int(Denial::NoDs::NotProven);
}

void tst_DnssecDenial::noDs()
{
    QFETCH(QString, child);
    QFETCH(QString, parent);
    QFETCH(NsecList, nsecs);
    QFETCH(Nsec3List, nsec3s);
    QFETCH(int, proof);
    QVector<const record::NSEC *> n;
    for (const auto &r : nsecs)
        n << r.get();
    QVector<const record::NSEC3 *> n3;
    for (const auto &r : nsec3s)
        n3 << r.get();
    QCOMPARE(int(Denial::dsAbsence(child, parent, n, n3)), proof);
}

QTEST_APPLESS_MAIN(tst_DnssecDenial)
#include "tst_dnssecdenial.moc"
