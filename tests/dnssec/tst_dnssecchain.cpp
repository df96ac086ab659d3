// Whole chains of trust, built in memory with keys made for the test: the
// root, test. and good.test signed as a registry and a hosting provider sign
// them, then each fault a validating resolver answers SERVFAIL for, each way
// it gives up proving anything (insecure), and the earliest expiration.

#include <QtTest>

#include "chain.h"
#include "dnscodes.h"
#include "dnsresponse.h"
#include "records.h"
#include "testsigner.h"

#include <memory>

namespace {

// A fixed moment, so that the dates in the reasons are known.
constexpr qint64 now = 1790812800 + 10 * 86400;  // 2026-10-11 00:00 UTC
constexpr qint64 day = 86400;

enum class Case {
    Healthy,
    ZoneExpired,
    ZoneNotYetValid,
    DnskeyExpiresSoon,
    KeyPublishedNotSigning,
    DsKeyMissing,
    DamagedSignature,
    UnsignedSet,
    NoDsProven,
    NoDsUnproven,
    UnsupportedAlgorithm,
    Sha384Ds,
    WrongAnchor,
    Wildcard,
    DamagedParentDs,
};

template <typename T>
T *header(T *r, const QString &owner, quint32 type)
{
    r->name = owner;
    r->type = type;
    r->dnsClass = DnsCode::classIn;
    r->ttl = 3600;
    return r;
}

record::A *aRecord(const QString &owner, const char *address)
{
    auto *a = header(new record::A, owner, DnsCode::typeA);
    a->address = QString::fromLatin1(address);
    return a;
}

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

std::shared_ptr<DnsResponse> reply(QVector<DnsRecord *> answers, QVector<DnsRecord *> authority = {})
{
    auto r = std::make_shared<DnsResponse>();
    r->authoritative = true;
    r->answers = answers;
    r->authority = authority;
    return r;
}

// The set and one signature over it (none when signer is null).
QVector<DnsRecord *> signedSet(QVector<DnsRecord *> set, const TestZoneKey *signer, qint64 from = now - day,
                               qint64 until = now + 30 * day, int labels = -1)
{
    if (signer) {
        QVector<const DnsRecord *> records(set.begin(), set.end());
        set << signer->sign(records, from, until, labels);
    }
    return set;
}

struct World
{
    TestZoneKey root{QString()};
    TestZoneKey test{QStringLiteral("test")};
    TestZoneKey zone{QStringLiteral("good.test")};
    TestZoneKey other{QStringLiteral("good.test")};
    TestZoneKey stray{QStringLiteral("good.test")};  // in no DNSKEY set

