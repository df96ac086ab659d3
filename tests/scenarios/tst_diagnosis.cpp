// Whole diagnosis runs of the worker in the lab (real NSD and Unbound, the
// WHOIS responder, nginx), each judged on its log lines and report rows in
// order and on the way the run ended.

#include "advice.h"
#include "reportreading.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "dnscodec.h"
#include "dnsresponse.h"
#include "exchangerecorder.h"
#include "dnsreplybuilder.h"
#include "labscenarios.h"
#include "remotelab.h"
#include "ipv6connectivity.h"
#include "registration.h"
#include "scenariolab.h"
#include "scenariosuite.h"
#include "scripteddnsserver.h"
#include "tester.h"
#include "whois.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QUdpSocket>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// Report rows as the run's table holds them, by the catalogue's code.
QString warning(const QString &code, const QStringList &args = {})
{
    // The advice is HTML-escaped because the rows it is compared with are read out of the run's
    // HTML report. An advice text with a quote, an ampersand or an angle bracket would not compare
    // equal in its plain form.
    return QStringLiteral("warning: ") + Advice::text(code, args).toHtmlEscaped();
}
QString errorRow(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("error: ") + Advice::text(code, args).toHtmlEscaped();
}

QString warningRow(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("warning: ") + Advice::text(code, args).toHtmlEscaped();
}
QString info(const QString &code, const QStringList &args = {})
{
    return QStringLiteral("info: ") + Advice::text(code, args).toHtmlEscaped();
}

// A cache warning row with the sentence on when the ISP's copy expires: any
// clock time and duration here.
const QString expiryMark = QStringLiteral("{expiry}");
// The marker means something to rowMatches only, so a row built here has to be compared through
// rowsMatch. A plain string comparison, such as the one in httpsSites(), would look for the marker
// literally and fail.
QString expiring(const QString &row) { return row + expiryMark; }

// True when got matches want, expiryMark standing for the cache-expiry sentence.
bool rowMatches(const QString &got, const QString &want)
{
    // Rows without the marker have to be equal to the last character, so the looser pattern below
    // applies only where a test asked for it.
    if (!want.contains(expiryMark))
        return got == want;
    QString sentence = QRegularExpression::escape(
        QLatin1Char(' ') + Advice::text(QStringLiteral("cache-expiry"), {QStringLiteral("XCLOCKX"), QStringLiteral("XDURATIONX")}));
    // The duration stands in parentheses in the advice, so its pattern excludes parentheses: it
    // accepts any wording but cannot run past the closing one. The replacement has to come after
    // the escaping, which would otherwise turn the pattern's own backslashes and brackets into
    // literal text.
    sentence.replace(QStringLiteral("XCLOCKX"), QStringLiteral("\\d\\d:\\d\\d")).replace(QStringLiteral("XDURATIONX"), QStringLiteral("[^()]+"));
    // The marker contains braces, which escaping changes, so it is looked up in its escaped form
    // within the escaped row. The anchors at both ends make the whole row count: text before the
    // warning or after the expiry sentence is a mismatch.
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(want).replace(QRegularExpression::escape(expiryMark), sentence)
                                     + QLatin1Char('$'));
    return pattern.match(got).hasMatch();
}

// What the WHOIS client reports when no server answers in time.
const QString whoisMessage = Advice::text(QStringLiteral("whois-timeout"));

// What one run emitted.
struct Run
{
    // Every line in the order it was emitted, those of the resolver and the WHOIS client among
    // them. Tests that need an exact sequence pass it through ownLines() first.
    QStringList log;
    QStringList errors;
    // Stays false when the run ends without a verdict signal; result, ok and rows then keep their
    // empty defaults. Tests check it so that such a run is not taken for one that merely found
    // problems.
    bool finished = false;
    // The report as the verdict signal carries it, in HTML. A run without findings has the plain
    // sentence that no problems were found, and no rows.
    QString result;
    bool ok = false;
    QStringList rows;  // "warning: advice" / "error: advice", in report order
    DiagnosisResult data;  // what result(DiagnosisResult) handed over
    int resultSignals = 0;
    // True only when both signals came and the data came first. With either of them absent it is
    // false.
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
    // A null string means that every expected line was found. The test is for null and not for
    // empty, so an expected line that is itself empty could still be reported as absent. The
    // callers print the text in their failure message.
    return missing->isNull();
}

// The run's own lines: without those of its resolver and WHOIS client.
QStringList ownLines(const QStringList &log)
{
    // Keeps the order of the lines that remain. Lookup lines vary with the number of servers
    // asked, so a test that compares the complete log or its last line would break on them.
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

// A plain-http chain that ends in 200 is followed by one look at https.
const QString httpsToo = QStringLiteral("+ HTTPS works too");

// Names proxy (host:port) as this computer's proxy for as long as it lives.
class ProxySetting
{
public:
    explicit ProxySetting(const QString &proxy)
    {
        const QByteArray url = "http://" + proxy.toLatin1();
        qputenv("http_proxy", url);
        qputenv("https_proxy", url);
    }
    ~ProxySetting()
    {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
    }
};

} // namespace

class TestDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void healthyDomainReadsLineForLine();
    // The lab's cases (labscenarios.h) the worker runs.
    void cases_data();
    void cases();
    // DNSSEC validated from the root, each verdict against the lab's
    // validating resolver.
    void dnssec_data();
    void dnssec();
    void httpsChainNeedsNoSecondLook();
    void hostInsideZoneDiagnosesTheZone();
    void sameForeignAddressTwice();
    void aaaaLookupWithoutAnswer();
    void ipv6AddressThatRefuses();
    void stopWhileAskingEveryServer();
    void notAuthoritativeReplies_data();
    void notAuthoritativeReplies();
    void findingsAsData();
    void ripeIsAskedWithoutReferencedObjects();
    void healthyUnsignedRunAsksEachQuestionOnce_data();
    void healthyUnsignedRunAsksEachQuestionOnce();
    void whoisFailures_data();
    void whoisFailures();
    void noDnsServerConfigured();
    // Before ispResolverDown, which takes the ISP's stale copies away.
    void remoteView_data();
    void remoteView();
    void publicResolversFresh();
    void publicResolversUnreachable();
    void publicResolverRefusesTheZone();
    void silentIspHealthySite();
    void checkServiceDown();
    void ispResolverDown();
    void systemProxy_data();
    void systemProxy();
    void cleanupTestCase();

