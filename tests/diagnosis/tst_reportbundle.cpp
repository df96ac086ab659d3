// The report bundle's reader on its own: which versions it takes (a newer
// bundle is never read as an older one), and a bundle written and read back
// is the same bundle.

#include "reportbundle.h"

#include <QtTest>

class TestReportBundle : public QObject
{
    Q_OBJECT

private slots:
    void versions_data();
    void versions();
    void readsBack();
};

void TestReportBundle::versions_data()
{
    QTest::addColumn<QByteArray>("version");   // as the file writes it
    QTest::addColumn<int>("read");             // -1: refused
    QTest::addColumn<QString>("error");

    const QString none = QStringLiteral("not a report bundle: no version");
    QTest::newRow("1") << QByteArray("1") << 1 << QString();
    QTest::newRow("0, older") << QByteArray("0") << 0 << QString();
    QTest::newRow("1.0") << QByteArray("1.0") << 1 << QString();
    QTest::newRow("2, newer") << QByteArray("2") << -1
                              << "the bundle's format is version 2; this program reads versions up to 1: "
                                 "open it with a newer program";
    // Found by the fuzzer: toInt() gave 0 for each of these, so a newer or
    // broken bundle was read as version 0.
    QTest::newRow(".1 (fuzzer)") << QByteArray(".1") << -1 << none;
    QTest::newRow("0.5") << QByteArray("0.5") << -1 << none;
    QTest::newRow("4294967297") << QByteArray("4294967297") << -1
                                << "the bundle's format is version 4294967297; this program reads versions up to 1: "
                                   "open it with a newer program";
    QTest::newRow("1e300") << QByteArray("1e300") << -1
                           << "the bundle's format is version 1e+300; this program reads versions up to 1: "
                              "open it with a newer program";
    QTest::newRow("-1") << QByteArray("-1") << -1 << none;
    QTest::newRow("a string") << QByteArray("\"1\"") << -1 << none;
    QTest::newRow("null") << QByteArray("null") << -1 << none;
}

void TestReportBundle::versions()
{
    QFETCH(QByteArray, version);
    QFETCH(int, read);
    QFETCH(QString, error);
    QString why;
    const std::optional<ReportBundle> bundle =
        ReportBundle::fromJson("{\"format\": \"orvena-bundle\", \"version\": " + version + ", \"domain\": \"a.test\"}", &why);
    QCOMPARE(bundle.has_value(), read >= 0);
    QCOMPARE(why, error);
    if (bundle) {
        QCOMPARE(bundle->version, read);
        QCOMPARE(bundle->domain, QStringLiteral("a.test"));
    }
}

void TestReportBundle::readsBack()
{
    ReportBundle written;
    written.programName = QStringLiteral("orvena-check");
    written.programVersion = QStringLiteral("1.4.0");
    written.platform = QStringLiteral("Debian GNU/Linux 12 (bookworm), x86_64");
    written.created = QDateTime(QDate(2027, 1, 2), QTime(10, 11, 12, 345), Qt::UTC);
    written.typed = QStringLiteral("Пример.test");
    written.domain = QStringLiteral("xn--e1afmkfd.test");
    written.result.checkedZone = written.domain;
    written.result.verdict = QStringLiteral("verdict");
    written.result.durationMs = 2412;
    written.result.findings << Finding{Finding::Severity::Warning, QStringLiteral("cache-expiry"), QStringLiteral("advice"),
                                       QVariantMap{{QStringLiteral("ttl"), 86400},
                                                   {QStringLiteral("servers"), QStringList{QStringLiteral("a.test")}}}};
    written.log << ReportBundle::LogLine{written.created, QStringLiteral("line \\u{001B}")};
    written.exchanges << ExchangeRecorder::Exchange{QStringLiteral("whois"), written.created, 40,
                                                    QVariantMap{{QStringLiteral("server"), QStringLiteral("whois.ripe.net")},
                                                                {QStringLiteral("answerCut"), false}}};
    written.dnsServers << QStringLiteral("127.0.53.1");
    written.hostsLines << ReportBundle::HostsLine{3, QStringLiteral("127.0.71.1"), written.domain};

    const QByteArray bytes = written.toJson();
    QString error;
    const std::optional<ReportBundle> read = ReportBundle::fromJson(bytes, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->created, written.created);
    QCOMPARE(read->typed, written.typed);
    QCOMPARE(read->result.findings.size(), 1);
    QCOMPARE(read->result.findings.constFirst().code, QStringLiteral("cache-expiry"));
    QCOMPARE(read->result.findings.constFirst().facts.value(QStringLiteral("ttl")).toInt(), 86400);
    QCOMPARE(read->result.log, QStringList{QStringLiteral("line \\u{001B}")});
    QCOMPARE(read->exchanges.size(), 1);
    QCOMPARE(read->exchanges.constFirst().fields, written.exchanges.constFirst().fields);
    QCOMPARE(read->dnsServers, written.dnsServers);
    QCOMPARE(read->hostsLines.constFirst().line, 3);
    // And written again, the same bytes.
    QCOMPARE(read->toJson(), bytes);
}

QTEST_APPLESS_MAIN(TestReportBundle)
#include "tst_reportbundle.moc"