    Chain::Input input(Case c)
    {
        Chain::Input in;
        in.now = now;
        in.anchor = {c == Case::WrongAnchor ? other.anchorLine() : root.anchorLine()};
        // The root and test., healthy in every case.
        in.cuts << Chain::Cut{QString(), nullptr, reply(signedSet({root.dnskey()}, &root))};
        in.cuts << Chain::Cut{QStringLiteral("test"), reply(signedSet({test.ds()}, &root)),
                              reply(signedSet({test.dnskey()}, &test))};

        // good.test's DS at test.
        std::shared_ptr<DnsResponse> ds;
        if (c == Case::NoDsProven || c == Case::NoDsUnproven) {
            auto *soa = header(new record::SOA, QStringLiteral("test"), DnsCode::typeSoa);
            soa->mname = QStringLiteral("ns.tld.lab");
            soa->rname = QStringLiteral("hostmaster.test");
            QVector<DnsRecord *> authority = signedSet({soa}, &test);
            if (c == Case::NoDsProven) {
                auto *nsec = header(new record::NSEC, QStringLiteral("good.test"), DnsCode::typeNsec);
                nsec->nextName = QStringLiteral("late.test");
                nsec->typeBitmaps = bitmap({quint16(DnsCode::typeNs), quint16(DnsCode::typeRrsig), quint16(DnsCode::typeNsec)});
                authority += signedSet({nsec}, &test);
            }
            ds = reply({}, authority);
        } else if (c == Case::UnsupportedAlgorithm) {
            record::DS *d = zone.ds();
            d->algorithm = 12;
            ds = reply(signedSet({d}, &test));
        } else if (c == Case::DsKeyMissing) {
            ds = reply(signedSet({stray.ds()}, &test));
        } else {
            ds = reply(signedSet({zone.ds(c == Case::Sha384Ds ? 4 : 2)}, &test));
            if (c == Case::DamagedParentDs) {
                auto *sig = static_cast<record::RRSIG *>(ds->answers.last());
                sig->signature[0] = char(sig->signature.at(0) ^ 0x40);
            }
        }

        // good.test's keys: its own, and another one beside it.
        QVector<DnsRecord *> keys{zone.dnskey(), other.dnskey()};
        std::shared_ptr<DnsResponse> dnskey;
        if (c == Case::KeyPublishedNotSigning) {
            dnskey = reply(signedSet(keys, &other));
        } else if (c == Case::DnskeyExpiresSoon) {
            dnskey = reply(signedSet(keys, &zone, now - day, now + 2 * day));
        } else {
            dnskey = reply(signedSet(keys, &zone));
        }
        in.cuts << Chain::Cut{QStringLiteral("good.test"), ds, dnskey};

        // The zone's own records.
        qint64 from = now - day, until = now + 30 * day;
        if (c == Case::ZoneExpired) {
            from = now - 40 * day;
            until = now - 10 * day;
        } else if (c == Case::ZoneNotYetValid) {
            from = now + 5 * day;
            until = now + 40 * day;
        }
        in.zoneReplies << reply(signedSet({aRecord(QStringLiteral("good.test"), "127.0.80.1")},
                                          c == Case::UnsignedSet ? nullptr : &zone, from, until));
        auto www = reply(signedSet({aRecord(QStringLiteral("www.good.test"), "127.0.80.1")}, &zone));
        if (c == Case::DamagedSignature) {
            auto *sig = static_cast<record::RRSIG *>(www->answers.last());
            sig->signature[10] = char(sig->signature.at(10) ^ 0x01);
        }
        in.zoneReplies << www;
        if (c == Case::Wildcard) {
            // x.good.test from *.good.test: the RRSIG counts two labels.
            in.zoneReplies << reply(signedSet({aRecord(QStringLiteral("*.good.test"), "127.0.80.7")}, &zone));
            auto expanded = reply(signedSet({aRecord(QStringLiteral("*.good.test"), "127.0.80.7")}, &zone, now - day,
                                            now + 30 * day, 2));
            expanded->answers.first()->name = QStringLiteral("x.good.test");
            expanded->answers.last()->name = QStringLiteral("x.good.test");
            in.zoneReplies << expanded;
        }
        return in;
    }
};

} // namespace

Q_DECLARE_METATYPE(Case)

class tst_DnssecChain : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void earliestExpiration();
};

