// The WHOIS answers a batch keeps by the range they name: which addresses a
// kept answer stands for, which answers are kept, and the neighbour that
// waits for an answer under way instead of asking the same range again.

#include <QtTest>

#include "stoptoken.h"
#include "whoisranges.h"

#include <QThread>

namespace {

const QString ripe = QStringLiteral("whois.ripe.net");

QString answer(const QString &rangeLine, const QString &netname = QStringLiteral("MIRVALO-NET"))
{
    return QStringLiteral("%% Information related to the range\n\n") + rangeLine
           + QStringLiteral("\nnetname:        ") + netname + QStringLiteral("\nsource:         RIPE\n\n");
}

} // namespace

class tst_WhoisRanges : public QObject
{
    Q_OBJECT

private slots:
    void keptAnswerCovers_data();
    void keptAnswerCovers();
    void neighbourWaitsForTheAnswer();
    void stopEndsTheNeighboursWait();
};

void tst_WhoisRanges::keptAnswerCovers_data()
{
    QTest::addColumn<QString>("kept");       // the answer to the first query
    QTest::addColumn<QString>("asked");      // the address of that query
    QTest::addColumn<QString>("server");     // the server of the second query
    QTest::addColumn<QString>("address");    // its address
    QTest::addColumn<bool>("covered");

    const QString net80 = answer(QStringLiteral("inetnum:        127.0.80.0 - 127.0.80.255"));
    QTest::newRow("inside the range") << net80 << "127.0.80.1" << ripe << "127.0.80.200" << true;
    QTest::newRow("the range's last address") << net80 << "127.0.80.1" << ripe << "127.0.80.255" << true;
    QTest::newRow("outside the range") << net80 << "127.0.80.1" << ripe << "127.0.81.1" << false;
    QTest::newRow("another server's answer") << net80 << "127.0.80.1" << "whois.arin.net" << "127.0.80.2" << false;
    QTest::newRow("a wider range") << answer(QStringLiteral("inetnum:        127.0.0.0 - 127.0.255.255")) << "127.0.10.1"
                                   << ripe << "127.0.90.7" << true;
    QTest::newRow("inet6num prefix") << answer(QStringLiteral("inet6num:       2001:db8:80::/48")) << "2001:db8:80::1"
                                     << ripe << "2001:db8:80:ffff::2" << true;
    QTest::newRow("IPv4 answer, IPv6 address") << net80 << "127.0.80.1" << ripe << "2001:db8:80::1" << false;
    // Only answers a check could use are kept; the others are asked again.
    QTest::newRow("refusal") << QStringLiteral("%ERROR:201: access denied\n") << "127.0.80.1" << ripe << "127.0.80.2" << false;
    QTest::newRow("no netname") << QStringLiteral("inetnum:        127.0.80.0 - 127.0.80.255\n\n") << "127.0.80.1" << ripe
                                << "127.0.80.2" << false;
    QTest::newRow("failed query") << QString() << "127.0.80.1" << ripe << "127.0.80.1" << false;
}

void tst_WhoisRanges::keptAnswerCovers()
{
    QFETCH(QString, kept);
    QFETCH(QString, asked);
    QFETCH(QString, server);
    QFETCH(QString, address);
    QFETCH(bool, covered);

    WhoisRanges ranges;
    const WhoisRanges::Claim first = ranges.claim(ripe, QHostAddress(asked), QDeadlineTimer(1000), {});
    QVERIFY(!first.answer && first.asking);
    ranges.done(ripe, QHostAddress(asked), kept);

    const WhoisRanges::Claim second = ranges.claim(server, QHostAddress(address), QDeadlineTimer(0), {});
    QCOMPARE(bool(second.answer), covered);
    QCOMPARE(second.asking, !covered);
    if (covered)
        QCOMPARE(*second.answer, kept);
}

void tst_WhoisRanges::neighbourWaitsForTheAnswer()
{
    WhoisRanges ranges;
    QVERIFY(ranges.claim(ripe, QHostAddress(QStringLiteral("127.0.80.1")), QDeadlineTimer(1000), {}).asking);
    // Another /24 asks at once, beside it.
    const WhoisRanges::Claim other = ranges.claim(ripe, QHostAddress(QStringLiteral("127.0.81.1")), QDeadlineTimer(0), {});
    QVERIFY(other.asking);
    ranges.done(ripe, QHostAddress(QStringLiteral("127.0.81.1")), QString());

    // The same /24 waits for the answer under way, and takes it.
    QThread *answering = QThread::create([&ranges] {
        QThread::msleep(100);
        ranges.done(ripe, QHostAddress(QStringLiteral("127.0.80.1")),
                    answer(QStringLiteral("inetnum:        127.0.80.0 - 127.0.80.255")));
    });
    answering->start();
    const WhoisRanges::Claim neighbour =
        ranges.claim(ripe, QHostAddress(QStringLiteral("127.0.80.77")), QDeadlineTimer(5000), {});
    answering->wait();
    delete answering;
    QVERIFY(neighbour.answer && !neighbour.asking);
    QCOMPARE(ranges.answerCount(), 1);
}

void tst_WhoisRanges::stopEndsTheNeighboursWait()
{
    WhoisRanges ranges;
    QVERIFY(ranges.claim(ripe, QHostAddress(QStringLiteral("127.0.80.1")), QDeadlineTimer(1000), {}).asking);
    StopSource source;
    QThread *stopper = QThread::create([&source] {
        QThread::msleep(50);
        source.requestStop();
    });
    stopper->start();
    QElapsedTimer clock;
    clock.start();
    // Stopped: no answer; the query that follows ends at once on the stop.
    const WhoisRanges::Claim claim =
        ranges.claim(ripe, QHostAddress(QStringLiteral("127.0.80.2")), QDeadlineTimer(WhoisRanges::neighbourWaitMs), source.token());
    stopper->wait();
    delete stopper;
    QVERIFY(!claim.answer);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_APPLESS_MAIN(tst_WhoisRanges)
#include "tst_whoisranges.moc"
