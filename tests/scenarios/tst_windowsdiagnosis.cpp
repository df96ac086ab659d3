// Whole diagnoses of the README's demo domains as a pure client of a lab
// world started outside this program (orvena-lab), so that the Windows
// build runs them under Wine against the daemons of the Linux side. The
// expectations are windowsdiagnosistable.h's. Run it as
//   tests/lab/lab-run -- orvena-lab -- tst_windowsdiagnosis
// (or, for Windows, with scripts/windows/wine-test as the command).

#include "dns.h"
#include "reportreading.h"
#include "tester.h"
#include "windowsdiagnosistable.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(WindowsDiagnosis::Verdict)

namespace {

constexpr int runTimeoutMs = 120000;

struct Run
{
    QStringList log;
    QStringList errors;
    bool finished = false;
    QString result;
    bool ok = false;
    QStringList rows;  // "warning: advice" / "error: advice" / "info: advice", in report order
};

Run diagnose(const QString &domain)
{
    Tester tester;
    QSignalSpy logs(&tester, &Tester::log);
    QSignalSpy errors(&tester, &Tester::error);
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    tester.domain = domain;
    tester.start();
    if (!tester.wait(runTimeoutMs))
        qFatal("the run of %s did not end", qPrintable(domain));

    Run run;
    for (const QList<QVariant> &args : logs)
        run.log << args.at(0).toString();
    for (const QList<QVariant> &args : errors)
        run.errors << args.at(0).toString();
    if (!verdicts.isEmpty()) {
        run.finished = true;
        run.result = verdicts.first().at(0).toString();
        run.ok = verdicts.first().at(1).toBool();
    }
    run.rows = ReportReading::rows(run.result);
    return run;
}


} // namespace

class TestWindowsDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoDomains_data();
    void demoDomains();
};

void TestWindowsDiagnosis::initTestCase()
{
    // The lab's resolv.conf names the ISP resolver; on Windows the program
    // learns it from GetAdaptersAddresses, as on a customer's computer.
    QCOMPARE(Dns::systemDnsServer(), QStringLiteral("127.0.53.1"));
    Dns::setRootServers(WindowsDiagnosis::labRootServers());
}

void TestWindowsDiagnosis::demoDomains_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<WindowsDiagnosis::Verdict>("verdict");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    for (const WindowsDiagnosis::Scenario &s : WindowsDiagnosis::scenarios())
        QTest::newRow(s.domain) << QString::fromLatin1(s.domain) << s.verdict << s.rows << s.lines;
}

void TestWindowsDiagnosis::demoDomains()
{
    QFETCH(QString, domain);
    QFETCH(WindowsDiagnosis::Verdict, verdict);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);

    const Run run = diagnose(domain);
    // A failure shows the run's own lines: Qt Test cuts long messages short.
    QStringList own;
    for (const QString &line : run.log) {
        if (!line.startsWith(QLatin1String("Resolving ")) && !line.startsWith(QLatin1String("dns: "))
            && !line.startsWith(QLatin1String("whois: ")))
            own << line.section(QLatin1Char('\n'), 0, 0);
    }
    const QString log = QLatin1String("\n--- log:\n|") + own.join(QLatin1String("\n|"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for ") + domain);
    const QString missing = ReportReading::firstMissing(run.log, lines);
    QVERIFY2(missing.isNull(), qPrintable(QStringLiteral("missing: ") + missing + log));

    using V = WindowsDiagnosis::Verdict;
    QVERIFY2(run.finished, qPrintable(log));
    if (verdict == V::Fatal) {
        // The message goes out as the run's error and stands as the report's one row.
        QCOMPARE(run.errors.size(), 1);
        QCOMPARE(QStringLiteral("error: ") + run.errors.first().toHtmlEscaped(), rows.value(0));
    } else {
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
    }
    bool rowsMatch = run.rows.size() == rows.size();
    for (int i = 0; rowsMatch && i < rows.size(); ++i)
        rowsMatch = WindowsDiagnosis::rowMatches(run.rows[i], rows[i]);
    QVERIFY2(rowsMatch, qPrintable(run.rows.join(QLatin1Char('\n')) + log));
    QCOMPARE(run.ok, verdict == V::Ok);
    if (verdict == V::Ok)
        QCOMPARE(run.result, QStringLiteral("Проблем не выявлено"));
}

QTEST_GUILESS_MAIN(TestWindowsDiagnosis)
#include "tst_windowsdiagnosis.moc"
