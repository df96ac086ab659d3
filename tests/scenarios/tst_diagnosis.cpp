// Whole diagnosis runs of the worker in the lab (real NSD and Unbound, the
// WHOIS responder, nginx), each judged on its log lines and report rows in
// order and on the way the run ended.

#include "advice.h"
#include "reportreading.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "dnsreplybuilder.h"
#include "ipv6reach.h"
#include "registration.h"
#include "scenariolab.h"
#include "scripteddnsserver.h"
#include "tester.h"
#include "tlscheck.h"
#include "whois.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Report rows as the run's table holds them, by the catalogue's code.
QString warning(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("warning: ") + Advice::text(code, args).toHtmlEscaped();
}
QString errorRow(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("error: ") + Advice::text(code, args).toHtmlEscaped();
}

QString info(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("info: ") + Advice::text(code, args).toHtmlEscaped();
}

// A cache warning row with the sentence on when the ISP's copy expires: any
// clock time and duration here (cacheExpiry checks them against the TTLs).
const QString expiryMark = QStringLiteral("{expiry}");
QString expiring(const QString &row) { return row + expiryMark; }

// True when got matches want, expiryMark standing for the cache-expiry sentence.
bool rowMatches(const QString &got, const QString &want)
{
    if (!want.contains(expiryMark))
        return got == want;
    QString sentence = QRegularExpression::escape(
        QLatin1Char(' ') + Advice::text(QStringLiteral("cache-expiry"), {QStringLiteral("XCLOCKX"), QStringLiteral("XDURATIONX")}));
    sentence.replace(QStringLiteral("XCLOCKX"), QStringLiteral("\\d\\d:\\d\\d")).replace(QStringLiteral("XDURATIONX"), QStringLiteral("[^()]+"));
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(want).replace(QRegularExpression::escape(expiryMark), sentence)
                                     + QLatin1Char('$'));
    return pattern.match(got).hasMatch();
}

bool rowsMatch(const QStringList &got, const QStringList &want)
{
    if (got.size() != want.size())
        return false;
    for (int i = 0; i < got.size(); ++i) {
        if (!rowMatches(got[i], want[i]))
            return false;
    }
    return true;
}

const QString whoisMessage = QString::fromUtf8("Таймаут при попытке соединения с WHOIS сервером. Возможно Вы не подключены к интернету. Или удаленный сервер не отвечает.");

// What one run emitted.
struct Run
{
    QStringList log;
    QStringList errors;
    bool finished = false;
    QString result;
    bool ok = false;
    QStringList rows;  // "warning: advice" / "error: advice", in report order
    DiagnosisResult data;  // what result(DiagnosisResult) handed over
    int resultSignals = 0;
    bool resultBeforeVerdict = false;
};

Run diagnose(const QString &domain)
{
    Tester tester;
    QSignalSpy logs(&tester, &Tester::log);
    QSignalSpy errors(&tester, &Tester::error);
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    QSignalSpy results(&tester, &Tester::result);
    // Which of the two came first, seen in the worker's thread.
    int order = 0;
    int resultAt = -1;
    int verdictAt = -1;
    QObject::connect(&tester, &Tester::result, &tester, [&] { resultAt = order++; }, Qt::DirectConnection);
    QObject::connect(&tester, qOverload<QString, bool>(&Tester::finished), &tester,
                     [&] { verdictAt = order++; }, Qt::DirectConnection);
    tester.domain = domain;
    tester.start();
    if (!tester.wait(120000))
        qFatal("the run of %s did not end", qPrintable(domain));

    Run run;
    run.resultSignals = int(results.size());
    if (!results.isEmpty())
        run.data = results.first().at(0).value<DiagnosisResult>();
    run.resultBeforeVerdict = resultAt >= 0 && resultAt < verdictAt;
    for (const QList<QVariant> &args : logs)
        run.log << args.at(0).toString();
    for (const QList<QVariant> &args : errors)
        run.errors << args.at(0).toString();
    if (!verdicts.isEmpty()) {
        run.finished = true;
        run.result = verdicts.first().at(0).toString();
        run.ok = verdicts.first().at(1).toBool();
        if (verdicts.size() > 1)
            qFatal("more than one verdict for %s", qPrintable(domain));
        // The report the verdict carries is the one rendering of the run's
        // findings; its rows are read from the findings, not the markup.
        const QString mismatch = ReportReading::htmlMismatch(run.result, run.data.findings);
        if (!mismatch.isEmpty())
            qFatal("%s: %s", qPrintable(domain), qPrintable(mismatch));
    }
    run.rows = ReportReading::rows(run.data.findings);
    return run;
}

// True when every expected line occurs in log in this order. An expected
// line that ends with "*" matches any line that begins with the rest.
bool inOrder(const QStringList &log, const QStringList &expected, QString *missing)
{
    *missing = ReportReading::firstMissing(log, expected);
    return missing->isNull();
}

// The run's own lines: without those of its resolver and WHOIS client.
QStringList ownLines(const QStringList &log)
{
    QStringList own;
    for (const QString &line : log) {
        if (line.startsWith(QLatin1String("Resolving ")) || line.startsWith(QLatin1String("dns: "))
            || line.startsWith(QLatin1String("whois: ")) || line.endsWith(QLatin1String(", adjusting query")))
            continue;
        own << line;
    }
    return own;
}

// The run's lines before those of its other name (www.<domain> beside the
// domain), which come last.
QStringList beforeOtherName(QStringList lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("Recursive A lookup result for "))) {
            lines.resize(i);
            break;
        }
    }
    return lines;
}

// A certificate's date as the log gives it (ISO 8601, UTC) and as a row
// does (DD.MM.YYYY, local time).
QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}
QString rowDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// Qt's words for a failed handshake with host, as a check from a worker
// thread (as the diagnosis makes it) gets them.
QString handshakeError(const QString &host)
{
    TlsCheckResult result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = TlsCheck().check(host); }));
    thread->start();
    thread->wait();
    return result.problems.isEmpty() ? QString() : result.problems.first().detail;
}

// A plain-http chain that ends in 200 is followed by one look at https.
const QString httpsToo = QStringLiteral("+ HTTPS works too");

const QStringList httpOk = {QStringLiteral("Sending HTTP request..."),
                            QStringLiteral("HTTP request finished in *"),
                            QStringLiteral("+ HTTP Response code is 200 Ok"),
                            httpsToo};

} // namespace

class TestDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void healthyDomainReadsLineForLine();
    void scenarios_data();
    void scenarios();
    void cacheExpiry_data();
    void cacheExpiry();
    void httpsSites_data();
    void httpsSites();
    void httpsChainNeedsNoSecondLook();
    void fatalEnds_data();
    void fatalEnds();
    void hostInsideZoneDiagnosesTheZone();
    void sameForeignAddressTwice();
    void aaaaLookupWithoutAnswer();
    void ipv6AddressThatRefuses();
    void stopWhileAskingEveryServer();
    void notAuthoritativeReplies_data();
    void notAuthoritativeReplies();
    void findingsAsData();
    void ripeIsAskedWithoutReferencedObjects();
    void whoisFailures_data();
    void whoisFailures();
    void noDnsServerConfigured();
    void ispResolverDown();
    void cleanupTestCase();

private:
    ScenarioLab lab;
};

void TestDiagnosis::initTestCase()
{
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
    // The registrations of .test are the lab's RDAP registry's; its
    // bootstrap file is kept in a cache folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
    Registration::setBootstrapUrl(ScenarioLab::rdapBootstrapUrl());
}

void TestDiagnosis::cleanupTestCase()
{
    lab.stop();
}

