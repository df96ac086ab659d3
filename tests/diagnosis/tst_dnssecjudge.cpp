// What the DNSSEC check says for each state of a chain: the log lines and
// findings, the quiet of an unsigned zone, the warning before the earliest
// signature runs out, and a clock that is off instead of blamed signatures.

#include <QtTest>

#include "advice.h"
#include "dnssecjudge.h"

namespace {

constexpr qint64 now = 1790812800;  // 2026-10-01 00:00 UTC
constexpr qint64 day = 86400;

Chain::Result result(Chain::State state, Chain::Fault fault = Chain::Fault::None, const QString &reason = QString())
{
    Chain::Result r;
    r.state = state;
    r.fault = fault;
    r.reason = reason;
    r.chain = QStringLiteral(". > test > good.test");
    r.zoneAt = QStringLiteral("good.test");
    r.subject = QStringLiteral("good.test A");
    r.earliestExpiration = now + 20 * day;
    return r;
}

} // namespace

Q_DECLARE_METATYPE(Chain::Result)

class tst_DnssecJudge : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
};

void tst_DnssecJudge::verdicts_data()
{
    QTest::addColumn<Chain::Result>("chain");
    QTest::addColumn<bool>("hasDs");
    QTest::addColumn<qint64>("clockOffset");  // 0: not known
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("args");  // of the first finding

    using S = Chain::State;
    using F = Chain::Fault;
    const QString zone = QStringLiteral("good.test");
    QTest::newRow("secure") << result(S::Secure) << true << qint64(0)
                            << QStringList{"+ DNSSEC of good.test validates from the root (. > test > good.test)"}
                            << QStringList() << QStringList();
    Chain::Result soon = result(S::Secure);
    soon.earliestExpiration = now + 2 * day;
    soon.earliestSubject = QStringLiteral("good.test SOA");
    QTest::newRow("secure, expires in two days")
        << soon << true << qint64(0)
        << QStringList{"+ DNSSEC of good.test validates from the root (. > test > good.test)",
                       "- DNSSEC signatures of good.test expire on 2026-10-03 00:00 UTC (good.test SOA)"}
        << QStringList{"dnssec-expiring"} << QStringList{zone, DnssecJudge::rowDate(now + 2 * day)};
    QTest::newRow("secure, expires in two days, clock off by two hours")
        << soon << true << qint64(7200)
        << QStringList{"+ DNSSEC of good.test validates from the root (. > test > good.test)",
                       "- DNSSEC dates of good.test not judged: this computer's clock is off by 2 h 0 min"}
        << QStringList() << QStringList();
    QTest::newRow("unsigned, its absence proven") << result(S::Insecure, F::None, "no DS at test") << false << qint64(0)
                                                  << QStringList() << QStringList() << QStringList();
    QTest::newRow("signed under an unsigned parent")
        << result(S::Insecure, F::None, "no DS at test") << true << qint64(0)
        << QStringList{"DNSSEC of good.test is insecure: no DS at test"} << QStringList() << QStringList();
    QTest::newRow("only an unsupported algorithm")
        << result(S::Insecure, F::None, "algorithm 12 not supported") << true << qint64(0)
        << QStringList{"DNSSEC of good.test is insecure: algorithm 12 not supported"} << QStringList() << QStringList();
    Chain::Result expired = result(S::Bogus, F::Expired, "signature of good.test A expired on 2026-09-21 00:00 UTC");
    expired.when = now - 10 * day;
    QTest::newRow("expired") << expired << true << qint64(0)
                             << QStringList{"- DNSSEC of good.test is bogus: signature of good.test A expired on 2026-09-21 00:00 UTC"}
                             << QStringList{"dnssec-expired"} << QStringList{zone, DnssecJudge::rowDate(now - 10 * day)};
    QTest::newRow("expired, but the clock is a day ahead")
        << expired << true << qint64(day)
        << QStringList{"- DNSSEC of good.test is bogus: signature of good.test A expired on 2026-09-21 00:00 UTC",
                       "- DNSSEC dates of good.test not judged: this computer's clock is off by 1 d 0 h"}
        << QStringList() << QStringList();
    QTest::newRow("expired, the clock off by less than an hour")
        << expired << true << qint64(1800)
        << QStringList{"- DNSSEC of good.test is bogus: signature of good.test A expired on 2026-09-21 00:00 UTC"}
        << QStringList{"dnssec-expired"} << QStringList{zone, DnssecJudge::rowDate(now - 10 * day)};
    Chain::Result notYet = result(S::Bogus, F::NotYetValid, "signature of good.test A not valid before 2026-10-06 00:00 UTC");
    notYet.when = now + 5 * day;
    QTest::newRow("not yet valid") << notYet << true << qint64(0)
                                   << QStringList{"- DNSSEC of good.test is bogus: signature of good.test A not valid before 2026-10-06 00:00 UTC"}
                                   << QStringList{"dnssec-not-yet-valid"} << QStringList{zone, DnssecJudge::rowDate(now + 5 * day)};
    Chain::Result notSigning = result(S::Bogus, F::KeyNotSigning, "DNSKEY not signed by the key of DS 4242");
    notSigning.dsTag = 4242;
    notSigning.dsKeyInZone = true;
    QTest::newRow("DS key in the zone, not signing")
        << notSigning << true << qint64(0) << QStringList{"- DNSSEC of good.test is bogus: DNSKEY not signed by the key of DS 4242"}
        << QStringList{"dnssec-key-not-signing"} << QStringList{zone, "4242"};
    notSigning.dsKeyInZone = false;
    QTest::newRow("DS key not in the zone: the name-server check's row")
        << notSigning << true << qint64(0) << QStringList{"- DNSSEC of good.test is bogus: DNSKEY not signed by the key of DS 4242"}
        << QStringList() << QStringList();
    QTest::newRow("bad signature") << result(S::Bogus, F::BadSignature, "bad signature over good.test A") << true << qint64(0)
                                   << QStringList{"- DNSSEC of good.test is bogus: bad signature over good.test A"}
                                   << QStringList{"dnssec-bad-signature"} << QStringList{zone, "good.test A"};
    QTest::newRow("missing signature") << result(S::Bogus, F::MissingSignature, "no signature over good.test A") << true
                                       << qint64(0) << QStringList{"- DNSSEC of good.test is bogus: no signature over good.test A"}
                                       << QStringList{"dnssec-missing-signature"} << QStringList{zone, "good.test A"};
    Chain::Result noDenial = result(S::Bogus, F::NoDenial, "no proof that good.test has no DS");
    noDenial.zoneAt = QStringLiteral("test");
    noDenial.atZone = true;
    QTest::newRow("unsigned, the parent proves nothing")
        << noDenial << false << qint64(0) << QStringList{"- DNSSEC of good.test is bogus: no proof that good.test has no DS"}
        << QStringList{"dnssec-no-denial"} << QStringList{"test"};
    noDenial.atZone = false;
    QTest::newRow("unsigned, a cut above proves nothing: not this zone's fault")
        << noDenial << false << qint64(0) << QStringList() << QStringList() << QStringList();
    QTest::newRow("unsigned, the root's key unknown")
        << result(S::Bogus, F::KeyNotSigning, "DNSKEY not signed by the key of DS 20326") << false << qint64(0)
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("no crypto in this build")
        << result(S::Indeterminate, F::None, "no crypto") << true << qint64(0)
        << QStringList{"DNSSEC of good.test is indeterminate: no crypto"} << QStringList() << QStringList();
}

void tst_DnssecJudge::verdicts()
{
    QFETCH(Chain::Result, chain);
    QFETCH(bool, hasDs);
    QFETCH(qint64, clockOffset);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, args);
    DnssecJudge::Input in;
    in.zone = QStringLiteral("good.test");
    in.zoneHasDs = hasDs;
    in.chain = chain;
    in.now = now;
    in.clockKnown = clockOffset != 0;
    in.clockOffset = clockOffset;
    const DnssecJudge::Verdict v = DnssecJudge::judge(in);
    QCOMPARE(v.logLines, lines);
    QStringList got;
    for (const DnssecJudge::Note &n : v.notes) {
        got << n.code;
        QVERIFY2(Advice::has(n.code), qPrintable(n.code));
        QVERIFY2(!Advice::text(n.code, n.args).contains(QLatin1Char('%')), qPrintable(Advice::text(n.code, n.args)));
    }
    QCOMPARE(got, codes);
    if (!codes.isEmpty())
        QCOMPARE(v.notes.first().args, args);
}

QTEST_APPLESS_MAIN(tst_DnssecJudge)
#include "tst_dnssecjudge.moc"
