// Whole diagnoses of the lab's cases as a pure client of a lab world started
// outside this program (orvena-lab), so that the Windows build runs them
// under Wine against the daemons of the Linux side. The cases are the lab's
// table (labscenarios.h), all but those that say why Windows does not run
// them; it runs on Linux too, so a change of the diagnosis shows on both
// sides at once. Run it as
//   tests/lab/lab-run -- orvena-lab -- tst_windowsdiagnosis
// (or, for Windows, with scripts/windows/wine-test as the command).

#include "advice.h"
#include "clock.h"
#include "dns.h"
#include "labscenarios.h"
#include "reportreading.h"
#include "tester.h"
#include "trustanchor.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_DECLARE_METATYPE(LabScenarios::Outcome)

namespace {

constexpr int runTimeoutMs = 120000;

// The lab's root name servers (LabWorld::rootServers(), which this program,
// a client of the lab, does not link).
const QStringList labRootServers{QStringLiteral("127.0.1.1"), QStringLiteral("127.0.1.2")};
// The DS of the lab root's fixed key (LabWorld::rootTrustAnchor()), where
// the DNSSEC check starts.
const QString labTrustAnchor = QStringLiteral(ORVENA_LAB_TRUST_ANCHOR);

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
    QSignalSpy results(&tester, &Tester::result);
    tester.domain = domain;
    tester.start();
    if (!tester.wait(runTimeoutMs))
        qFatal("the run of %s did not end", qPrintable(domain));

    Run run;
    for (const QList<QVariant> &args : logs)
        run.log << args.at(0).toString();
    for (const QList<QVariant> &args : errors)
        run.errors << args.at(0).toString();
    const QList<Finding> findings =
        results.isEmpty() ? QList<Finding>() : results.first().at(0).value<DiagnosisResult>().findings;
    if (!verdicts.isEmpty()) {
        run.finished = true;
        run.result = verdicts.first().at(0).toString();
        run.ok = verdicts.first().at(1).toBool();
        // The report the verdict carries is the one rendering of the run's
        // findings; its rows are read from the findings, not the markup.
        const QString mismatch = ReportReading::htmlMismatch(run.result, findings);
        if (!mismatch.isEmpty())
            qFatal("%s: %s", qPrintable(domain), qPrintable(mismatch));
    }
    run.rows = ReportReading::rows(findings);
    return run;
}

// The run's own lines, first lines of dumps only: Qt Test cuts long
// messages short.
QString ownLog(const Run &run)
{
    QStringList own;
    for (const QString &line : run.log) {
        if (!line.startsWith(QLatin1String("Resolving ")) && !line.startsWith(QLatin1String("dns: "))
            && !line.startsWith(QLatin1String("whois: ")))
            own << line.section(QLatin1Char('\n'), 0, 0);
    }
    return QLatin1String("\n--- log:\n|") + own.join(QLatin1String("\n|"));
}

// Names proxy (host:port) as this computer's proxy for as long as it
// lives, where the platform keeps it: on Windows the Internet Options'
// connection settings of the user (what the browser and WinHTTP read; the
// earlier value is put back), elsewhere http_proxy and https_proxy.
class ProxySetting
{
public:
    explicit ProxySetting(const QString &proxy)
    {
#ifdef Q_OS_WIN
        // The value's layout: a header (0x46, a change counter, the flags:
        // direct and named proxy), then the proxy, the bypass list and the
        // script address, each as a length and its characters.
        const QByteArray server = proxy.toLatin1();
        QByteArray blob;
        for (quint32 word : {0x46u, 0u, 0x3u, quint32(server.size())})
            blob.append(reinterpret_cast<const char *>(&word), sizeof word);
        blob += server;
        blob.append(8, '\0');
        RegCreateKeyExW(HKEY_CURRENT_USER, connectionsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(key, settingsValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            earlier.resize(size);
            RegQueryValueExW(key, settingsValue, nullptr, nullptr, reinterpret_cast<BYTE *>(earlier.data()), &size);
            hadEarlier = true;
        }
        RegSetValueExW(key, settingsValue, 0, REG_BINARY, reinterpret_cast<const BYTE *>(blob.constData()), DWORD(blob.size()));
#else
        const QByteArray url = "http://" + proxy.toLatin1();
        qputenv("http_proxy", url);
        qputenv("https_proxy", url);
#endif
    }
    ~ProxySetting()
    {
#ifdef Q_OS_WIN
        if (hadEarlier)
            RegSetValueExW(key, settingsValue, 0, REG_BINARY, reinterpret_cast<const BYTE *>(earlier.constData()),
                           DWORD(earlier.size()));
        else
            RegDeleteValueW(key, settingsValue);
        RegCloseKey(key);
#else
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
#endif
    }
    ProxySetting(const ProxySetting &) = delete;
    ProxySetting &operator=(const ProxySetting &) = delete;

private:
#ifdef Q_OS_WIN
    static constexpr const wchar_t *connectionsKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t *settingsValue = L"DefaultConnectionSettings";
    HKEY key = nullptr;
    QByteArray earlier;
    bool hadEarlier = false;
#endif
};

} // namespace

class TestWindowsDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoDomains_data();
    void demoDomains();
    void systemProxy_data();
    void systemProxy();
};

void TestWindowsDiagnosis::initTestCase()
{
    // The lab's resolv.conf names the ISP resolver; on Windows the program
    // learns it from GetAdaptersAddresses, as on a customer's computer.
    QCOMPARE(Dns::systemDnsServer(), QStringLiteral("127.0.53.1"));
    Dns::setRootServers(labRootServers);
    TrustAnchor::setRootDs({labTrustAnchor});
}

void TestWindowsDiagnosis::demoDomains_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<LabScenarios::Outcome>("outcome");
    QTest::addColumn<QList<LabScenarios::ExpectedRow>>("rows");
    QTest::addColumn<QString>("earlyEnd");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("clockOffset");
    // A client of the lab knows none of what it makes at its start: the
    // cases that need it say so in the table and are not run here.
    for (const LabScenarios::Case &c : LabScenarios::casesFor(LabScenarios::FrontEnd::Windows)) {
        QVERIFY2(!c.lacksFacts, qPrintable(c.name));
        QTest::newRow(qPrintable(c.name)) << c.domain << c.outcome << c.reportRows() << c.earlyEnd << c.lines
                                     << c.clockOffsetSeconds;
    }
}

void TestWindowsDiagnosis::demoDomains()
{
    QFETCH(QString, domain);
    QFETCH(LabScenarios::Outcome, outcome);
    QFETCH(QList<LabScenarios::ExpectedRow>, rows);
    QFETCH(QString, earlyEnd);
    QFETCH(QStringList, lines);
    QFETCH(qint64, clockOffset);

    Clock::setOffset(clockOffset);
    const auto clockBack = qScopeGuard([] { Clock::setOffset(0); });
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

    using O = LabScenarios::Outcome;
    QVERIFY2(run.finished, qPrintable(log));
    if (!earlyEnd.isEmpty()) {
        // The message goes out as the run's error and stands as the report's one row.
        QCOMPARE(run.errors, QStringList{Advice::text(earlyEnd)});
        QCOMPARE(QStringLiteral("error: ") + run.errors.first().toHtmlEscaped(), LabScenarios::reportRow(rows.value(0)));
    } else {
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
    }
    QVERIFY2(LabScenarios::reportRowsMatch(run.rows, rows), qPrintable(run.rows.join(QLatin1Char('\n')) + log));
    QCOMPARE(run.ok, outcome == O::Healthy);
    if (outcome == O::Healthy)
        QCOMPARE(run.result, QStringLiteral("Проблем не выявлено"));
}

void TestWindowsDiagnosis::systemProxy_data()
{
    QTest::addColumn<LabScenarios::ProxyCase>("c");
    for (const LabScenarios::ProxyCase &c : LabScenarios::proxyCases())
        QTest::newRow(qPrintable(c.name)) << c;
}

// The proxy as the platform names it (Windows: the Internet Options'
// settings), the lab world's proxy or one that is down.
void TestWindowsDiagnosis::systemProxy()
{
    QFETCH(LabScenarios::ProxyCase, c);

    const Run run = [&] {
        const ProxySetting setting(c.proxy);
        return diagnose(c.domain);
    }();
    const QString log = ownLog(run);
    QVERIFY2(run.finished, qPrintable(log));
    const QString missing = ReportReading::firstMissing(run.log, c.lines);
    QVERIFY2(missing.isNull(), qPrintable(QStringLiteral("missing: ") + missing + log));
    QVERIFY2(LabScenarios::reportRowsMatch(run.rows, c.rows), qPrintable(run.rows.join(QLatin1Char('\n')) + log));
}

QTEST_GUILESS_MAIN(TestWindowsDiagnosis)
#include "tst_windowsdiagnosis.moc"