void TestDiagnosis::healthyDomainReadsLineForLine()
{
    const Run run = diagnose(QStringLiteral("good.test"));
    const QStringList expected = {
        QStringLiteral("Running test for good.test"),
        QStringLiteral("Recursive NS lookup result:\n*"),
        QStringLiteral("Provider NS lookup result:\n*"),
        QStringLiteral("+ NS records at ISP DNS are up to date"),
        QStringLiteral("+ All 2 name server addresses answer with serial 1"),
        QStringLiteral("DNSSEC is not enabled"),
        QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
        QStringLiteral("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
        QStringLiteral("Recursive A lookup result:\n*"),
        QStringLiteral("Provider A lookup result:\n*"),
        QStringLiteral("+ A record at ISP DNS is up to date"),
        QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
        QStringLiteral("Sending HTTP request..."),
        QStringLiteral("HTTP request finished in *"),
        QStringLiteral("+ HTTP Response code is 200 Ok"),
        QStringLiteral("Sending HTTP request to https://good.test/..."),
        QStringLiteral("HTTP request finished in *"),
        QStringLiteral("+ HTTPS certificate of good.test is valid until %1 (issued for good.test, www.good.test)")
            .arg(isoDate(lab.tls().leafCertificate(QStringLiteral("good.test")).expiryDate())),
        QStringLiteral("+ HTTPS works too"),
        // Every address of the site is asked too; good.test has one.
        QStringLiteral("Site at 127.0.80.1 answers 200"),
        // And www.good.test, a visitor's other way in.
        QStringLiteral("Recursive A lookup result for www.good.test:\n*"),
        QStringLiteral("+ ISP DNS gives the same records for www.good.test"),
        QStringLiteral("+ www.good.test is in DNS: 127.0.80.1"),
        QStringLiteral("Sending HTTP request to http://www.good.test/..."),
        QStringLiteral("HTTP request finished in *"),
        QStringLiteral("+ HTTP Response code is 200 Ok"),
        QStringLiteral("Sending HTTP request to https://www.good.test/..."),
        QStringLiteral("HTTP request finished in *"),
        QStringLiteral("+ HTTPS certificate of www.good.test is valid until %1 (issued for good.test, www.good.test)")
            .arg(isoDate(lab.tls().leafCertificate(QStringLiteral("good.test")).expiryDate())),
        QStringLiteral("+ HTTPS works too"),
        // Its CAA records and its registration.
        QStringLiteral("No CAA records: any certificate authority may issue for good.test"),
        QStringLiteral("Asking RDAP: https://rdap.lab/rdap/domain/good.test"),
        QStringLiteral("+ Domain good.test is registered until *"),
    };
    const QStringList own = ownLines(run.log);
    QVERIFY2(own.size() == expected.size(), qPrintable(own.join(QLatin1String("\n|"))));
    QString missing;
    QVERIFY2(inOrder(own, expected, &missing), qPrintable(missing + QLatin1String("\n---\n") + own.join(QLatin1String("\n|"))));

    // The dumps hold the records and the answering server's line.
    QVERIFY2(own[1].contains(QStringLiteral("ns1.orvena.ru")) && own[1].contains(QStringLiteral("ns2.orvena.ru"))
                 && own[1].contains(QStringLiteral(";; SERVER: ")),
             qPrintable(own[1]));
    QVERIFY2(own[2].contains(QStringLiteral("#53(127.0.53.1)")), qPrintable(own[2]));
    QVERIFY2(own[8].contains(QStringLiteral("127.0.80.1")), qPrintable(own[8]));
    QVERIFY(run.errors.isEmpty());
    QVERIFY(run.finished);
    QVERIFY(run.ok);
    QCOMPARE(run.result, QString::fromUtf8("Проблем не выявлено"));
}

void TestDiagnosis::scenarios_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("lines");  // in this order, among the others
    QTest::addColumn<QStringList>("rows");   // exactly these, in this order

    QTest::newRow("stale NS at the ISP") << "stale-ns.test"
        << QStringList{QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("- ISP DNS will keep the old NS records for *"),
                       QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("+ A record at ISP DNS is up to date")}
        + httpOk
        << QStringList{expiring(warning("ns-cache-stale"))};
    QTest::newRow("stale A at the ISP") << "stale-a.test"
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("- ISP DNS will keep the old A records for *"),
                       QStringLiteral("+ A record IP(127.0.80.18) belongs to Orvena")}
        + httpOk
        + QStringList{QStringLiteral("Site at 127.0.80.18 answers 200"), QStringLiteral("Site at 127.0.80.1 answers 200")}
        << QStringList{expiring(warning("a-cache-stale")),
                       info("site-new-address-answers", {QStringLiteral("127.0.80.18"), QStringLiteral("200"), QStringLiteral("127.0.80.1")})};
    QTest::newRow("registered after the ISP cached its absence") << "late.test"
        << QStringList{QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for *"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for *"),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("- HTTP Response code is 0"),
                       QStringLiteral("Site at 127.0.80.1 answers 200")}
        << QStringList{expiring(warning("ns-cache-stale")), expiring(warning("a-cache-stale")),
                       errorRow("http-host-not-found", {QStringLiteral("late.test")})};

    // What only the customer's computer can see.
    QTest::newRow("moved, the old A still at the ISP, the new address answers") << "moved.test"
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("- ISP DNS will keep the old A records for *"),
                       QStringLiteral("+ A record IP(127.0.84.2) belongs to Orvena")}
        + httpOk
        + QStringList{QStringLiteral("Site at 127.0.84.2 answers 200"), QStringLiteral("Site at 127.0.84.1 answers 200")}
        << QStringList{expiring(warning("a-cache-stale")),
                       info("site-new-address-answers", {QStringLiteral("127.0.84.2"), QStringLiteral("200"), QStringLiteral("127.0.84.1")})};
    QTest::newRow("moved, the new address does not answer") << "moved-dead.test"
        << QStringList{QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old A records for *"),
                       QStringLiteral("+ A record IP(127.0.84.4) belongs to Orvena")}
        + httpOk
        + QStringList{QStringLiteral("Site at 127.0.84.4: Connection refused"), QStringLiteral("Site at 127.0.84.3 answers 200")}
        << QStringList{expiring(warning("a-cache-stale")),
                       errorRow("site-new-address-fails", {QStringLiteral("127.0.84.4"), QStringLiteral("Connection refused"),
                                                           QStringLiteral("127.0.84.3")})};
    QTest::newRow("A added after the ISP cached its absence") << "added-a.test"
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for *"),
                       QStringLiteral("+ A record IP(127.0.84.5) belongs to Orvena"),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("Site at 127.0.84.5 answers 200")}
        << QStringList{expiring(warning("a-cache-stale")),
                       errorRow("http-host-not-found", {QStringLiteral("added-a.test")})};
    QTest::newRow("a hosts-file line") << "hosts.test"
        << QStringList{QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("- hosts file /etc/hosts maps hosts.test to 127.0.84.7"),
                       QStringLiteral("- hosts file /etc/hosts maps www.hosts.test to 127.0.84.7"),
                       QStringLiteral("+ A record IP(127.0.84.6) belongs to Orvena")}
        + httpOk + QStringList{QStringLiteral("Site at 127.0.84.6 answers 200")}
        << QStringList{warning("hosts-file-entry", {QStringLiteral("/etc/hosts"), QStringLiteral("hosts.test"), QStringLiteral("127.0.84.7")})};
    QTest::newRow("two A records, one without a web server") << "half-web.test"
        << QStringList{QStringLiteral("+ A record IP(127.0.84.8) belongs to Orvena"),
                       QStringLiteral("+ A record IP(127.0.84.9) belongs to Orvena"),
                       QStringLiteral("- more than one A record is present"),
                       QStringLiteral("Site at 127.0.84.8 answers 200"),
                       QStringLiteral("Site at 127.0.84.9: Connection refused")}
        << QStringList{warning("a-many"), errorRow("site-address-fails", {QStringLiteral("127.0.84.9")})};
    QTest::newRow("AAAA in the hosting network") << "aaaa.test"
        << QStringList{QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("Recursive AAAA lookup result:\n*"),
                       QStringLiteral("Provider AAAA lookup result:\n*"),
                       QStringLiteral("+ AAAA record at ISP DNS is up to date"),
                       QStringLiteral("+ A record IP(127.0.84.10) belongs to Orvena"),
                       QStringLiteral("+ AAAA record IP(2001:db8:80::10) belongs to Orvena")}
        + httpOk + QStringList{QStringLiteral("Site at 127.0.84.10 answers 200")}
        << QStringList{};
    QTest::newRow("AAAA outside the hosting network") << "foreign-aaaa.test"
        << QStringList{QStringLiteral("+ AAAA record at ISP DNS is up to date"),
                       QStringLiteral("+ A record IP(127.0.84.11) belongs to Orvena"),
                       QStringLiteral("- AAAA record IP(2001:db8:90::11) does not belong to Orvena")}
        + httpOk
        << QStringList{warning("aaaa-foreign", {QStringLiteral("2001:db8:90::11")}), warning("aaaa-elsewhere")};
    QTest::newRow("old AAAA at the ISP") << "stale-aaaa.test"
        << QStringList{QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("- Old version of AAAA record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n*"),
                       QStringLiteral("- ISP DNS will keep the old AAAA records for *"),
                       QStringLiteral("+ AAAA record IP(2001:db8:80::13) belongs to Orvena")}
        + httpOk
        << QStringList{expiring(warning("aaaa-cache-stale"))};
    QTest::newRow("one of two name servers foreign") << "mixed-ns.test"
        << QStringList{QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena")}
        + httpOk
        << QStringList{warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere")};
    QTest::newRow("all name servers and the address foreign") << "elsewhere.test"
        << QStringList{QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena")}
        + httpOk
        << QStringList{warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere"),
                       warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")};
    QTest::newRow("a name server that does not resolve") << "badns.test"
        << QStringList{QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- ns.missing.test NS server name does not resolve to an IP address")}
        + httpOk
        << QStringList{errorRow("ns-unresolvable", {QStringLiteral("ns.missing.test")})};
    QTest::newRow("foreign address") << "foreign-a.test"
        << QStringList{QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena")} + httpOk
        << QStringList{warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")};
    QTest::newRow("two A records") << "multi-a.test"
        << QStringList{QStringLiteral("+ A record IP(*"), QStringLiteral("+ A record IP(*"),
                       QStringLiteral("- more than one A record is present")}
        + httpOk
        << QStringList{warning("a-many")};
    QTest::newRow("a CNAME and the two A records behind it") << "www.cname.test"
        << QStringList{QStringLiteral("Running test for www.cname.test"),
                       QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("+ A record IP(*"), QStringLiteral("+ A record IP(*"),
                       QStringLiteral("- more than one A record is present"),
                       QStringLiteral("- both A and CNAME found")}
        + httpOk
        << QStringList{warning("a-many"), warning("a-and-cname")};
    QTest::newRow("two CNAME records") << "www.twocname.test"
        << QStringList{QStringLiteral("- more than one CNAME record is present"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{warning("cname-many"), errorRow("http-host-not-found", {QStringLiteral("www.twocname.test")})};
    QTest::newRow("no address record") << "noaddr.test"
        << QStringList{QStringLiteral("- no A or CNAME records found"),
                       QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("no-address"), errorRow("http-host-not-found", {QStringLiteral("noaddr.test")})};
    QTest::newRow("a referral without glue") << "glueless.test"
        << QStringList{QStringLiteral("+ dns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.2) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 301 Moved Permanently"), httpsToo}
        << QStringList{};

    // Every name server, each address, and DNSSEC (nsa and nsb.orvena.ru,
    // each with its own copy of the zone).
    QTest::newRow("a name server that does not answer") << "ns-silent.test"
        << QStringList{QStringLiteral("Resolving ns-silent.test IN SOA at nsc.orvena.ru(127.0.11.3)"),
                       QStringLiteral("- nsc.orvena.ru(127.0.11.3) does not answer"),
                       QStringLiteral("DNSSEC is not enabled"),
                       QStringLiteral("+ nsa.orvena.ru(127.0.11.1) NS server IP belongs to Orvena")}
        + httpOk
        << QStringList{errorRow("ns-no-answer", {QStringLiteral("nsc.orvena.ru"), QStringLiteral("127.0.11.3")})};
    QTest::newRow("a name server that refuses the zone") << "ns-refusing.test"
        << QStringList{QStringLiteral("- nsb.orvena.ru(127.0.11.2) is not authoritative for ns-refusing.test"),
                       QStringLiteral("DNSSEC is not enabled")}
        + httpOk
        << QStringList{errorRow("ns-not-authoritative", {QStringLiteral("nsb.orvena.ru"), QStringLiteral("127.0.11.2"),
                                                         QStringLiteral("ns-refusing.test")})};
    const QString serials = QStringLiteral("nsa.orvena.ru=2026121802, nsb.orvena.ru=2026121801");
    QTest::newRow("an older serial at one server") << "old-serial.test"
        << QStringList{QStringLiteral("- SOA serial differs: ") + serials, QStringLiteral("DNSSEC is not enabled")}
        + httpOk
        << QStringList{warning("soa-serial-differs", {serials})};
    QTest::newRow("parent and zone name other servers") << "ns-differ.test"
        << QStringList{QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("- NS at parent (nsa.orvena.ru, nsb.orvena.ru) differ from NS in zone (nsa.orvena.ru)")}
        + httpOk
        << QStringList{warning("ns-parent-differs", {QStringLiteral("nsa.orvena.ru, nsb.orvena.ru"), QStringLiteral("nsa.orvena.ru")})};
    QTest::newRow("wrong glue") << "wrong-glue.test"
        << QStringList{QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("- Glue for ns2.wrong-glue.test is 127.0.11.1 but the zone says 127.0.11.2")}
        + httpOk
        << QStringList{warning("glue-differs", {QStringLiteral("ns2.wrong-glue.test"), QStringLiteral("127.0.11.1"),
                                                QStringLiteral("127.0.11.2")})};
    QTest::newRow("DS for an unsigned zone") << "ds-unsigned.test"
        << QStringList{QStringLiteral("Resolving ds-unsigned.test IN DS at ns.tld.lab(127.0.2.1)"),
                       QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("- DS at parent but no DNSKEY in zone")}
        + httpOk
        << QStringList{errorRow("ds-without-dnskey")};
    QTest::newRow("a DS that matches no key") << "ds-mismatch.test"
        << QStringList{QStringLiteral("- DS at parent matches no DNSKEY (DS key tags 60485, DNSKEY key tags 43293)")}
        + httpOk
        << QStringList{errorRow("ds-no-match")};
    // Signed at lab start with a new key: the tag comes from its DS.
    const QString signedTag = lab.world().signedZoneDs(QStringLiteral("signed.test"))
                                  .split(QRegularExpression(QStringLiteral("\\s+"))).value(4);
    QTest::newRow("signed, the DS matches") << "signed.test"
        << QStringList{QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("+ DNSSEC: DS matches DNSKEY ") + signedTag}
        + httpOk
        << QStringList{};

    // The web server's answer.
    const QString sent = QStringLiteral("Sending HTTP request to *");
    QTest::newRow("301 then 200") << "redirect301.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to http://redirect301.test/home..."),
                       QStringLiteral("HTTP request finished in *"),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("307 then 200") << "redirect307.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 307 Temporary Redirect"),
                       sent, QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    // Every redirect a browser follows, as a PHP header('Location: ...') sends it.
    QTest::newRow("302 then 200") << "redirect302.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 302 Found"),
                       QStringLiteral("Sending HTTP request to http://redirect302.test/home..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("303 then 200") << "redirect303.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 303 See Other"),
                       QStringLiteral("Sending HTTP request to http://redirect303.test/home..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("308 then 200") << "redirect308.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 308 Permanent Redirect"),
                       QStringLiteral("Sending HTTP request to http://redirect308.test/home..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("302, 303, 308 chain then 200") << "mixed-chain.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 302 Found"),
                       QStringLiteral("Sending HTTP request to http://mixed-chain.test/step1..."),
                       QStringLiteral("+ HTTP Response code is 303 See Other"),
                       QStringLiteral("Sending HTTP request to /step2..."),
                       QStringLiteral("+ HTTP Response code is 308 Permanent Redirect"),
                       QStringLiteral("Sending HTTP request to http://mixed-chain.test/home..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("redirect to another port") << "port8080.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://port8080.test:8080/..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};

    // A Location a browser does not open as a page is not requested at all.
    const QStringList unsupported = {
        QStringLiteral("ftp://to-ftp.test/pub/"), QStringLiteral("file:///etc/passwd"),
        QStringLiteral("data:text/plain;base64,aGk="), QStringLiteral("javascript:alert(1)")};
    const QStringList unsupportedHosts = {QStringLiteral("to-ftp.test"), QStringLiteral("to-file.test"),
                                          QStringLiteral("to-data.test"), QStringLiteral("to-javascript.test")};
    for (int i = 0; i < unsupported.size(); ++i) {
        const QString &target = unsupported[i];
        QTest::addRow("redirect to %s", qPrintable(target.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')))
            << unsupportedHosts[i]
            << QStringList{QStringLiteral("- Redirect to an unsupported address: ") + target}
            << QStringList{errorRow("http-redirect-unsupported", {target})};
    }

    // A failed page, named by its cause.
    QTest::newRow("403") << "forbidden.test"
        << QStringList{QStringLiteral("- HTTP Response code is 403")} << QStringList{errorRow("http-forbidden")};
    QTest::newRow("404") << "notfound.test"
        << QStringList{QStringLiteral("- HTTP Response code is 404")} << QStringList{errorRow("http-not-found")};
    QTest::newRow("500") << "servererror.test"
        << QStringList{QStringLiteral("- HTTP Response code is 500")}
        << QStringList{errorRow("http-server-error", {QStringLiteral("500")})};
    QTest::newRow("503") << "unavailable.test"
        << QStringList{QStringLiteral("- HTTP Response code is 503")}
        << QStringList{errorRow("http-server-error", {QStringLiteral("503")})};
    QTest::newRow("another status") << "gone.test"
        << QStringList{QStringLiteral("- HTTP Response code is 410")}
        << QStringList{errorRow("http-status", {QStringLiteral("410")})};
    QTest::newRow("redirect to a name in no zone") << "to-nowhere.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 302 Found"),
                       QStringLiteral("Sending HTTP request to http://nowhere.test/..."),
                       QStringLiteral("- HTTP request failed: *"), QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-host-not-found", {QStringLiteral("nowhere.test")})};
    QTest::newRow("redirect to a port that refuses") << "to-port.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://to-port.test:8081/..."),
                       QStringLiteral("- HTTP request failed: *"), QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-refused", {QStringLiteral("to-port.test:8081")})};
    QTest::newRow("301 without Location") << "nolocation.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("No 'Location' header - giving up"),
                       QStringLiteral("- HTTP Response code is 301")}
        << QStringList{errorRow("http-no-location")};
    QStringList endless;
    for (int i = 0; i < 10; ++i)
        endless << QStringLiteral("Sending HTTP request to http://loop.test/...");
    QTest::newRow("endless chain") << "loop.test"
        << endless + QStringList{QStringLiteral("Max redirection depth is reached - giving up"),
                                 QStringLiteral("- HTTP Response code is 301")}
        << QStringList{errorRow("http-redirect-loop")};
    QTest::newRow("nine redirects then 200") << "chain9.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://chain9.test/9..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    // Ten redirects are followed; only an eleventh is too many.
    QTest::newRow("the tenth redirect answers 200") << "chain10.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://chain10.test/10..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    // The target is asked as it stands: https, port 8443 (where nothing
    // listens) and the query.
    QTest::newRow("https Location with a port and a query") << "https.test"
        << QStringList{QStringLiteral("Sending HTTP request to https://https.test:8443/home?from=front..."),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-refused", {QStringLiteral("https.test:8443")})};
    QTest::newRow("relative Location") << "relative-root.test"
        << QStringList{QStringLiteral("Sending HTTP request to /index.php..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"), httpsToo}
        << QStringList{};
    QTest::newRow("redirect to a host that refuses") << "to-refused.test"
        << QStringList{QStringLiteral("Sending HTTP request to http://refused.test/..."),
                       QStringLiteral("- HTTP request failed: *"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-refused", {QStringLiteral("refused.test")})};
    QTest::newRow("no web server at the address") << "noweb.test"
        << QStringList{QStringLiteral("- HTTP request failed: *"), QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-refused", {QStringLiteral("noweb.test")})};
    QTest::newRow("a web server that never answers") << "silent.test"
        << QStringList{QStringLiteral("- HTTP request failed: no response within 15000 ms"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-timeout", {QStringLiteral("silent.test")})};

    // Every path a visitor takes: the domain and www, every address, the
    // certificate at each, CAA, the registration.
    QTest::newRow("no www record") << "nowww.test"
        << QStringList{QStringLiteral("- www.nowww.test is not in DNS")}
        << QStringList{warning("www-missing", {QStringLiteral("nowww.test")})};
    QTest::newRow("www only, the domain has no address") << "wwwonly.test"
        << QStringList{QStringLiteral("- no A or CNAME records found"),
                       QStringLiteral("+ www.wwwonly.test is in DNS: 127.0.80.1"),
                       QStringLiteral("Sending HTTP request to http://www.wwwonly.test/..."),
                       QStringLiteral("+ HTTPS certificate of www.wwwonly.test is valid until *")}
        << QStringList{errorRow("no-address"), errorRow("http-host-not-found", {QStringLiteral("wwwonly.test")}),
                       warning("apex-missing", {QStringLiteral("wwwonly.test")})};
    QTest::newRow("a certificate for the domain without www") << "apexcert.test"
        << QStringList{QStringLiteral("+ HTTPS certificate of apexcert.test is valid until *"),
                       QStringLiteral("- HTTPS certificate of www.apexcert.test is issued for apexcert.test")}
        << QStringList{errorRow("tls-name-mismatch", {QStringLiteral("www.apexcert.test"), QStringLiteral("apexcert.test")})};
    const QDateTime oldExpiry = lab.tls().leafCertificate(QStringLiteral("half-tls-old.test")).expiryDate();
    QTest::newRow("two addresses, the second with an expired certificate") << "half-tls.test"
        << QStringList{QStringLiteral("+ HTTPS certificate of half-tls.test is valid until *"),
                       QStringLiteral("Site at 127.0.83.15 answers 200"), QStringLiteral("Site at 127.0.83.16 answers 200"),
                       QStringLiteral("HTTPS site at 127.0.83.15 answers 200 (certificate valid until *"),
                       QStringLiteral("HTTPS site at 127.0.83.16: HTTPS certificate of half-tls.test expired on ") + isoDate(oldExpiry)}
        << QStringList{warning("a-many"),
                       errorRow("tls-expired", {Advice::text(QStringLiteral("tls-host-at-address"),
                                                             {QStringLiteral("half-tls.test"), QStringLiteral("127.0.83.16")}),
                                                rowDate(oldExpiry)})};
    const QDateTime lateExpiry = lab.tls().leafCertificate(QStringLiteral("renew-late.test")).expiryDate();
    // Without IPv6 (the lab as it stands), the AAAA address is left out.
    QTest::newRow("an AAAA address, no IPv6 here") << "v6-refused.test"
        << QStringList{QStringLiteral("- fd77::80:1 not checked over IPv6: this computer has no IPv6 connectivity"),
                       QStringLiteral("Site at 127.0.80.1 answers 200")}
        << QStringList{};
    QTest::newRow("a 90-day certificate with 20 days left: renewal overdue") << "renew-late.test"
        << QStringList{QStringLiteral("+ HTTPS certificate of renew-late.test is valid until ") + isoDate(lateExpiry) + QStringLiteral("*")}
        << QStringList{warning("tls-renewal-overdue", {QStringLiteral("renew-late.test"), rowDate(lateExpiry)})};
    QTest::newRow("a 90-day certificate with 40 days left") << "renew-ok.test"
        << QStringList{QStringLiteral("+ HTTPS certificate of renew-ok.test is valid until *"), httpsToo}
        << QStringList{};
    QTest::newRow("CAA for another authority only") << "caa-other.test"
        << QStringList{QStringLiteral("CAA records of caa-other.test:\n*"),
                       QStringLiteral("- CAA of caa-other.test permits none of the hosting's certificate authorities (letsencrypt.org)")}
        << QStringList{warning("caa-blocks", {QStringLiteral("caa-other.test"), QStringLiteral("otherca.example"),
                                              QStringLiteral("0 issue \"letsencrypt.org\"")})};
    QTest::newRow("CAA that permits the hosting's authority") << "caa-ok.test"
        << QStringList{QStringLiteral("+ CAA of caa-ok.test permits the hosting's certificate authority")}
        << QStringList{};
    // The registry's dates count from the moment it is asked (an hour on
    // top keeps the whole days); a run takes seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QTest::newRow(".ru registration ending in 10 days") << "reg-soon.ru"
        << QStringList{QStringLiteral("- Registration of reg-soon.ru ends on *")}
        << QStringList{warning("domain-expiring", {QStringLiteral("reg-soon.ru"), rowDate(now.addDays(10).addSecs(3600)),
                                                   QStringLiteral("10")})};
    QTest::newRow(".ru registration past paid-till") << "reg-lapsed.ru"
        << QStringList{QStringLiteral("- Registration of reg-lapsed.ru ends on *")}
        << QStringList{errorRow("domain-expired", {QStringLiteral("reg-lapsed.ru"), rowDate(now.addDays(-5).addSecs(3600)),
                                                   now.addDays(25).toString(QStringLiteral("dd.MM.yyyy"))})};
    QTest::newRow(".ru registration paid for long") << "reg-ok.ru"
        << QStringList{QStringLiteral("+ Domain reg-ok.ru is registered until *")}
        << QStringList{};
    QTest::newRow("RDAP: registration ending in 20 days") << "rdap-soon.test"
        << QStringList{QStringLiteral("Asking RDAP: https://rdap.lab/rdap/domain/rdap-soon.test"),
                       QStringLiteral("- Registration of rdap-soon.test ends on *")}
        << QStringList{warning("domain-expiring", {QStringLiteral("rdap-soon.test"), rowDate(now.addDays(20).addSecs(3600)),
                                                   QStringLiteral("20")})};
}

void TestDiagnosis::scenarios()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    const Run run = diagnose(domain);
    const QString log = run.log.join(QLatin1String("\n|"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for ") + domain);
    QString missing;
    QVERIFY2(inOrder(run.log, lines, &missing), qPrintable(missing + QLatin1String("\n--- log:\n|") + log));
    QVERIFY2(run.finished, qPrintable(log));
    QVERIFY2(rowsMatch(run.rows, rows), qPrintable(run.rows.join(QLatin1String("\n")) + QLatin1String("\n--- log:\n|") + log));
    // Info rows do not spoil the verdict.
    QCOMPARE(run.ok, rows.filter(QRegularExpression(QStringLiteral("^(warning|error): "))).isEmpty());
    if (rows.isEmpty())
        QCOMPARE(run.result, QString::fromUtf8("Проблем не выявлено"));
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
}

void TestDiagnosis::cacheExpiry_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("code");       // the cache warning
    QTest::addColumn<QString>("type");       // what the ISP was asked for before the zone changed
    QTest::addColumn<int>("ttl");            // what its copy lived from then on
    QTest::addColumn<QString>("logType");

    QTest::newRow("old NS set") << "stale-ns.test" << "ns-cache-stale" << "NS" << 3600 << "NS";
    QTest::newRow("old A, TTL 3900") << "moved.test" << "a-cache-stale" << "A" << 3900 << "A";
    QTest::newRow("old AAAA") << "stale-aaaa.test" << "aaaa-cache-stale" << "AAAA" << 3600 << "AAAA";
    QTest::newRow("NODATA: min(SOA TTL 2400, MINIMUM 1200)") << "added-a.test" << "a-cache-stale" << "A" << 1200 << "negative";
    QTest::newRow("NXDOMAIN: min(SOA TTL 86400, MINIMUM 3600)") << "late.test" << "ns-cache-stale" << "NS" << 3600 << "negative";
}

void TestDiagnosis::cacheExpiry()
{
    QFETCH(QString, domain);
    QFETCH(QString, code);
    QFETCH(QString, type);
    QFETCH(int, ttl);
    QFETCH(QString, logType);

    // A few seconds' slack: the ISP took the answer just after it was asked,
    // and TTLs count in whole seconds.
    constexpr int slack = 3;
    const QDateTime asked = lab.cachedAt(domain, type);
    QVERIFY(asked.isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Run run = diagnose(domain);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const qint64 lowest = ttl - asked.secsTo(after) - slack;
    const qint64 highest = ttl - asked.secsTo(before) + slack;

    static const QRegularExpression line(QStringLiteral(
        "^- ISP DNS will keep the old (\\S+) records for (\\d+) s more \\(until (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) UTC\\)$"));
    QRegularExpressionMatch m;
    for (const QString &l : run.log) {
        m = line.match(l);
        if (m.hasMatch())
            break;
    }
    QVERIFY2(m.hasMatch(), qPrintable(run.log.join(QLatin1String("\n|"))));
    QCOMPARE(m.captured(1), logType);
    const qint64 left = m.captured(2).toLongLong();
    QVERIFY2(left >= lowest && left <= highest,
             qPrintable(QStringLiteral("%1 s left, expected %2..%3").arg(left).arg(lowest).arg(highest)));
    QDateTime until = QDateTime::fromString(m.captured(3), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    until.setTimeSpec(Qt::UTC);
    QVERIFY2(until >= before.addSecs(left - slack) && until <= after.addSecs(left + slack), qPrintable(m.captured(3)));

    // The row says the same in the customer's words and local time.
    const Finding *finding = nullptr;
    for (const Finding &f : run.data.findings) {
        if (f.code == code && !finding)
            finding = &f;
    }
    QVERIFY(finding);
    QCOMPARE(finding->facts.value(QStringLiteral("ispCopySecondsLeft")).toLongLong(), left);
    QCOMPARE(finding->facts.value(QStringLiteral("ispCopyNegative")).toBool(), logType == QLatin1String("negative"));
    const QString start = Advice::text(code) + QLatin1Char(' ');
    QVERIFY2(finding->advice.startsWith(start), qPrintable(finding->advice));
    // The clock is the expiry in local time, rounded up to a minute; the
    // duration is the time left in whole minutes, rounded up.
    QStringList candidates;
    for (QDateTime t = before.addSecs(left - slack); t <= after.addSecs(left + slack + 60); t = t.addSecs(30)) {
        const QString clock = t.toLocalTime().addSecs(59).toString(QStringLiteral("HH:mm"));
        const QString advice = start + Advice::text(QStringLiteral("cache-expiry"), {clock, CacheExpiry::durationText(left)});
        if (!candidates.contains(advice))
            candidates << advice;
    }
    QVERIFY2(candidates.contains(finding->advice), qPrintable(finding->advice + QLatin1String("\n--- one of:\n")
                                                              + candidates.join(QLatin1Char('\n'))));
    const qint64 minutes = (left + 59) / 60;
    QVERIFY2(finding->advice.contains(minutes >= 60 ? QStringLiteral("(через %1 ч").arg(minutes / 60)
                                                    : QStringLiteral("(через %1 мин)").arg(minutes)),
             qPrintable(finding->advice));
}

void TestDiagnosis::httpsSites_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("lines");  // in this order, among the others
    QTest::addColumn<QStringList>("rows");   // exactly these, in this order

    TlsLab &tls = lab.tls();
    const auto expiry = [&tls](const char *host) { return tls.leafCertificate(QLatin1String(host)).expiryDate(); };
    const auto effective = [&tls](const char *host) { return tls.leafCertificate(QLatin1String(host)).effectiveDate(); };
    const auto followUp = [](const char *host) {
        return QStringList{QStringLiteral("+ HTTP Response code is 200 Ok"),
                           QStringLiteral("Sending HTTP request to https://%1/...").arg(QLatin1String(host)),
                           QStringLiteral("HTTP request finished in *")};
    };

    // After plain http, the one look at https://<domain>/.
    QTest::newRow("valid certificate") << "secure.test"
        << followUp("secure.test") + QStringList{
               QStringLiteral("+ HTTPS certificate of secure.test is valid until %1 (issued for secure.test, www.secure.test)")
                   .arg(isoDate(expiry("secure.test"))),
               httpsToo}
        << QStringList{};
    QTest::newRow("expired") << "expired.test"
        << followUp("expired.test") + QStringList{
               QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test"))}
        << QStringList{errorRow("tls-expired", {QStringLiteral("expired.test"), rowDate(expiry("expired.test"))})};
    QTest::newRow("not yet valid") << "notyet.test"
        << followUp("notyet.test") + QStringList{
               QStringLiteral("- HTTPS certificate of notyet.test is not valid before ") + isoDate(effective("notyet.test"))}
        << QStringList{errorRow("tls-not-yet-valid", {QStringLiteral("notyet.test"), rowDate(effective("notyet.test"))})};
    QTest::newRow("issued for another name") << "wrongname.test"
        << followUp("wrongname.test") + QStringList{
               QStringLiteral("- HTTPS certificate of wrongname.test is issued for other-name.test, www.other-name.test")}
        << QStringList{errorRow("tls-name-mismatch", {QStringLiteral("wrongname.test"),
                                                      QStringLiteral("other-name.test, www.other-name.test")})};
    QTest::newRow("self-signed") << "selfsigned.test"
        << followUp("selfsigned.test") + QStringList{
               QStringLiteral("- HTTPS certificate of selfsigned.test is not issued by a trusted authority (self-signed)")}
        << QStringList{errorRow("tls-untrusted", {QStringLiteral("selfsigned.test")})};
    QTest::newRow("self-signed, key may not sign certificates") << "selfsigned-leaf.test"
        << followUp("selfsigned-leaf.test") + QStringList{
               QStringLiteral("- HTTPS certificate of selfsigned-leaf.test is not issued by a trusted authority (self-signed)")}
        << QStringList{errorRow("tls-untrusted", {QStringLiteral("selfsigned-leaf.test")})};
    QTest::newRow("unknown authority") << "unknownca.test"
        << followUp("unknownca.test") + QStringList{
               QStringLiteral("- HTTPS certificate of unknownca.test is not issued by a trusted authority (Unknown Lab Issuing CA)")}
        << QStringList{errorRow("tls-untrusted", {QStringLiteral("unknownca.test")})};
    QTest::newRow("missing intermediate") << "nochain.test"
        << followUp("nochain.test") + QStringList{QStringLiteral("- HTTPS certificate chain of nochain.test is incomplete")}
        << QStringList{errorRow("tls-chain-incomplete", {QStringLiteral("nochain.test")})};
    QTest::newRow("expires in 5 days") << "expiring.test"
        << followUp("expiring.test") + QStringList{
               QStringLiteral("+ HTTPS certificate of expiring.test is valid until %1 (issued for expiring.test, www.expiring.test)")
                   .arg(isoDate(expiry("expiring.test"))),
               httpsToo}
        << QStringList{warning("tls-expiring", {QStringLiteral("expiring.test"), rowDate(expiry("expiring.test")),
                                                QStringLiteral("5")})};
    const QString tls10 = handshakeError(QStringLiteral("tls10.test"));
    QVERIFY2(tls10.contains(QStringLiteral("protocol version")), qPrintable(tls10));
    QTest::newRow("TLS 1.0 only") << "tls10.test"
        << followUp("tls10.test") + QStringList{QStringLiteral("- TLS handshake with tls10.test failed: ") + tls10}
        << QStringList{errorRow("tls-handshake", {QStringLiteral("tls10.test"), tls10})};
    QTest::newRow("plain http only: 443 refused") << "httponly.test"
        << followUp("httponly.test") + QStringList{QStringLiteral("- HTTPS is not set up")}
        << QStringList{warning("https-missing")};

    // An https step of the redirect chain.
    QTest::newRow("http moves to https, valid") << "tohttps.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to https://tohttps.test/..."),
                       QStringLiteral("HTTP request finished in *"),
                       QStringLiteral("+ HTTPS certificate of tohttps.test is valid until %1 (issued for tohttps.test, www.tohttps.test)")
                           .arg(isoDate(expiry("tohttps.test"))),
                       QStringLiteral("+ HTTP Response code is 200 Ok")}
        << QStringList{};
    QTest::newRow("http moves to an expired https") << "to-expired.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to https://expired.test/..."),
                       QStringLiteral("HTTP request finished in *"),
                       QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test"))}
        << QStringList{errorRow("tls-expired", {QStringLiteral("expired.test"), rowDate(expiry("expired.test"))})};
    // The 15 s bound holds for a handshake that never ends, too.
    QTest::newRow("http moves to an https peer that never answers") << "to-slowtls.test"
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to https://slowtls.test/..."),
                       QStringLiteral("HTTP request finished in *"),
                       QStringLiteral("- HTTP request failed: no response within 15000 ms"),
                       QStringLiteral("- HTTP Response code is 0")}
        << QStringList{errorRow("http-timeout", {QStringLiteral("slowtls.test")})};
}

void TestDiagnosis::httpsSites()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    QElapsedTimer clock;
    clock.start();
    const Run run = diagnose(domain);
    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, lines, &missing), qPrintable(missing + QLatin1String("\n--- log:\n|") + log));
    QVERIFY2(run.finished, qPrintable(log));
    QVERIFY2(run.rows == rows, qPrintable(run.rows.join(QLatin1String("\n")) + QLatin1String("\n--- log:\n|") + log));
    QCOMPARE(run.ok, rows.isEmpty());
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
    // A certificate or handshake problem ends the web check: nothing of it
    // follows the line that names it (the site is still asked at each of
    // its addresses afterwards, over plain http).
    if (!run.data.findings.isEmpty() && run.data.findings.first().code.startsWith(QLatin1String("tls-"))
        && run.data.findings.first().severity == Finding::Severity::Error) {
        QStringList own = beforeOtherName(ownLines(run.log));
        while (!own.isEmpty() && (own.constLast().startsWith(QLatin1String("Site at "))
                                  || own.constLast().startsWith(QLatin1String("HTTPS site at "))))
            own.removeLast();
        QVERIFY(!own.isEmpty());
        QCOMPARE(own.constLast(), lines.constLast());
    }
    // Each request has its own bound: the slow peer's 15 s, once.
    QVERIFY2(clock.elapsed() < 15000 + 10000, qPrintable(QString::number(clock.elapsed())));
}

// A chain that reaches https has met TLS already: no second look, and the
// site's https is asked once.
void TestDiagnosis::httpsChainNeedsNoSecondLook()
{
    const int before = lab.tls().accessLog().filter(QStringLiteral("tohttps.test ")).size();
    const Run run = diagnose(QStringLiteral("tohttps.test"));
    QVERIFY2(run.ok, qPrintable(run.result));
    // The web check ends with the https answer; then the site is asked at
    // its address over plain http, as every site is.
    const QStringList own = beforeOtherName(ownLines(run.log));
    QCOMPARE(own.constLast(), QStringLiteral("Site at 127.0.83.11 answers 301"));
    QCOMPARE(own.at(own.size() - 2), QStringLiteral("+ HTTP Response code is 200 Ok"));
    QCOMPARE(run.log.filter(QStringLiteral("+ HTTPS certificate of ")).size(), 1);
    QVERIFY(!run.log.contains(httpsToo));
    // The front page over http, https once, the probe at the address; the
    // probe runs beside the web check, so the server sees them in any order.
    // (www.tohttps.test's own request aside: its redirect is the run's own chain.)
    QStringList requests = lab.tls().accessLog().filter(QStringLiteral("tohttps.test ")).mid(before);
    // (Nor the RDAP registry's, whose request line names the domain.)
    requests.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("tohttps.test ")); });
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.filter(QStringLiteral("\"GET / HTTP/1.1\" 301 ")).size(), 2);
    QCOMPARE(requests.filter(QStringLiteral("\"GET / HTTP/1.1\" 200 on")).size(), 1);
}

void TestDiagnosis::fatalEnds_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("code");
    QTest::newRow("free domain") << "free.test" << "domain is not delegated" << "not-delegated";
    QTest::newRow("lame delegation") << "lame.test" << "Recursive NS lookup failed though domain is delegated" << "zone-no-answer";
}

void TestDiagnosis::fatalEnds()
{
    QFETCH(QString, domain);
    QFETCH(QString, line);
    QFETCH(QString, code);

    // The message goes out as the run's error, then the report holds it as
    // its one row, so the verdict does not stay empty.
    const Run run = diagnose(domain);
    QCOMPARE(run.errors, QStringList{Advice::text(code)});
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.rows, QStringList{errorRow(code)});
    QCOMPARE(ownLines(run.log), (QStringList{QStringLiteral("Running test for ") + domain, line}));
    QCOMPARE(run.data.error, Advice::text(code));
    QCOMPARE(run.data.findings.size(), 1);
    QCOMPARE(run.data.findings.first().code, code);
}

void TestDiagnosis::hostInsideZoneDiagnosesTheZone()
{
    const Run run = diagnose(QStringLiteral("www.good.test"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for www.good.test"));
    QVERIFY2(run.log.contains(QStringLiteral("www.good.test belongs to good.test, adjusting query")),
             qPrintable(run.log.join(QLatin1String("\n|"))));
    // Every later lookup of the run's own phases asks for the zone itself;
    // the name as typed is asked by the check of the other name alone, which
    // comes after them.
    const qsizetype ownEnd = run.log.indexOf(QStringLiteral("Site at 127.0.80.1 answers 200"));
    QVERIFY2(ownEnd > 0, qPrintable(run.log.join(QLatin1String("\n|"))));
    QVERIFY2(run.log.mid(ownEnd).contains(QStringLiteral("+ www.good.test is in DNS: 127.0.80.1")),
             qPrintable(run.log.join(QLatin1String("\n|"))));
    bool askedZoneA = false;
    for (const QString &line : run.log.mid(0, ownEnd)) {
        if (line.startsWith(QLatin1String("Resolving ")) && line.contains(QLatin1String(" IN A at ")))
            askedZoneA = askedZoneA || line.startsWith(QLatin1String("Resolving good.test IN A at "));
        QVERIFY2(!(line.startsWith(QLatin1String("Resolving www.good.test IN A "))), qPrintable(line));
    }
    QVERIFY(askedZoneA);
    QVERIFY(run.finished);
    QVERIFY2(run.ok, qPrintable(run.result));
}

// The lab's IPv6 lives on a unique-local address of loopback, added for
// this run only (one more 127.x address beside it keeps glibc's view of the
// computer dual-stack). The site's AAAA address refuses port 80.
void TestDiagnosis::ipv6AddressThatRefuses()
{
    QVERIFY2(qEnvironmentVariableIntValue("ORVENA_LAB") == 1, "run inside tests/lab/lab-run");
    auto ip = [](const QStringList &args) { return QProcess::execute(QStringLiteral("ip"), args) == 0; };
    const QStringList v6{QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("%1"), QStringLiteral("fd77::80:1/128"),
                         QStringLiteral("dev"), QStringLiteral("lo")};
    const QStringList v4{QStringLiteral("addr"), QStringLiteral("%1"), QStringLiteral("127.0.255.1/32"),
                         QStringLiteral("dev"), QStringLiteral("lo")};
    auto with = [](QStringList args, const QString &verb) {
        args.replaceInStrings(QStringLiteral("%1"), verb);
        return args;
    };
    QVERIFY(ip(with(v6, QStringLiteral("add"))));
    QVERIFY(ip(with(v4, QStringLiteral("add"))));
    Ipv6Reach::setUniqueLocalCounts(true);
    const Run run = diagnose(QStringLiteral("v6-refused.test"));
    Ipv6Reach::setUniqueLocalCounts(false);
    QVERIFY(ip(with(v4, QStringLiteral("del"))));
    QVERIFY(ip(with(v6, QStringLiteral("del"))));

    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("+ AAAA record IP(fd77::80:1) belongs to Orvena"),
                               QStringLiteral("Site at 127.0.80.1 answers 200"),
                               QStringLiteral("Site at fd77::80:1: Connection refused")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("not checked over IPv6")), qPrintable(log));
    QVERIFY(run.finished);
    QCOMPARE(run.rows, QStringList{errorRow("site-address-fails", {QStringLiteral("fd77::80:1")})});
}

void TestDiagnosis::aaaaLookupWithoutAnswer()
{
    // A name server that never answers AAAA questions (old firewalls drop
    // them): IPv6 goes unchecked, and everything IPv4 still is.
    const QString serverAddress = QStringLiteral("127.0.99.54");
    ScriptedDnsServer server(serverAddress, [&](const QByteArray &query) {
        using S = DnsReplyBuilder::Section;
        const QString name = DnsReplyBuilder::queryName(query).toLower();
        const quint16 type = DnsReplyBuilder::queryType(query);
        if (type == 28)
            return QList<QByteArray>{};
        DnsReplyBuilder reply(query);
        reply.setAuthoritative(true);
        if (name == QLatin1String("noaaaa.test") && type == 2)
            reply.addNs(S::Answer, QStringLiteral("noaaaa.test"), QStringLiteral("ns.noaaaa.test"));
        else if (name == QLatin1String("noaaaa.test") && type == 1)
            reply.addA(S::Answer, name, QStringLiteral("127.0.84.10"));
        else if (name == QLatin1String("ns.noaaaa.test") && type == 1)
            reply.addA(S::Answer, name, serverAddress);
        else
            reply.addSoa(S::Authority, QStringLiteral("noaaaa.test"));
        return QList<QByteArray>{reply.build()};
    });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString tld = lab.world().zoneText(QStringLiteral("test"));
    QVERIFY2(lab.world().setZone(QStringLiteral("test"),
                                 tld + QStringLiteral("noaaaa.test.       IN NS   ns.noaaaa.test.\n"
                                                      "ns.noaaaa.test.    IN A    127.0.99.54\n")),
             qPrintable(lab.world().errorText()));

    const Run run = diagnose(QStringLiteral("noaaaa.test"));
    QVERIFY(lab.world().setZone(QStringLiteral("test"), tld));

    QString missing;
    QVERIFY2(inOrder(run.log,
                     {QStringLiteral("+ A record at ISP DNS is up to date"),
                      QStringLiteral("- no answer to the AAAA lookup, IPv6 addresses not checked"),
                      QStringLiteral("+ A record IP(127.0.84.10) belongs to Orvena"),
                      QStringLiteral("Site at 127.0.84.10 answers 200")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QVERIFY(run.finished);
    for (const Finding &f : run.data.findings)
        QVERIFY2(!f.code.startsWith(QLatin1String("aaaa-")) && f.code != QLatin1String("dns-no-answer"), qPrintable(f.code));
}

void TestDiagnosis::sameForeignAddressTwice()
{
    // No zone file can hold the same record twice, so dupaddr.test is served
    // by a scripted server whose A answer repeats its one foreign address.
    const QString serverAddress = QStringLiteral("127.0.99.53");
    ScriptedDnsServer server(serverAddress, [&](const QByteArray &query) {
        using S = DnsReplyBuilder::Section;
        const QString name = DnsReplyBuilder::queryName(query).toLower();
        const quint16 type = DnsReplyBuilder::queryType(query);
        DnsReplyBuilder reply(query);
        reply.setAuthoritative(true);
        if (name == QLatin1String("dupaddr.test") && type == 2)
            reply.addNs(S::Answer, QStringLiteral("dupaddr.test"), QStringLiteral("ns.dupaddr.test"));
        else if (name == QLatin1String("dupaddr.test") && type == 6)
            reply.addSoa(S::Answer, name);
        else if (name == QLatin1String("dupaddr.test") && type == 1)
            reply.addA(S::Answer, name, QStringLiteral("127.0.90.1")).addA(S::Answer, name, QStringLiteral("127.0.90.1"));
        else if (name == QLatin1String("www.dupaddr.test") && type == 1)
            reply.addA(S::Answer, name, QStringLiteral("127.0.90.1"));
        else if (name == QLatin1String("ns.dupaddr.test") && type == 1)
            reply.addA(S::Answer, name, serverAddress);
        else
            reply.addSoa(S::Authority, QStringLiteral("dupaddr.test"));
        return QList<QByteArray>{reply.build()};
    });
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString tld = lab.world().zoneText(QStringLiteral("test"));
    QVERIFY2(lab.world().setZone(QStringLiteral("test"),
                                 tld + QStringLiteral("dupaddr.test.      IN NS   ns.dupaddr.test.\n"
                                                      "ns.dupaddr.test.   IN A    127.0.99.53\n")),
             qPrintable(lab.world().errorText()));

    const Run run = diagnose(QStringLiteral("dupaddr.test"));
    QVERIFY(lab.world().setZone(QStringLiteral("test"), tld));

    QString missing;
    QVERIFY2(inOrder(run.log,
                     {QStringLiteral("- ns.dupaddr.test(127.0.99.53) NS server IP does not belong to Orvena"),
                      QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                      QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                      QStringLiteral("- more than one A record is present")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QCOMPARE(run.rows, (QStringList{warning("ns-foreign", {QStringLiteral("ns.dupaddr.test")}),
                                    warning("ns-elsewhere"),
                                    warning("a-foreign", {QStringLiteral("127.0.90.1")}),
                                    warning("a-foreign", {QStringLiteral("127.0.90.1")}),
                                    warning("a-elsewhere"),
                                    warning("a-many")}));
    QVERIFY(run.finished);
}

void TestDiagnosis::stopWhileAskingEveryServer()
{
    // nsc never answers: asking it takes the whole wait unless the run is
    // told to stop, which it must obey within a slice or two.
    Tester tester;
    QElapsedTimer sinceStop;
    QObject::connect(&tester, &Tester::log, &tester, [&](const QString &line) {
        if (line == QLatin1String("+ NS records at ISP DNS are up to date")) {
            tester.stop();
            sinceStop.start();
        }
    }, Qt::DirectConnection);
    QSignalSpy logs(&tester, &Tester::log);
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    tester.domain = QStringLiteral("ns-silent.test");
    tester.start();
    QVERIFY(tester.wait(30000));
    QVERIFY(sinceStop.isValid());
    QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
    QVERIFY(verdicts.isEmpty());
    for (const QList<QVariant> &args : logs)
        QVERIFY2(!args.at(0).toString().contains(QLatin1String("does not answer")), qPrintable(args.at(0).toString()));
}

void TestDiagnosis::notAuthoritativeReplies_data()
{
    // How ns2 of scripted.test answers SOA and NS questions for the zone.
    QTest::addColumn<QString>("reply");
    QTest::newRow("REFUSED") << "refused";
    QTest::newRow("the answer without AA (a cache)") << "no-aa";
    QTest::newRow("a referral back to the parent") << "referral";
    QTest::newRow("SERVFAIL") << "servfail";
    QTest::newRow("AA, but no SOA in the answer") << "empty";
}

void TestDiagnosis::notAuthoritativeReplies()
{
    QFETCH(QString, reply);
    // ns1 serves scripted.test; ns2 answers its one way, other names as ns1.
    const QString ns1 = QStringLiteral("127.0.99.55");
    const QString ns2 = QStringLiteral("127.0.99.56");
    auto serve = [&](const QByteArray &query, bool second) {
        using S = DnsReplyBuilder::Section;
        const QString name = DnsReplyBuilder::queryName(query).toLower();
        const quint16 type = DnsReplyBuilder::queryType(query);
        DnsReplyBuilder r(query);
        r.setAuthoritative(true);
        const bool zoneQuestion = name == QLatin1String("scripted.test") && (type == 6 || type == 2);
        if (second && zoneQuestion && reply != QLatin1String("empty")) {
            if (reply == QLatin1String("refused"))
                r.setAuthoritative(false).setRcode(5);
            else if (reply == QLatin1String("servfail"))
                r.setAuthoritative(false).setRcode(2);
            else if (reply == QLatin1String("referral"))
                r.setAuthoritative(false).addNs(S::Authority, QStringLiteral("test"), QStringLiteral("ns.tld.lab"));
            else {
                r.setAuthoritative(false).setRecursionAvailable(true);
                r.addNs(S::Answer, name, QStringLiteral("ns1.scripted.test"));
            }
            return QList<QByteArray>{r.build()};
        }
        if (name == QLatin1String("scripted.test") && type == 2)
            r.addNs(S::Answer, name, QStringLiteral("ns1.scripted.test")).addNs(S::Answer, name, QStringLiteral("ns2.scripted.test"));
        else if (name == QLatin1String("scripted.test") && type == 6 && !second)
            r.addSoa(S::Answer, name);
        else if (name == QLatin1String("scripted.test") && type == 1)
            r.addA(S::Answer, name, QStringLiteral("127.0.80.1"));
        else if (name == QLatin1String("ns1.scripted.test") && type == 1)
            r.addA(S::Answer, name, ns1);
        else if (name == QLatin1String("ns2.scripted.test") && type == 1)
            r.addA(S::Answer, name, ns2);
        else
            r.addSoa(S::Authority, QStringLiteral("scripted.test"));
        return QList<QByteArray>{r.build()};
    };
    ScriptedDnsServer first(ns1, [&](const QByteArray &query) { return serve(query, false); });
    ScriptedDnsServer second(ns2, [&](const QByteArray &query) { return serve(query, true); });
    QVERIFY2(first.start() && second.start(), qPrintable(first.errorText() + second.errorText()));
    const QString tld = lab.world().zoneText(QStringLiteral("test"));
    QVERIFY2(lab.world().setZone(QStringLiteral("test"),
                                 tld + QStringLiteral("scripted.test.      IN NS   ns1.scripted.test.\n"
                                                      "scripted.test.      IN NS   ns2.scripted.test.\n"
                                                      "ns1.scripted.test.  IN A    127.0.99.55\n"
                                                      "ns2.scripted.test.  IN A    127.0.99.56\n")),
             qPrintable(lab.world().errorText()));
    const Run run = diagnose(QStringLiteral("scripted.test"));
    QVERIFY(lab.world().setZone(QStringLiteral("test"), tld));

    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("- ns2.scripted.test(127.0.99.56) is not authoritative for scripted.test")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("- ns1.scripted.test(127.0.99.55) is not authoritative")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String(" does not answer")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("+ All ")), qPrintable(log));
    QVERIFY(run.finished);
    QCOMPARE(run.rows.value(0), errorRow("ns-not-authoritative", {QStringLiteral("ns2.scripted.test"),
                                                                  QStringLiteral("127.0.99.56"), QStringLiteral("scripted.test")}));
}

void TestDiagnosis::findingsAsData()
{
    // The result names what was checked and every finding with its facts.
    const Run run = diagnose(QStringLiteral("elsewhere.test"));
    QVERIFY(run.finished);
    QCOMPARE(run.resultSignals, 1);
    QVERIFY(run.resultBeforeVerdict);
    const DiagnosisResult &data = run.data;
    QCOMPARE(data.domain, QStringLiteral("elsewhere.test"));
    QCOMPARE(data.checkedZone, QStringLiteral("elsewhere.test"));
    QVERIFY(!data.ok);
    QCOMPARE(data.verdict, Advice::text(QStringLiteral("verdict-problems")));
    QVERIFY(data.error.isEmpty());
    QCOMPARE(data.log, run.log);
    QVERIFY(data.durationMs > 0);

    QStringList codes;
    for (const Finding &f : data.findings)
        codes << Finding::severityName(f.severity) + QLatin1Char(' ') + f.code;
    QCOMPARE(codes, (QStringList{QStringLiteral("warning ns-foreign"), QStringLiteral("warning ns-elsewhere"),
                                 QStringLiteral("warning a-foreign"), QStringLiteral("warning a-elsewhere")}));
    QCOMPARE(data.findings[0].facts.value(QStringLiteral("server")).toString(), QStringLiteral("ns.foreign.test"));
    QCOMPARE(data.findings[0].facts.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.20.1"));
    QCOMPARE(data.findings[2].facts.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.90.1"));
    QCOMPARE(data.findings[2].advice, Advice::text(QStringLiteral("a-foreign"), {QStringLiteral("127.0.90.1")}));

    // The same run's report is the rendering of these findings.
    QStringList rendered;
    for (const Finding &f : data.findings)
        rendered << Finding::severityName(f.severity) + QStringLiteral(": ") + f.advice.toHtmlEscaped();
    QCOMPARE(run.rows, rendered);

    // A healthy host inside a zone: what was typed, and the zone checked.
    const Run good = diagnose(QStringLiteral("www.good.test"));
    QCOMPARE(good.data.domain, QStringLiteral("www.good.test"));
    QCOMPARE(good.data.checkedZone, QStringLiteral("good.test"));
    QVERIFY(good.data.ok);
    QVERIFY(good.data.findings.isEmpty());
    QCOMPARE(good.data.verdict, Advice::text(QStringLiteral("verdict-ok")));
}

void TestDiagnosis::ripeIsAskedWithoutReferencedObjects()
{
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY2(run.ok, qPrintable(run.result));
    // The addresses are asked side by side: the responder sees them in any order.
    QStringList queries = lab.whoisResponder().loggedQueries();
    queries.sort();
    QCOMPARE(queries,
             (QStringList{QStringLiteral("normal -r 127.0.10.1"), QStringLiteral("normal -r 127.0.10.2"),
                          QStringLiteral("normal -r 127.0.80.1")}));
}

void TestDiagnosis::whoisFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("clientLine");   // the WHOIS client's own line, or empty
    QTest::addColumn<int>("messages");         // Russian messages forwarded by the run

    const QString refused = QStringLiteral("whois: Connection refused by ") + Whois::ripeWhoisServer();
    QTest::newRow("answer never ends") << int(WhoisResponder::Mode::Hang)
                                       << "whois: Timeout while wating for data" << 3;
    QTest::newRow("connection refused") << int(WhoisResponder::Mode::Refuse) << refused << 3;
    QTest::newRow("closed without data") << int(WhoisResponder::Mode::Close) << "" << 0;
    QTest::newRow("NUL before the netname") << int(WhoisResponder::Mode::NulBeforeNetname) << "" << 0;
    QTest::newRow("access denied (%ERROR:201)") << int(WhoisResponder::Mode::Denied) << "" << 0;
}

void TestDiagnosis::whoisFailures()
{
    QFETCH(int, mode);
    QFETCH(QString, clientLine);
    QFETCH(int, messages);

    // Every address of good.test (all in the hosting network) meets the
    // failing server: membership unknown, never "not Orvena".
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode(mode)), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
    const QString log = run.log.join(QLatin1String("\n|"));

    QStringList expected;
    for (const QString &address : {QStringLiteral("127.0.10.1"), QStringLiteral("127.0.10.2"), QStringLiteral("127.0.80.1")}) {
        if (!clientLine.isEmpty())
            expected << clientLine;
        expected << QStringLiteral("- WHOIS check of %1 failed, membership unknown").arg(address);
    }
    expected << QStringLiteral("+ HTTP Response code is 200 Ok");
    QString missing;
    QVERIFY2(inOrder(run.log, expected, &missing), qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("does not belong to Orvena")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("Timeout while wating for connection")), qPrintable(log));

    QCOMPARE(run.rows, (QStringList{warning("whois-failed", {QStringLiteral("127.0.10.1")}),
                                    warning("whois-failed", {QStringLiteral("127.0.10.2")}),
                                    warning("whois-failed", {QStringLiteral("127.0.80.1")})}));
    QCOMPARE(run.errors, QStringList(messages, whoisMessage));
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
}

void TestDiagnosis::noDnsServerConfigured()
{
    // The walk from the roots needs no configured server; asking the ISP's
    // view does, and the run ends there with its own row.
    QVERIFY2(lab.replaceResolvConf(QStringLiteral("# no server\nsearch lab\n")), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY2(lab.restoreResolvConf(), qPrintable(lab.errorText()));

    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Recursive NS lookup result:\n*"),
                               QStringLiteral("- No DNS server is configured on this computer")}, &missing),
             qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("No reponse from DNS")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("Provider NS lookup result")), qPrintable(log));
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.rows, QStringList{errorRow("dns-no-server")});
}

void TestDiagnosis::ispResolverDown()
{
    // Last: the ISP resolver loses its cache when it comes back.
    lab.world().stopServer(LabWorld::Server::Isp);
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY(lab.world().startServer(LabWorld::Server::Isp));

    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Recursive NS lookup result:\n*"),
                               QStringLiteral("No reponse from DNS, bailing out")}, &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.rows, QStringList{errorRow("dns-no-answer")});
}

QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
