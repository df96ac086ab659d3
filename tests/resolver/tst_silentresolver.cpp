// A machine whose configured DNS server never answers (run with
// tests/lab/resolv-silent.conf): a whole check of the lab's healthy domain
// still reaches its verdict soon, closing the window during a check is
// quick, and the DNS records dialog blocks no longer than its own bounds.

#include "trustanchor.h"
#include "dns.h"
#include "dnsresponse.h"
#include "dnstestdialog.h"
#include "dnswalk.h"
#include "labworld.h"
#include "mainwidget.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

namespace {

// resolv-silent.conf's server; a bound socket that never reads keeps it
// silent (no port-unreachable answer either).
const QString silentServer = QStringLiteral("127.0.53.9");

// The bounds this test holds the program to.
constexpr int verdictBoundMs = 12000;
constexpr int closeBoundMs = 200;

const QString noDnsAdvice = QString::fromUtf8("Нет ответа от DNS-сервера. Либо DNS-сервер недоступен, либо у вас нет подключения к интернету.");

} // namespace

class TestSilentResolver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void checkReachesVerdict();
    void closingDuringCheckIsQuick();
    void dialogBlocksWithinItsBounds_data();
    void dialogBlocksWithinItsBounds();

private:
    LabWorld world;
    QUdpSocket silent;
};

void TestSilentResolver::initTestCase()
{
    QCOMPARE(Dns::systemDnsServer(), silentServer);
    QVERIFY(silent.bind(QHostAddress(silentServer), 53));
    QVERIFY2(world.start(), qPrintable(world.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
}

void TestSilentResolver::cleanupTestCase()
{
    world.stop();
}

void TestSilentResolver::checkReachesVerdict()
{
    Tester tester;
    QSignalSpy logs(&tester, &Tester::log);
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    tester.domain = QStringLiteral("good.test");
    QElapsedTimer clock;
    clock.start();
    tester.start();
    QVERIFY(tester.wait(60000));
    const qint64 elapsed = clock.elapsed();
    qInfo("verdict after %lld ms", elapsed);

    QStringList lines;
    for (const QList<QVariant> &args : logs)
        lines << args.at(0).toString();
    QVERIFY2(elapsed < verdictBoundMs, qPrintable(QString::number(elapsed) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
    // The walk found the zone; the ISP's view is what fails.
    QVERIFY2(lines.contains(QStringLiteral("Resolving good.test IN NS at 127.0.1.1(127.0.1.1)")), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(!lines.filter(QStringLiteral("Recursive NS lookup result:")).isEmpty());
    QVERIFY(lines.contains(QStringLiteral("dns: Timeout while wating for data")));
    QCOMPARE(verdicts.size(), 1);
    QVERIFY(!verdicts.first().at(1).toBool());
    QVERIFY(verdicts.first().at(0).toString().contains(noDnsAdvice));
}

void TestSilentResolver::closingDuringCheckIsQuick()
{
    auto *w = new MainWidget;
    w->show();
    child<QLineEdit>(*w, "domainLineEdit")->setText(QStringLiteral("good.test"));
    QTest::mouseClick(child<QPushButton>(*w, "testDomainPushButton"), Qt::LeftButton);
    auto *log = child<QTextBrowser>(*w, "textBrowser");
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Resolving good.test IN NS")));
    // In the middle of the bounded name lookups and exchanges.
    QTest::qWait(1500);
    QVERIFY(w->findChild<Tester *>()->isRunning());

    QElapsedTimer clock;
    clock.start();
    delete w;
    qInfo("window closed after %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < closeBoundMs, qPrintable(QString::number(clock.elapsed())));
}

void TestSilentResolver::dialogBlocksWithinItsBounds_data()
{
    QTest::addColumn<int>("serverChoice");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("answered");
    // The provider's server: one name lookup and one exchange, both bounded.
    QTest::newRow("provider's server") << 0 << 1000 + Dns::directWaitMs + 1500 << false;
    // From the root: a whole walk, bounded as a whole.
    QTest::newRow("from the root") << 3 << DnsWalk::maxWalkMs + 1500 << true;
}

void TestSilentResolver::dialogBlocksWithinItsBounds()
{
    QFETCH(int, serverChoice);
    QFETCH(int, boundMs);
    QFETCH(bool, answered);

    DnsTestDialog dialog;
    dialog.show();
    child<QLineEdit>(dialog, "domainLineEdit")->setText(QStringLiteral("good.test"));
    child<QComboBox>(dialog, "serverComboBox")->setCurrentIndex(serverChoice);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>(dialog, "fetchPushButton"), Qt::LeftButton);
    // The dialog may answer in its own thread: wait for the tree either way.
    auto *tree = child<QTreeWidget>(dialog, "responseTreeWidget");
    if (answered)
        QTRY_VERIFY_WITH_TIMEOUT(tree->topLevelItemCount() > 0, boundMs);
    else
        QTest::qWait(0);
    qInfo("dialog answered after %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
    if (answered)
        QCOMPARE(child<QLineEdit>(dialog, "dnsServerIpLineEdit")->text(), QStringLiteral("127.0.10.1"));
}

QTEST_MAIN(TestSilentResolver)
#include "tst_silentresolver.moc"
