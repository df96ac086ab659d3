// The lab's cases (labscenarios.h) through both front ends: typed in the main window, as
// a customer does, and given to orvena-check --json. Both must find the same:
// the same findings (severity, code, advice, facts) in the same order, the
// same verdict, the same zone, and the window's row of an early end as the
// program's error.

#include "trustanchor.h"
#include "advice.h"
#include "checkprocess.h"
#include "dns.h"
#include "finding.h"
#include "labscenarios.h"
#include "labworld.h"
#include "report.h"
#include "mainwidget.h"
#include "registration.h"
#include "scenariolab.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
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

class TestCheckWindow : public QObject
{
    Q_OBJECT

private slots:
    // No test may leave a modal box open: it would block until CTest kills the program.
    void cleanup();
    void initTestCase();
    void cleanupTestCase();
    void sameFindings_data();
    void sameFindings();
    void bundleFromTheWindow_data();
    void bundleFromTheWindow();

private:
    UnexpectedBoxGuard boxGuard;
    ScenarioLab lab;
};

void TestCheckWindow::cleanup()
{
    const QStringList boxes = boxGuard.take();
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("a box nobody expected: ") + boxes.join(QStringLiteral("; "))));
}

void TestCheckWindow::initTestCase()
{
    useOwnSettings();
    QVERIFY2(qEnvironmentVariable("ORVENA_LAB") == QLatin1String("1"), "run inside tests/lab/lab-run");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    // The program's lab copy has these compiled in; the window gets them here.
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
    QStandardPaths::setTestModeEnabled(true);
    Registration::setBootstrapUrl(ScenarioLab::rdapBootstrapUrl());
}

void TestCheckWindow::cleanupTestCase()
{
    lab.stop();
}

void TestCheckWindow::sameFindings_data()
{
    QTest::addColumn<LabScenarios::Case>("c");
    for (const LabScenarios::Case &c : LabScenarios::casesFor(LabScenarios::FrontEnd::Check))
        QTest::newRow(qPrintable(c.name)) << c;
}

void TestCheckWindow::sameFindings()
{
    QFETCH(LabScenarios::Case, c);
    const QString &typed = c.typed;
    using Outcome = LabScenarios::Outcome;
    const Outcome outcome = c.outcome;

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
    QCoreApplication::processEvents();
    // An early end is its row, in no box.
    QCOMPARE(catcher.count, 0);
    const DiagnosisResult window = tester->lastResult();
    const QString windowVerdict = window.verdict;
    QStringList windowReport;
    for (const ShownRow &row : shownRows(w))
        windowReport << row.text;

    // The program, with the same text.
    const CheckRun run = CheckProcess::run({QStringLiteral("--json"), QStringLiteral("--quiet"), typed});
    QVERIFY2(run.exitCode == LabScenarios::exitStatus(c), qPrintable(run.describe()));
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
    // Both found what the table says, about the zone it names.
    QCOMPARE(LabScenarios::codes(window.findings), c.codes());
    QCOMPARE(window.checkedZone, c.zone);
    QCOMPARE(cli.value(QStringLiteral("ok")).toBool(), window.ok);
    QCOMPARE(cli.value(QStringLiteral("checkedAscii")).toString(), window.checkedZone);
    QCOMPARE(cli.value(QStringLiteral("checked")).toString(),
             QUrl::fromAce(window.checkedZone.toLatin1(), QUrl::IgnoreIDNWhitelist));
    // The window's headline names the domain it checked.
    QVERIFY2(child<QLabel>(w, "resultLabel")->text().startsWith(
                 QUrl::fromAce(window.domain.toLatin1(), QUrl::IgnoreIDNWhitelist) + QString::fromUtf8(" — ")),
             qPrintable(child<QLabel>(w, "resultLabel")->text()));
    QCOMPARE(cli.value(QStringLiteral("error")).toString(), window.error);

    switch (outcome) {
    case Outcome::Healthy:
        QVERIFY(window.findings.isEmpty());
        QCOMPARE(cli.value(QStringLiteral("verdict")).toString(), windowVerdict);
        break;
    case Outcome::Problems:
        QVERIFY(!window.findings.isEmpty());
        QCOMPARE(cli.value(QStringLiteral("verdict")).toString(), windowVerdict);
        // What the window shows is the report of the findings the program
        // prints, one row per cause.
        {
            QStringList rendered;
            for (const Report::Row &row : Report::rows(window.findings))
                rendered << row.advice.simplified();
            QCOMPARE(windowReport, rendered);
        }
        break;
    case Outcome::Undiagnosed:
        QCOMPARE(window.error, Advice::text(c.earlyEnd));
        QCOMPARE(windowReport.value(0), cli.value(QStringLiteral("error")).toString().simplified());
        break;
    }
}