void tst_DnssecChain::states_data()
{
    QTest::addColumn<Case>("scenario");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("chain");

    const int secure = int(Chain::State::Secure), insecure = int(Chain::State::Insecure),
              bogus = int(Chain::State::Bogus);
    const QString whole = QStringLiteral(". > test > good.test");
    QTest::newRow("healthy") << Case::Healthy << secure << int(Chain::Fault::None) << QString() << whole;
    QTest::newRow("DS of digest type 4 (SHA-384)") << Case::Sha384Ds << secure << int(Chain::Fault::None) << QString() << whole;
    QTest::newRow("wildcard expansion") << Case::Wildcard << secure << int(Chain::Fault::None) << QString() << whole;
    QTest::newRow("zone signatures expired")
        << Case::ZoneExpired << bogus << int(Chain::Fault::Expired)
        << "signature of good.test A expired on 2026-10-01 00:00 UTC" << QString();
    QTest::newRow("zone signatures not yet valid")
        << Case::ZoneNotYetValid << bogus << int(Chain::Fault::NotYetValid)
        << "signature of good.test A not valid before 2026-10-16 00:00 UTC" << QString();
    QTest::newRow("DS key published, DNSKEY set signed by another key")
        << Case::KeyPublishedNotSigning << bogus << int(Chain::Fault::KeyNotSigning) << "DNSKEY not signed by the key of DS *"
        << QString();
    QTest::newRow("DS key not in the zone")
        << Case::DsKeyMissing << bogus << int(Chain::Fault::KeyNotSigning) << "DNSKEY not signed by the key of DS *"
        << QString();
    QTest::newRow("damaged signature") << Case::DamagedSignature << bogus << int(Chain::Fault::BadSignature)
                                       << "bad signature over www.good.test A" << QString();
    QTest::newRow("damaged signature over the parent's DS") << Case::DamagedParentDs << bogus
                                                            << int(Chain::Fault::BadSignature)
                                                            << "bad signature over good.test DS" << QString();
    QTest::newRow("record set left unsigned") << Case::UnsignedSet << bogus << int(Chain::Fault::MissingSignature)
                                              << "no signature over good.test A" << QString();
    QTest::newRow("no DS, NSEC proves it") << Case::NoDsProven << insecure << int(Chain::Fault::None)
                                           << "no DS at test" << QStringLiteral(". > test");
    QTest::newRow("no DS, nothing proves it") << Case::NoDsUnproven << bogus << int(Chain::Fault::NoDenial)
                                              << "no proof that good.test has no DS" << QString();
    QTest::newRow("only an unsupported algorithm") << Case::UnsupportedAlgorithm << insecure << int(Chain::Fault::None)
                                                   << "algorithm 12 not supported" << whole;
    QTest::newRow("trust anchor of another key") << Case::WrongAnchor << bogus << int(Chain::Fault::KeyNotSigning)
                                                 << "DNSKEY not signed by the key of DS *" << QString();
}

void tst_DnssecChain::states()
{
    QFETCH(Case, scenario);
    QFETCH(int, state);
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QFETCH(QString, chain);
    World world;
    const Chain::Result result = Chain::validate(world.input(scenario));
    QVERIFY2(int(result.state) == state, qPrintable(result.reason));
    QCOMPARE(int(result.fault), fault);
    if (reason.endsWith(QLatin1Char('*')))
        QVERIFY2(result.reason.startsWith(reason.chopped(1)), qPrintable(result.reason));
    else
        QCOMPARE(result.reason, reason);
    if (!chain.isNull())
        QCOMPARE(result.chain, chain);
    if (scenario == Case::KeyPublishedNotSigning) {
        QVERIFY(result.dsKeyInZone);
        QCOMPARE(int(result.dsTag), int(world.zone.tag()));
    }
    if (scenario == Case::DsKeyMissing)
        QVERIFY(!result.dsKeyInZone);
    // Why an insecure chain is insecure, for a reader other than the log.
    Chain::Insecurity why = Chain::Insecurity::None;
    if (scenario == Case::NoDsProven)
        why = Chain::Insecurity::NoDs;
    if (scenario == Case::UnsupportedAlgorithm) {
        why = Chain::Insecurity::UnsupportedAlgorithm;
        QCOMPARE(int(result.unsupported), 12);
    }
    QCOMPARE(int(result.insecurity), int(why));
}

void tst_DnssecChain::earliestExpiration()
{
    World world;
    Chain::Result result = Chain::validate(world.input(Case::DnskeyExpiresSoon));
    QCOMPARE(int(result.state), int(Chain::State::Secure));
    QCOMPARE(result.earliestExpiration, now + 2 * day);
    QCOMPARE(result.earliestSubject, QStringLiteral("good.test DNSKEY"));
    result = Chain::validate(world.input(Case::Healthy));
    QCOMPARE(result.earliestExpiration, now + 30 * day);
}

QTEST_APPLESS_MAIN(tst_DnssecChain)
#include "tst_dnssecchain.moc"
