// The scenario domains through both front ends: typed in the main window, as
// a customer does, and given to orvena-check --json. Both must find the same:
// the same findings (severity, code, advice, facts) in the same order, the
// same verdict, the same zone, and the window's message box text as the
// program's error.

#include "trustanchor.h"
#include "advice.h"
#include "checkprocess.h"
#include "checkscenarios.h"
#include "dns.h"
#include "finding.h"
#include "labworld.h"
#include "mainwidget.h"
#include "scenariolab.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QtTest>

#include <algorithm>

namespace {

// A whole lab diagnosis takes well under a second; this only ends a hung one.
constexpr int runTimeoutMs = 30000;

QStringList findingLines(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Finding &f : findings)
        lines += Finding::severityName(f.severity) + QLatin1Char(' ') + f.code + QStringLiteral(": ") + f.advice;
    return lines;
}

// The lines with the time of an ISP copy's expiry cut off: the window's run
// and the program's, one after the other, may see it a minute apart (the
// facts below compare the seconds themselves).
QStringList withoutClock(QStringList lines)
{
    const QString sentence = Advice::text(QStringLiteral("cache-expiry"));
    const QString start = sentence.left(sentence.indexOf(QLatin1String("%1")));
    for (QString &line : lines) {
        const int at = line.indexOf(start);
        if (at >= 0)
            line.truncate(at + start.size());
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(CheckScenario::Outcome)

class TestCheckWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameFindings_data();
    void sameFindings();

private:
    ScenarioLab lab;
};

void TestCheckWindow::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("ORVENA_LAB") == QLatin1String("1"), "run inside tests/lab/lab-run");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    // The program's lab copy has these compiled in; the window gets them here.
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
}

void TestCheckWindow::cleanupTestCase()
{
    lab.stop();
}

void TestCheckWindow::sameFindings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CheckScenario::Outcome>("outcome");
    for (const CheckScenario &s : checkScenarios())
        QTest::newRow(s.name) << s.typed << s.outcome;
}

void TestCheckWindow::sameFindings()
{
    QFETCH(QString, typed);
    QFETCH(CheckScenario::Outcome, outcome);

    // The window, as a customer drives it.
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *tester = w.findChild<Tester *>();
    QVERIFY(tester);
    bool ended = false;
    connect(tester, &QThread::finished, &w, [&ended] { ended = true; });
    MessageBoxCatcher catcher;
    field->setFocus();
    // QTest types Latin-1 only; anything else is put in as a paste would.
    const bool latin1 = std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1)
        QTest::keyClicks(field, typed);
    else
        field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(ended && tester->isFinished(), runTimeoutMs);
    if (outcome == CheckScenario::Outcome::Undiagnosed)
        QTRY_VERIFY_WITH_TIMEOUT(catcher.count >= 1, runTimeoutMs);
    QCoreApplication::processEvents();
    const DiagnosisResult window = tester->lastResult();
    const QString windowVerdict = child<QLabel>(w, "resultLabel")->text();
    const QString windowReport = child<QTextBrowser>(w, "resultTextBrowser")->toPlainText();

    // The program, with the same text.
    const CheckRun run = CheckProcess::run({QStringLiteral("--json"), QStringLiteral("--quiet"), typed});
    QVERIFY2(run.exitCode == int(outcome), qPrintable(run.describe()));
    QString parseError;
    const QJsonArray document = run.json(&parseError);
    QVERIFY2(parseError.isEmpty(), qPrintable(parseError));
    QCOMPARE(document.size(), 1);
    const QJsonObject cli = document.first().toObject();
    QCOMPARE(cli.value(QStringLiteral("domain")).toString(), typed);

    const QStringList windowLines = withoutClock(findingLines(window.findings));
    const QStringList cliLines = withoutClock(CheckProcess::findingLines(cli.value(QStringLiteral("findings")).toArray()));
    QVERIFY2(windowLines == cliLines, qPrintable(QStringLiteral("window:\n%1\norvena-check:\n%2")
                                                     .arg(windowLines.join(QLatin1Char('\n')), cliLines.join(QLatin1Char('\n')))));
    const QJsonArray cliFindings = cli.value(QStringLiteral("findings")).toArray();
    for (int i = 0; i < window.findings.size(); ++i) {
        QJsonObject cliFacts = cliFindings.at(i).toObject().value(QStringLiteral("facts")).toObject();
        QJsonObject windowFacts = QJsonObject::fromVariantMap(window.findings.at(i).facts);
        // How long the ISP keeps its copy is counted from each run's own
        // moment: the two runs, one after the other, may differ by a second
        // or two there, and only there.
        const QString left = QStringLiteral("ispCopySecondsLeft");
        const QString expires = QStringLiteral("ispCopyExpires");
        if (windowFacts.contains(left)) {
            const qint64 apart = windowFacts.take(left).toInteger() - cliFacts.take(left).toInteger();
            QVERIFY2(qAbs(apart) <= 5, qPrintable(QString::number(apart)));
            const QDateTime windowEnd = QDateTime::fromString(windowFacts.take(expires).toString(), Qt::ISODate);
            const QDateTime cliEnd = QDateTime::fromString(cliFacts.take(expires).toString(), Qt::ISODate);
            QVERIFY2(qAbs(windowEnd.secsTo(cliEnd)) <= 5, qPrintable(cliEnd.toString(Qt::ISODate)));
        }
        QCOMPARE(cliFacts, windowFacts);
    }
    QCOMPARE(cli.value(QStringLiteral("ok")).toBool(), window.ok);
    QCOMPARE(cli.value(QStringLiteral("checked")).toString(), window.checkedZone);
    QCOMPARE(cli.value(QStringLiteral("error")).toString(), window.error);

    switch (outcome) {
    case CheckScenario::Outcome::Healthy:
        QVERIFY(window.findings.isEmpty());
        QCOMPARE(cli.value(QStringLiteral("verdict")).toString(), windowVerdict);
        break;
    case CheckScenario::Outcome::Problems:
        QVERIFY(!window.findings.isEmpty());
        QCOMPARE(cli.value(QStringLiteral("verdict")).toString(), windowVerdict);
        // What the report shows is the advice the program prints.
        for (const Finding &f : window.findings) {
            for (const QString &line : f.advice.split(QLatin1Char('\n')))
                QVERIFY2(windowReport.contains(line), qPrintable(line + QStringLiteral("\n--- report ---\n") + windowReport));
        }
        break;
    case CheckScenario::Outcome::Undiagnosed:
        QVERIFY(!window.error.isEmpty());
        QCOMPARE(catcher.text, cli.value(QStringLiteral("error")).toString());
        break;
    }
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