void TestCheckWindow::bundleFromTheWindow_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dropped");   // else opened with Ctrl+O
    QTest::newRow("ISP's old copy, opened with Ctrl+O") << QStringLiteral("stale-a.test") << false;
    QTest::newRow("a host inside a zone, dropped") << QStringLiteral("http://www.good.test/") << true;
    QTest::newRow("not delegated, opened with Ctrl+O") << QStringLiteral("free.test") << false;
}

void TestCheckWindow::bundleFromTheWindow()
{
    QFETCH(QString, typed);
    QFETCH(bool, dropped);

    // The window's run, saved as a bundle through «Сохранить…».
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.orvena.json"));
    DiagnosisResult window;
    QString windowLog;
    {
        MainWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tester = w.findChild<Tester *>();
        bool ended = false;
        connect(tester, &QThread::finished, &w, [&ended] { ended = true; });
        MessageBoxCatcher catcher;
        child<QLineEdit>(w, "domainLineEdit")->setText(typed);
        QTest::keyClick(child<QLineEdit>(w, "domainLineEdit"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ended && tester->isFinished(), runTimeoutMs);
        QCoreApplication::processEvents();
        window = tester->lastResult();
        windowLog = child<QTextBrowser>(w, "textBrowser")->toPlainText();
        QStringList offered;
        w.setSaveFileChooser([&](QWidget *, const QString &, const QStringList &filters, QString *selected) {
            offered = filters;
            *selected = filters.last();
            return path;
        });
        QMetaObject::invokeMethod(&w, "on_saveReportPushButton_clicked");
        QCOMPARE(offered.size(), 3);
        QCOMPARE(offered.last(), Advice::text(QStringLiteral("save-filter-bundle")));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString errors = CheckProcess::bundleSchemaErrors(bytes);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY(QJsonDocument::fromJson(bytes).object().value(QStringLiteral("exchanges")).toArray().size() > 0);

    // orvena-check --show prints it as it prints a run: the window's findings.
    const CheckRun shown = CheckProcess::run({QStringLiteral("--show"), path, QStringLiteral("--json"), QStringLiteral("-q")});
    QVERIFY2(shown.exitCode < 64, qPrintable(shown.describe()));
    const QJsonObject cli = shown.json().first().toObject();
    QCOMPARE(CheckProcess::findingLines(cli.value(QStringLiteral("findings")).toArray()), findingLines(window.findings));
    QCOMPARE(cli.value(QStringLiteral("domain")).toString(), typed);
    QCOMPARE(cli.value(QStringLiteral("checkedAscii")).toString(), window.checkedZone);
    QCOMPARE(cli.value(QStringLiteral("verdict")).toString(), window.verdict);
    QCOMPARE(cli.value(QStringLiteral("log")).toArray().size(), window.log.size());

    // The window opens it again, read-only, saying so above the verdict.
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (dropped) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
    } else {
        w.setOpenFileChooser([&path](QWidget *) { return path; });
        QTest::keySequence(&w, QKeySequence::Open);
    }
    auto *opened = w.findChild<QLabel *>(QStringLiteral("openedReportLabel"));
    QVERIFY(opened);
    QTRY_VERIFY(opened->isVisible());
    QVERIFY2(opened->text().startsWith(Advice::text(QStringLiteral("report-opened")).section(QLatin1Char('%'), 0, 0)),
             qPrintable(opened->text()));
    // Its headline names the domain as the run's did, its cards are the
    // run's rows, one per cause.
    const QString headline = child<QLabel>(w, "resultLabel")->text();
    const QString shownDomain = QUrl::fromAce(window.domain.toLatin1(), QUrl::IgnoreIDNWhitelist);
    const bool undiagnosed = !window.error.isEmpty();
    const QString code = window.ok ? QStringLiteral("headline-ok")
                                   : undiagnosed ? QStringLiteral("headline-undiagnosed") : QStringLiteral("headline-problems");
    QVERIFY2(isHeadline(headline, code, shownDomain), qPrintable(headline));
    QCOMPARE(child<QLineEdit>(w, "domainLineEdit")->text(), typed);
    QCOMPARE(child<QTextBrowser>(w, "textBrowser")->toPlainText(), windowLog);
    QStringList cards;
    for (const ShownRow &row : shownRows(w))
        cards << row.text;
    QStringList rendered;
    for (const Report::Row &row : Report::rows(window.findings))
        rendered << row.advice.simplified();
    QVERIFY2(cards == rendered, qPrintable(cards.join(QLatin1Char('\n'))));
    // Saved again from there, it is the same bundle.
    const QString again = dir.filePath(QStringLiteral("again.orvena.json"));
    w.setSaveFileChooser([&again](QWidget *, const QString &, const QStringList &, QString *) { return again; });
    QMetaObject::invokeMethod(&w, "on_saveReportPushButton_clicked");
    QFile copy(again);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