private:
    void checkIspCopy(const LabScenarios::IspCopy &copy, const Run &run, const QDateTime &asked, const QDateTime &before,
                      const QDateTime &after);

    ScenarioLab lab;
    std::unique_ptr<RemoteLab> remote;
};

namespace {

// True when every row of want is among got, in this order.
bool rowsAmong(const QStringList &got, const QStringList &want)
{
    int at = 0;
    for (const QString &row : want) {
        while (at < got.size() && !rowMatches(got.at(at), row))
            ++at;
        if (at == got.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace

void TestDiagnosis::initTestCase()
{
    QString error;
    QVERIFY2(ScenarioSuite::start(lab, remote, QStringLiteral(ORVENA_CHECKD), &error), qPrintable(error));
    // The registrations of .test are the lab's RDAP registry's; its
    // bootstrap file is kept in a cache folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
    Registration::setBootstrapUrl(ScenarioLab::rdapBootstrapUrl());
}

void TestDiagnosis::cleanupTestCase()
{
    remote.reset();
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

void TestDiagnosis::cases_data()
{
    QTest::addColumn<LabScenarios::Case>("c");
    const QString tls10 = ScenarioSuite::handshakeError(QStringLiteral("tls10.test"));
    QVERIFY2(tls10.contains(QStringLiteral("protocol version")), qPrintable(tls10));
    for (const LabScenarios::Case &c : LabScenarios::casesFor(LabScenarios::FrontEnd::Worker, ScenarioSuite::labFacts(lab)))
        QTest::newRow(qPrintable(c.name)) << c;
}

void TestDiagnosis::cases()
{
    QFETCH(LabScenarios::Case, c);

    QElapsedTimer clock;
    clock.start();
    const QDateTime asked = c.ispCopy ? lab.cachedAt(c.domain, c.ispCopy->type) : QDateTime();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Run run = [&] {
        const LabScenarios::CaseSettings settings(c);
        return diagnose(c.domain);
    }();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QString log = run.log.join(QLatin1String("\n|"));
    QCOMPARE(run.log.value(0), QStringLiteral("Running test for ") + c.domain);
    QString missing;
    QVERIFY2(inOrder(run.log, c.lines, &missing), qPrintable(missing + QLatin1String("\n--- log:\n|") + log));
    QVERIFY2(run.finished, qPrintable(log));
    QVERIFY2(LabScenarios::reportRowsMatch(run.rows, c.reportRows()),
             qPrintable(run.rows.join(QLatin1String("\n")) + QLatin1String("\n--- log:\n|") + log));
    // The findings behind the rows, and the zone they are about.
    QCOMPARE(LabScenarios::codes(run.data.findings), c.codes());
    QCOMPARE(run.data.checkedZone, c.zone);
    // Info rows do not spoil the verdict.
    QCOMPARE(run.ok, c.outcome == LabScenarios::Outcome::Healthy);
    if (c.outcome == LabScenarios::Outcome::Healthy)
        QCOMPARE(run.result, QString::fromUtf8("Проблем не выявлено"));

    if (!c.earlyEnd.isEmpty()) {
        // The message goes out as the run's error, then the report holds it
        // as its one row, so the verdict does not stay empty; the run's own
        // lines are the table's, all of them.
        QCOMPARE(run.errors, QStringList{Advice::text(c.earlyEnd)});
        QCOMPARE(ownLines(run.log), c.lines);
        QCOMPARE(run.data.error, Advice::text(c.earlyEnd));
    } else {
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
        QVERIFY(run.data.error.isEmpty());
    }

    // A certificate or handshake problem ends the web check: nothing of it
    // follows the line that names it (the site is still asked at each of
    // its addresses afterwards, over plain http).
    // (A finding about the other name's page is that page's: its lines
    // come after the run's own.)
    if (!run.data.findings.isEmpty() && run.data.findings.first().code.startsWith(QLatin1String("tls-"))
        && run.data.findings.first().severity == Finding::Severity::Error
        && !run.data.findings.first().facts.contains(QStringLiteral("otherName"))) {
        QStringList own = beforeOtherName(ownLines(run.log));
        while (!own.isEmpty() && (own.constLast().startsWith(QLatin1String("Site at "))
                                  || own.constLast().startsWith(QLatin1String("HTTPS site at "))))
            own.removeLast();
        QVERIFY(!own.isEmpty());
        QCOMPARE(own.constLast(), c.lines.constLast());
    }
    // Each request has its own bound: a slow peer's 15 s, once; redirects
    // that are each slow, the whole chain's 30 s.
    const int bound = c.codes().contains(QStringLiteral("error http-chain-slow")) ? 30000 : 15000;
    QVERIFY2(clock.elapsed() < bound + 10000, qPrintable(QString::number(clock.elapsed())));

    if (c.ispCopy)
        checkIspCopy(*c.ispCopy, run, asked, before, after);
}

// How long the ISP keeps its old copy, against the lab's TTL counted from
// when the ISP cached it: the log's seconds and time, and the row's words.
void TestDiagnosis::checkIspCopy(const LabScenarios::IspCopy &copy, const Run &run, const QDateTime &asked,
                                 const QDateTime &before, const QDateTime &after)
{
    // A few seconds' slack: the ISP took the answer just after it was asked,
    // and TTLs count in whole seconds.
    constexpr int slack = 3;
    QVERIFY(asked.isValid());
    const qint64 lowest = copy.ttl - asked.secsTo(after) - slack;
    const qint64 highest = copy.ttl - asked.secsTo(before) + slack;

    static const QRegularExpression line(QStringLiteral(
        "^- ISP DNS will keep the old (\\S+) records for (\\d+) s more \\(until (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) UTC\\)$"));
    QRegularExpressionMatch m;
    for (const QString &l : run.log) {
        m = line.match(l);
        if (m.hasMatch())
            break;
    }
    QVERIFY2(m.hasMatch(), qPrintable(run.log.join(QLatin1String("\n|"))));
    QCOMPARE(m.captured(1), copy.logType);
    const qint64 left = m.captured(2).toLongLong();
    QVERIFY2(left >= lowest && left <= highest,
             qPrintable(QStringLiteral("%1 s left, expected %2..%3").arg(left).arg(lowest).arg(highest)));
    QDateTime until = QDateTime::fromString(m.captured(3), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    until.setTimeSpec(Qt::UTC);
    QVERIFY2(until >= before.addSecs(left - slack) && until <= after.addSecs(left + slack), qPrintable(m.captured(3)));

    // The row says the same in the customer's words and local time.
    const Finding *finding = nullptr;
    for (const Finding &f : run.data.findings) {
        if (f.code == copy.code && !finding)
            finding = &f;
    }
    QVERIFY(finding);
    QCOMPARE(finding->facts.value(QStringLiteral("ispCopySecondsLeft")).toLongLong(), left);
    QCOMPARE(finding->facts.value(QStringLiteral("ispCopyNegative")).toBool(), copy.logType == QLatin1String("negative"));
    const QString start = Advice::text(copy.code) + QLatin1Char(' ');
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

// A row date ("DD.MM.YYYY HH:MM") stands for any: the lab signs at start.
const QString rowDateMark = QStringLiteral("XDATEX");

// What the validating resolver beside the ISP's (Unbound with the lab's
// anchor) answers for name: "secure" (AD), "insecure" (no AD) or "bogus"
// (SERVFAIL), or what went wrong.
QString validatorVerdict(const QString &name)
{
    QProcess dig;
    dig.start(QStringLiteral("dig"), {QStringLiteral("+dnssec"), QStringLiteral("+time=5"), QStringLiteral("+tries=2"),
                                      QLatin1Char('@') + LabWorld::validatingResolver(), name, QStringLiteral("A")});
    if (!dig.waitForFinished(30000))
        return QStringLiteral("dig did not finish");
    const QString out = QString::fromLatin1(dig.readAllStandardOutput());
    if (out.contains(QLatin1String("status: SERVFAIL")))
        return QStringLiteral("bogus");
    const QRegularExpressionMatch flags = QRegularExpression(QStringLiteral("flags: ([a-z ]*);")).match(out);
    if (!out.contains(QLatin1String("status: NOERROR")) || !flags.hasMatch())
        return QStringLiteral("no answer: ") + out;
    return flags.captured(1).split(QLatin1Char(' ')).contains(QLatin1String("ad")) ? QStringLiteral("secure")
                                                                                   : QStringLiteral("insecure");
}

void TestDiagnosis::dnssec_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("lines");  // in this order, among the others
    QTest::addColumn<QStringList>("rows");   // exactly these, rowDateMark for a date
    QTest::addColumn<QString>("asked");      // the name asked at the validating resolver
    QTest::addColumn<QString>("resolver");   // what it answers: secure, insecure, bogus

    auto validates = [](const QString &zone, const QString &parent = QStringLiteral("test")) {
        return QStringLiteral("+ DNSSEC of %1 validates from the root (. > %2 > %1)").arg(zone, parent);
    };
    auto bogus = [](const QString &zone, const QString &reason) {
        return QStringLiteral("- DNSSEC of %1 is bogus: %2").arg(zone, reason);
    };
    const QString date = rowDateMark;
    QTest::newRow("signed, ECDSA P-256") << "signed.test" << QStringList{validates("signed.test")} << QStringList()
                                         << "signed.test" << "secure";
    QTest::newRow("unsigned under a signed parent (NSEC)")
        << "good.test" << QStringList{QStringLiteral("DNSSEC is not enabled")} << QStringList() << "www.good.test"
        << "insecure";
    QTest::newRow("signatures expired")
        << "dnssec-expired.test"
        << QStringList{bogus("dnssec-expired.test", "signature of dnssec-expired.test DNSKEY expired on *")}
        << QStringList{errorRow("dnssec-expired", {QStringLiteral("dnssec-expired.test"), date})} << "dnssec-expired.test"
        << "bogus";
    QTest::newRow("signatures not yet valid")
        << "dnssec-notyet.test"
        << QStringList{bogus("dnssec-notyet.test", "signature of dnssec-notyet.test DNSKEY not valid before *")}
        << QStringList{errorRow("dnssec-not-yet-valid", {QStringLiteral("dnssec-notyet.test"), date})}
        << "dnssec-notyet.test" << "bogus";
    QTest::newRow("signatures expire in two days")
        << "dnssec-expiring.test"
        << QStringList{validates("dnssec-expiring.test"),
                       QStringLiteral("- DNSSEC signatures of dnssec-expiring.test expire on *")}
        << QStringList{warning("dnssec-expiring", {QStringLiteral("dnssec-expiring.test"), date})}
        << "dnssec-expiring.test" << "secure";
    // The DS names the second key, published and signing nothing.
    const QString rollTag = lab.world().signedZoneDs(QStringLiteral("dnssec-keyroll.test"))
                                .split(QRegularExpression(QStringLiteral("\\s+"))).value(4);
    QTest::newRow("a half-done key roll")
        << "dnssec-keyroll.test" << QStringList{bogus("dnssec-keyroll.test", "DNSKEY not signed by the key of DS " + rollTag)}
        << QStringList{errorRow("dnssec-key-not-signing", {QStringLiteral("dnssec-keyroll.test"), rollTag})}
        << "dnssec-keyroll.test" << "bogus";
    QTest::newRow("a damaged signature")
        << "dnssec-badsig.test" << QStringList{bogus("dnssec-badsig.test", "bad signature over www.dnssec-badsig.test A")}
        << QStringList{errorRow("dnssec-bad-signature", {QStringLiteral("dnssec-badsig.test"), QStringLiteral("www.dnssec-badsig.test A")})}
        << "www.dnssec-badsig.test" << "bogus";
    QTest::newRow("a record set left unsigned")
        << "dnssec-unsigned-set.test"
        << QStringList{bogus("dnssec-unsigned-set.test", "no signature over www.dnssec-unsigned-set.test A")}
        << QStringList{errorRow("dnssec-missing-signature",
                                {QStringLiteral("dnssec-unsigned-set.test"), QStringLiteral("www.dnssec-unsigned-set.test A")})}
        << "www.dnssec-unsigned-set.test" << "bogus";
    QTest::newRow("a DS of digest type 4 (SHA-384)")
        << "ds-sha384.test" << QStringList{QStringLiteral("+ DNSSEC: DS matches DNSKEY *"), validates("ds-sha384.test")}
        << QStringList() << "ds-sha384.test" << "secure";
    for (const char *zone : {"alg5.test", "alg7.test", "alg8.test", "alg10.test", "alg14.test", "alg15.test", "alg16.test"}) {
        const QString name = QLatin1String(zone);
        QTest::newRow(qPrintable(QStringLiteral("algorithm %1").arg(name.section(QLatin1Char('.'), 0, 0).mid(3))))
            << name << QStringList{validates(name)} << QStringList() << name << "secure";
    }
    QTest::newRow("signed under an NSEC3 parent")
        << "signed-n3.ru" << QStringList{validates("signed-n3.ru", "ru")} << QStringList() << "signed-n3.ru" << "secure";
    QTest::newRow("a DS for an unsigned zone")
        << "ds-unsigned.test" << QStringList{bogus("ds-unsigned.test", "DNSKEY not signed by the key of DS 60485")}
        << QStringList{errorRow("ds-without-dnskey")} << "ds-unsigned.test" << "bogus";
}

void TestDiagnosis::dnssec()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    QFETCH(QString, asked);
    QFETCH(QString, resolver);

    // Visitors whose provider validates get what the check says.
    QCOMPARE(validatorVerdict(asked), resolver);

    const Run run = diagnose(domain);
    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, lines, &missing), qPrintable(missing + QLatin1String("\n--- log:\n|") + log));
    QVERIFY2(run.finished, qPrintable(log));
    bool same = run.rows.size() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i) {
        const QString pattern = QLatin1Char('^') + QRegularExpression::escape(rows.at(i)).replace(
                                    rowDateMark, QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d")) + QLatin1Char('$');
        same = QRegularExpression(pattern).match(run.rows.at(i)).hasMatch();
    }
    QVERIFY2(same, qPrintable(run.rows.join(QLatin1String("\n")) + QLatin1String("\n--- log:\n|") + log));
    // A healthy unsigned domain says nothing more than before.
    if (domain == QLatin1String("good.test"))
        QVERIFY2(!log.contains(QLatin1String("DNSSEC of")), qPrintable(log));
}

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
// this run only (the 127.x address the lab world keeps beside its own keeps
// glibc's view of the computer dual-stack). The site's AAAA address refuses port 80.
void TestDiagnosis::ipv6AddressThatRefuses()
{
    QVERIFY2(qEnvironmentVariableIntValue("ORVENA_LAB") == 1, "run inside tests/lab/lab-run");
    auto ip = [](const QStringList &args) { return QProcess::execute(QStringLiteral("ip"), args) == 0; };
    const QStringList v6{QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("%1"), QStringLiteral("fd77::80:1/128"),
                         QStringLiteral("dev"), QStringLiteral("lo")};
    auto with = [](QStringList args, const QString &verb) {
        args.replaceInStrings(QStringLiteral("%1"), verb);
        return args;
    };
    // The lab world keeps the 127.x address beside its own IPv6 one.
    QVERIFY(ip(with(v6, QStringLiteral("add"))));
    Ipv6Connectivity::setUniqueLocalCounts(true);
    const Run run = diagnose(QStringLiteral("v6-refused.test"));
    Ipv6Connectivity::setUniqueLocalCounts(false);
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
    // The scripted server hands each query to this function and sends the messages it returns. The
    // function refers to serverAddress, so that string has to be declared before the server and
    // outlive it.
    ScriptedDnsServer server(serverAddress, [&](const QByteArray &query) {
        using S = DnsReplyBuilder::Section;
        // DNS names do not depend on case, and a resolver may send them in mixed case, so the name
        // is lowered before it is compared.
        const QString name = DnsReplyBuilder::queryName(query).toLower();
        // The numbers are the standard record types: 1 is A, 2 is NS, 6 is SOA and 28 is AAAA.
        const quint16 type = DnsReplyBuilder::queryType(query);
        // An empty list sends nothing, so the resolver runs into its timeout. An empty reply would
        // say that no AAAA record exists, which is a different case.
        if (type == 28)
            return QList<QByteArray>{};
        DnsReplyBuilder reply(query);
        // The server speaks for the zone, so its answers carry the authoritative flag. A question
        // that none of the branches below knows gets the SOA in the authority section, the
        // standard form of "no such record".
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
    // The text of the parent zone is kept so that it can be put back after the run. The delegation
    // below is only added to it, since all the other domains of the lab depend on the same zone.
    const QString tld = lab.world().zoneText(QStringLiteral("test"));
    QVERIFY2(lab.world().setZone(QStringLiteral("test"),
                                 tld + QStringLiteral("noaaaa.test.       IN NS   ns.noaaaa.test.\n"
                                                      "ns.noaaaa.test.    IN A    127.0.99.54\n")),
             qPrintable(lab.world().errorText()));

    const Run run = diagnose(QStringLiteral("noaaaa.test"));
    // The zone is restored before the log is judged. A failed check returns from the function, and
    // the extra delegation would otherwise stay for the tests that follow.
    QVERIFY(lab.world().setZone(QStringLiteral("test"), tld));

    QString missing;
    QVERIFY2(inOrder(run.log,
                     {QStringLiteral("+ A record at ISP DNS is up to date"),
                      QStringLiteral("- no answer to the AAAA lookup, IPv6 addresses not checked"),
                      QStringLiteral("+ A record IP(127.0.84.10) belongs to Orvena"),
                      QStringLiteral("Site at 127.0.84.10 answers 200")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    // The verdict itself is not tested. This server also answers SOA questions with nothing in the
    // answer section, and a run reports such a server as not authoritative.
    QVERIFY(run.finished);
    // An unanswered AAAA question is only logged. It must not appear as a finding about IPv6, nor
    // as a DNS failure, which would end the run.
    for (const Finding &f : run.data.findings)
        QVERIFY2(!f.code.startsWith(QLatin1String("aaaa-")) && f.code != QLatin1String("dns-no-answer"), qPrintable(f.code));
}

void TestDiagnosis::sameForeignAddressTwice()
{
    // No zone file can hold the same record twice, so dupaddr.test is served
    // by a scripted server whose A answer repeats its one foreign address.
    const QString serverAddress = QStringLiteral("127.0.99.53");
    // Over UDP and TCP alike (the check asks every server's SOA over TCP too).
    const ScriptedDnsServer::Script script = [&](const QByteArray &query) {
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
    };
    ScriptedDnsServer server(serverAddress, script, script);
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
    // The findings one each; the report one row per cause, the address named once.
    QCOMPARE(LabScenarios::codes(run.data.findings),
             (QStringList{"warning ns-foreign", "warning ns-elsewhere", "warning a-foreign", "warning a-foreign",
                          "warning a-elsewhere", "warning a-many"}));
    QCOMPARE(run.rows, (QStringList{warning("ns-foreign-elsewhere", {QStringLiteral("ns.dupaddr.test")}),
                                    warning("a-foreign-elsewhere", {QStringLiteral("127.0.90.1")}),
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
    QTest::addColumn<QString>("code");  // of the row ns2 gets; empty: ns-not-authoritative
    QTest::newRow("REFUSED") << "refused" << "";
    // RA set, AA clear: a recursive server, which resolvers do not trust
    // for the zone (a warning while ns1 answers as the zone's own).
    QTest::newRow("the answer without AA (a cache)") << "no-aa" << "ns-recursive";
    QTest::newRow("a referral back to the parent") << "referral" << "";
    QTest::newRow("SERVFAIL") << "servfail" << "";
    QTest::newRow("AA, but no SOA in the answer") << "empty" << "";
}

void TestDiagnosis::notAuthoritativeReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, code);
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
    // Over UDP and TCP alike (the check asks every server's SOA over TCP too).
    const ScriptedDnsServer::Script firstScript = [&](const QByteArray &query) { return serve(query, false); };
    const ScriptedDnsServer::Script secondScript = [&](const QByteArray &query) { return serve(query, true); };
    ScriptedDnsServer first(ns1, firstScript, firstScript);
    ScriptedDnsServer second(ns2, secondScript, secondScript);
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
    const QString line = code.isEmpty()
                             ? QStringLiteral("- ns2.scripted.test(127.0.99.56) is not authoritative for scripted.test")
                             : QStringLiteral("- ns2.scripted.test(127.0.99.56) is a recursive server, not a server of scripted.test");
    QVERIFY2(inOrder(run.log, {line}, &missing), qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("- ns1.scripted.test(127.0.99.55) is not authoritative")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String(" does not answer")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("+ All ")), qPrintable(log));
    QVERIFY(run.finished);
    const QStringList args{QStringLiteral("ns2.scripted.test"), QStringLiteral("127.0.99.56"), QStringLiteral("scripted.test")};
    // 127.0.99.56 is outside the hosting network: the row says what to
    // change at the registrar, under the finding's own code.
    QCOMPARE(run.data.findings.value(0).code, code.isEmpty() ? QStringLiteral("ns-not-authoritative") : code);
    QCOMPARE(run.data.findings.value(0).facts.value(QStringLiteral("serverOwner")).toString(), QStringLiteral("foreign"));
    if (code.isEmpty())
        QCOMPARE(run.rows.value(0), errorRow("ns-not-authoritative-foreign", args));
    else
        QCOMPARE(run.rows.value(0), warningRow(code + QStringLiteral("-foreign"), args));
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

    // The same run's report is the rendering of these findings: one row per cause.
    QCOMPARE(run.rows, (QStringList{warning("ns-foreign-elsewhere", {QStringLiteral("ns.foreign.test")}),
                                    warning("a-foreign-elsewhere", {QStringLiteral("127.0.90.1")})}));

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
    // The restart makes the responder begin anew, which the exact comparison below needs: the runs
    // before this one asked it about many addresses.
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY2(run.ok, qPrintable(run.result));
    // The addresses are asked side by side: the responder sees them in any order.
    QStringList queries = lab.whoisResponder().loggedQueries();
    queries.sort();
    // Two name servers and one A record make three addresses, each asked once. The flag -r tells
    // the RIPE server to leave out the contact objects that belong to an answer. The first word is
    // the responder's mode.
    QCOMPARE(queries,
             (QStringList{QStringLiteral("normal -r 127.0.10.1"), QStringLiteral("normal -r 127.0.10.2"),
                          QStringLiteral("normal -r 127.0.80.1")}));
}

void TestDiagnosis::healthyUnsignedRunAsksEachQuestionOnce_data()
{
    QTest::addColumn<QString>("domain");
    QTest::newRow("good.test") << "good.test";
    QTest::newRow("mixed-ns.test") << "mixed-ns.test";
    QTest::newRow("noweb.test") << "noweb.test";
}

void TestDiagnosis::healthyUnsignedRunAsksEachQuestionOnce()
{
    // Every DNS exchange the run makes (the customer's own lookups through
    // the system's resolver aside): no name and type go to the same server
    // twice, with DO or without (the views, the name-server check and the
    // DNSSEC check share what they all need), and the unsigned zone is asked
    // for no signatures: only its DS at the parent, whose proof of absence
    // the chain reads.
    QFETCH(QString, domain);
    Tester tester;
    tester.recorder = std::make_shared<ExchangeRecorder>();
    QSignalSpy verdicts(&tester, qOverload<QString, bool>(&Tester::finished));
    tester.domain = domain;
    tester.start();
    QVERIFY(tester.wait(120000));
    QCOMPARE(verdicts.size(), 1);
    QStringList asked;
    QStringList repeats;
    QStringList signaturesAsked;
    for (const ExchangeRecorder::Exchange &e : tester.recorder->exchanges()) {
        if (e.kind != QLatin1String("dns"))
            continue;
        const QVariantMap question = e.fields.value(QStringLiteral("question")).toMap();
        const QString name = question.value(QStringLiteral("name")).toString().toLower();
        const QString type = question.value(QStringLiteral("type")).toString();
        const QString key = QStringLiteral("%1 %2 %3 %4")
                                .arg(e.fields.value(QStringLiteral("server")).toString(),
                                     e.fields.value(QStringLiteral("transport")).toString(), name, type);
        if (asked.contains(key))
            repeats << key;
        asked << key;
        // NSD copies the query's DO into its reply (RFC 3225 3).
        const QByteArray reply = QByteArray::fromBase64(e.fields.value(QStringLiteral("reply")).toString().toLatin1());
        const std::unique_ptr<DnsResponse> decoded(reply.isEmpty() ? nullptr : Dns::decodeDatagram(reply));
        const bool ofZone = name == domain || name.endsWith(QLatin1Char('.') + domain);
        if (decoded && decoded->edns.dnssecOk && ofZone && type != QLatin1String("DS"))
            signaturesAsked << key;
    }
    QVERIFY2(repeats.isEmpty(), qPrintable(repeats.join(QLatin1String(", "))));
    QVERIFY2(signaturesAsked.isEmpty(), qPrintable(signaturesAsked.join(QLatin1String(", "))));
    QVERIFY2(asked.size() > 10, qPrintable(asked.join(QLatin1String(", "))));
}

void TestDiagnosis::whoisFailures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("clientLine");   // the WHOIS client's own line, or empty
    QTest::addColumn<int>("messages");         // Russian messages forwarded by the run

    const QString refused = QStringLiteral("whois: Connection refused by ") + Whois::ripeWhoisServer();
    // The count is 3 because good.test has three addresses to check and every one of them meets
    // the failing server.
    QTest::newRow("answer never ends") << int(WhoisResponder::Mode::Hang)
                                       << "whois: Timeout while wating for data" << 3;
    QTest::newRow("connection refused") << int(WhoisResponder::Mode::Refuse) << refused << 3;
    // From here on the server does answer or close the connection by itself. The client then has
    // nothing to log and the run sends no message, but the membership is just as unknown.
    QTest::newRow("closed without data") << int(WhoisResponder::Mode::Close) << "" << 0;
    QTest::newRow("NUL before the netname") << int(WhoisResponder::Mode::NulBeforeNetname) << "" << 0;
    QTest::newRow("access denied (%ERROR:201)") << int(WhoisResponder::Mode::Denied) << "" << 0;
}

// A WHOIS failure must leave the membership open. Treating it as a negative answer would tell a
// customer whose setup is right that the servers are foreign.
void TestDiagnosis::whoisFailures()
{
    QFETCH(int, mode);
    QFETCH(QString, clientLine);
    QFETCH(int, messages);

    // Every address of good.test (all in the hosting network) meets the
    // failing server: membership unknown, never "not Orvena".
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode(mode)), qPrintable(lab.errorText()));
    const Run run = diagnose(QStringLiteral("good.test"));
    // The responder goes back to normal before the checks, so that a failed one does not hand the
    // broken server on to the next test.
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
    const QString log = run.log.join(QLatin1String("\n|"));

    // For a server that never finishes there are two lines for each address and the final one, 3 x
    // 2 + 1 = 7. For one that closes the connection there are 3 + 1 = 4. The addresses are
    // expected in a fixed order even though they are asked side by side.
    QStringList expected;
    for (const QString &address : {QStringLiteral("127.0.10.1"), QStringLiteral("127.0.10.2"), QStringLiteral("127.0.80.1")}) {
        if (!clientLine.isEmpty())
            expected << clientLine;
        expected << QStringLiteral("- WHOIS check of %1 failed, membership unknown").arg(address);
    }
    // The web check still has to take place after the failures, because it does not depend on
    // WHOIS.
    expected << QStringLiteral("+ HTTP Response code is 200 Ok");
    QString missing;
    QVERIFY2(inOrder(run.log, expected, &missing), qPrintable(missing + QLatin1String("\n|") + log));
    QVERIFY2(!log.contains(QLatin1String("does not belong to Orvena")), qPrintable(log));
    // In none of the modes is the connection itself too slow, so a line about a connection timeout
    // would name the wrong cause.
    QVERIFY2(!log.contains(QLatin1String("Timeout while wating for connection")), qPrintable(log));

    QCOMPARE(run.rows, (QStringList{warning("whois-failed", {QStringLiteral("127.0.10.1")}),
                                    warning("whois-failed", {QStringLiteral("127.0.10.2")}),
                                    warning("whois-failed", {QStringLiteral("127.0.80.1")})}));
    // The list holds the message as often as the row says; with 0 it is empty, and any error
    // signal fails the test.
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
    // The configuration is restored before the checks. Without it every later run would end at
    // this same point.
    QVERIFY2(lab.restoreResolvConf(), qPrintable(lab.errorText()));

    const QString log = run.log.join(QLatin1String("\n|"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Recursive NS lookup result:\n*"),
                               QStringLiteral("- No DNS server is configured on this computer")}, &missing),
             qPrintable(missing + QLatin1String("\n|") + log));
    // This is the message of a configured server that stays silent, which ispResolverDown()
    // expects. The two causes have to be kept apart, and the spelling has to follow the one in the
    // log.
    QVERIFY2(!log.contains(QLatin1String("No reponse from DNS")), qPrintable(log));
    // The run has to stop before it prints an ISP view, since there is no server that could have
    // given one.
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
    // The resolver is started again before the checks, so that it does not stay down when one of
    // them fails.
    QVERIFY(lab.world().startServer(LabWorld::Server::Isp));

    QString missing;
    // The lookup from the roots works without the ISP's resolver, so its dump comes first. Only
    // the question for the ISP's view finds no answer and ends the run.
    QVERIFY2(inOrder(run.log, {QStringLiteral("Recursive NS lookup result:\n*"),
                               QStringLiteral("No reponse from DNS, bailing out")}, &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.rows, QStringList{errorRow("dns-no-answer")});
}

void TestDiagnosis::remoteView_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("log");    // in order, among the run's
    QTest::addColumn<QStringList>("rows");   // in order, among the run's

    const QString client = info(QStringLiteral("client-address"), {QStringLiteral("127.0.0.1")});
    QTest::newRow("healthy: the service sees the same")
        << "good.test"
        << QStringList{QStringLiteral("+ The check service sees the same: 127.0.80.1 http 200, https 200")}
        << QStringList{client};
    QTest::newRow("closed to this computer's address")
        << "blocked.test"
        << QStringList{QStringLiteral("- HTTP Response code is 403"),
                       QStringLiteral("- The check service sees otherwise: 127.0.86.2 http 200, https Connection refused")}
        << QStringList{errorRow(QStringLiteral("http-forbidden")),
                       errorRow(QStringLiteral("remote-ok-local-fails"),
                                {QStringLiteral("200"), QStringLiteral("код 403"), QStringLiteral("127.0.0.1")}),
                       client};
    QTest::newRow("this computer sent elsewhere")
        << "redirected.test"
        << QStringList{QStringLiteral("- The check service sees otherwise: 127.0.86.4 http 200, https Connection refused")}
        << QStringList{warning(QStringLiteral("local-page-differs"),
                               {QStringLiteral("http://blockpage.test/"), QStringLiteral("http://redirected.test/")}),
                       client};
    QTest::newRow("a certificate replaced on the way")
        << "intercepted.test"
        << QStringList{QStringLiteral("- The check service sees otherwise: 127.0.86.6 http 200, https 200")}
        << QStringList{warning(QStringLiteral("tls-intercepted"), {QStringLiteral("Unknown Lab Issuing CA")}), client};
}

void TestDiagnosis::remoteView()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, log);
    QFETCH(QStringList, rows);
    const RemoteSettings settings(true, QString());
    const Run run = diagnose(domain);
    QVERIFY(run.finished);
    QString missing;
    QVERIFY2(inOrder(run.log, log, &missing), qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    QVERIFY2(rowsAmong(run.rows, rows), qPrintable(run.rows.join(QLatin1Char('\n'))));
    // The service's whole answer travels with the result (orvena-check's "remote").
    QCOMPARE(run.data.remote.value(QStringLiteral("domain")).toString(), domain);
    QCOMPARE(run.data.remote.value(QStringLiteral("client")).toString(), QStringLiteral("127.0.0.1"));
    for (const Finding &finding : run.data.findings)
        QVERIFY2(!finding.facts.contains(QStringLiteral("remote")), qPrintable(finding.code));
    // The service logged the check, one line, no body.
    bool logged = false;
    for (const QString &line : remote->serviceLog())
        logged = logged || line.startsWith(QStringLiteral("client=127.0.0.1 domain=%1 result=").arg(domain));
    QVERIFY2(logged, qPrintable(remote->serviceLog().join(QLatin1Char('\n'))));
}

void TestDiagnosis::publicResolversFresh()
{
    // The ISP still hands out stale-a.test's old address; the public
    // resolvers, never asked before, already have the new one.
    const RemoteSettings settings(false, RemoteLab::publicResolvers());
    const Run run = diagnose(QStringLiteral("stale-a.test"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Public resolver Lab A (127.0.55.1): NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.18; AAAA none"),
                               QStringLiteral("Public resolver Lab B (127.0.55.2): NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.18; AAAA none")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    const QString fresh = QLatin1Char(' ') + Advice::text(QStringLiteral("cache-public-fresh"), {QStringLiteral("Lab A, Lab B")});
    QVERIFY2(rowsAmong(run.rows, {expiring(warning(QStringLiteral("a-cache-stale"))) + fresh.toHtmlEscaped()}),
             qPrintable(run.rows.join(QLatin1Char('\n'))));
}

void TestDiagnosis::publicResolversUnreachable()
{
    // Nothing answers at the one public resolver: this network keeps DNS
    // in. The ISP's resolver answers, so that is all it is.
    const RemoteSettings settings(false, QStringLiteral("Lab C=127.0.55.9"));
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY(run.finished);
    QVERIFY(run.log.contains(QStringLiteral("Public resolver Lab C (127.0.55.9): no answer")));
    QCOMPARE(run.rows, QStringList{info(QStringLiteral("public-dns-blocked"), {QStringLiteral("Lab C (127.0.55.9)")})});
    QVERIFY(run.ok);
}

void TestDiagnosis::publicResolverRefusesTheZone()
{
    // A resolver that answers SERVFAIL while the zone's own servers answer
    // (a scripted one: the table's dnssec-keyroll.test case has the lab's
    // real validating resolver turn a bogus zone away).
    ScriptedDnsServer validating(QStringLiteral("127.0.99.81"), [](const QByteArray &query) {
        return QList<QByteArray>{DnsReplyBuilder(query).setRcode(2).setRecursionAvailable(true).build()};
    });
    QVERIFY2(validating.start(), qPrintable(validating.errorText()));
    const RemoteSettings settings(false, QStringLiteral("Lab A=127.0.55.1;Validating=127.0.99.81"));
    const Run run = diagnose(QStringLiteral("good.test"));
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("Public resolver Lab A (127.0.55.1): NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.1; AAAA none"),
                               QStringLiteral("Public resolver Validating (127.0.99.81): NS SERVFAIL; A SERVFAIL; AAAA SERVFAIL"),
                               QStringLiteral("- Public resolver Validating refuses good.test (SERVFAIL): DNSSEC validation fails there")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
    // One resolver answered: the network lets DNS out.
    QVERIFY(run.rows.isEmpty());
    // Asked as a validating stub asks: EDNS(0) with the DO bit (RFC 3225 3),
    // so that a validator validates and sends the signatures along.
    QVERIFY(validating.queryCount() >= 3);
    for (const QByteArray &query : validating.queries()) {
        const std::unique_ptr<DnsResponse> asked(DnsCodec::decodeDatagram(query));
        QVERIFY2(asked && asked->edns.present && asked->edns.dnssecOk, qPrintable(query.toHex()));
    }
}

void TestDiagnosis::silentIspHealthySite()
{
    // The ISP's resolver takes every query and answers none; the zone and
    // the public resolvers answer. The check goes on and names the ISP.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QStringLiteral("127.0.53.9")), 53));
    QVERIFY2(lab.replaceResolvConf(QStringLiteral("nameserver 127.0.53.9\n")), qPrintable(lab.errorText()));
    const RemoteSettings settings(true, RemoteLab::publicResolvers());
    QElapsedTimer clock;
    clock.start();
    const Run run = diagnose(QStringLiteral("good.test"));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(lab.restoreResolvConf(), qPrintable(lab.errorText()));

    QVERIFY(run.finished);
    QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
    QVERIFY2(!run.rows.isEmpty()
                 && run.rows.first() == errorRow(QStringLiteral("isp-dns-down"),
                                                 {QStringLiteral("127.0.53.9"), QStringLiteral("good.test"),
                                                  QStringLiteral("Lab A (127.0.55.1)")}),
             qPrintable(run.rows.join(QLatin1Char('\n'))));
    QVERIFY(!run.log.contains(QStringLiteral("No reponse from DNS, bailing out")));
    // The rest of the run went on: the name servers, and the site by address.
    QString missing;
    QVERIFY2(inOrder(run.log, {QStringLiteral("- ISP DNS server 127.0.53.9 does not answer; public resolver Lab A (127.0.55.1) does"),
                               QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                               QStringLiteral("Site at 127.0.80.1 answers 200")},
                     &missing),
             qPrintable(missing + QLatin1String("\n|") + run.log.join(QLatin1String("\n|"))));
}

void TestDiagnosis::checkServiceDown()
{
    // Last: the service's instances stop (nginx answers 502 for them).
    remote->stopService();
    const RemoteSettings settings(true, QString());
    const Run run = diagnose(QStringLiteral("good.test"));
    QVERIFY(run.finished);
    QVERIFY(run.ok);
    QVERIFY2(run.log.contains(QStringLiteral("- The check service did not answer: HTTP 502")),
             qPrintable(run.log.join(QLatin1String("\n|"))));
    QVERIFY(run.rows.isEmpty());
    QVERIFY(run.data.remote.isEmpty());
}


void TestDiagnosis::systemProxy_data()
{
    QTest::addColumn<LabScenarios::ProxyCase>("c");
    for (const LabScenarios::ProxyCase &c : LabScenarios::proxyCases())
        QTest::newRow(qPrintable(c.name)) << c;
}

// The site's requests go through the proxy this computer names, as the
// browser's do; DNS and WHOIS do not (the proxy sees web requests only).
void TestDiagnosis::systemProxy()
{
    QFETCH(LabScenarios::ProxyCase, c);

    const qsizetype before = lab.webProxy().requests().size();
    const Run run = [&] {
        const ProxySetting setting(c.proxy);
        return diagnose(c.domain);
    }();
    const QStringList own = ownLines(run.log);
    QVERIFY(run.finished);
    QVERIFY2(LabScenarios::reportRowsMatch(run.rows, c.rows), qPrintable(run.rows.join(QLatin1String("\n|"))));
    // The web part of the log, where a failure shows.
    const QStringList web = own.mid(std::max<qsizetype>(0, own.indexOf(QStringLiteral("Sending HTTP request...")) - 1));
    QString missing;
    QVERIFY2(inOrder(own, c.lines, &missing), qPrintable(missing + QLatin1String("\n---\n") + web.join(QLatin1String("\n|"))));
    const QStringList asked = lab.webProxy().requests().mid(before);
    QString notAsked;
    QVERIFY2(inOrder(asked, c.requests, &notAsked), qPrintable(notAsked + QLatin1String("\n---\n") + asked.join(QLatin1String("\n|"))));
    for (const QString &request : asked)
        QVERIFY2(request.startsWith(QLatin1String("GET http://")) || request.startsWith(QLatin1String("CONNECT ")),
                 qPrintable(request));
}

// The tests need no window system, so this main creates a QCoreApplication and can run without a
// display. The include below is needed because a class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestDiagnosis)
#include "tst_diagnosis.moc"
