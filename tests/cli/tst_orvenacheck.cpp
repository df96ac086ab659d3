// orvena-check from the outside, inside the lab: its command line, exit
// statuses, the three outputs (text, --json against the schema, the stamped
// log), concurrent runs against one by one, and stopping on a signal.

#include "advice.h"
#include "checkprocess.h"
#include "domaininput.h"
#include "labscenarios.h"
#include "nginxlab.h"
#include "labworld.h"
#include "safetext.h"
#include "scenariolab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <csignal>
#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {

const QStringList quietJson{QStringLiteral("--json"), QStringLiteral("--quiet")};

// The log as the program writes it on stderr, from the --json log of the same run.
QString stampedLog(const QJsonArray &log)
{
    QString text;
    for (const QJsonValue &value : log) {
        const QJsonObject line = value.toObject();
        const QDateTime time = QDateTime::fromString(line.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        text += QStringLiteral("[%1 UTC] %2\n")
                    .arg(time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), line.value(QStringLiteral("line")).toString());
    }
    return text;
}

// What must not differ between two runs of one domain: all but the times
// and, in the log, the numbers (elapsed times, the TTLs the ISP's cache
// counts down) and the order of the records in an answer (the ISP's
// resolver rotates them).
QJsonObject comparable(QJsonObject domain)
{
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QJsonArray lines;
    for (const QJsonValue &value : domain.value(QStringLiteral("log")).toArray()) {
        QStringList parts = value.toObject().value(QStringLiteral("line")).toString().replace(number, QStringLiteral("N"))
                                .split(QLatin1Char('\n'));
        std::sort(parts.begin() + 1, parts.end());
        lines.append(parts.join(QLatin1Char('\n')));
    }
    domain.insert(QStringLiteral("log"), lines);
    domain.remove(QStringLiteral("durationMs"));
    // How long the ISP keeps its copy counts down between two runs.
    QJsonArray findings;
    for (const QJsonValue &value : domain.value(QStringLiteral("findings")).toArray()) {
        QJsonObject finding = value.toObject();
        QJsonObject facts = finding.value(QStringLiteral("facts")).toObject();
        facts.remove(QStringLiteral("ispCopySecondsLeft"));
        facts.remove(QStringLiteral("ispCopyExpires"));
        finding.insert(QStringLiteral("facts"), facts);
        finding.insert(QStringLiteral("advice"), finding.value(QStringLiteral("advice")).toString().replace(number, QStringLiteral("N")));
        findings.append(finding);
    }
    domain.insert(QStringLiteral("findings"), findings);
    return domain;
}

QString pretty(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson());
}

} // namespace

class TestOrvenaCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void exitCodes_data();
    void exitCodes();
    void jsonMatchesSchema();
    void schemaCheckerRejects_data();
    void schemaCheckerRejects();
    void textOutput();
    void logOutputs_data();
    void logOutputs();
    void serverTextNeverRaw();
    void jobsAgreeWithOneByOne();
    void jobsRunAtOnceAndKeepOrder();
    void interrupt_data();
    void interrupt();
    // Last: they break the lab for a moment.
    void earlyEndIsUndiagnosed_data();
    void earlyEndIsUndiagnosed();

private:
    ScenarioLab lab;
};

void TestOrvenaCheck::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("ORVENA_LAB") == QLatin1String("1"), "run inside tests/lab/lab-run");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
}

void TestOrvenaCheck::cleanupTestCase()
{
    lab.stop();
}

void TestOrvenaCheck::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // Lines stderr must hold, in order.
    QTest::addColumn<QStringList>("messages");

    const QString hint = QStringLiteral("orvena-check: try 'orvena-check --help'");
    QTest::newRow("no domain") << QStringList() << QStringList{QStringLiteral("orvena-check: no domain given"), hint};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("good.test")}
                                    << QStringList{QStringLiteral("orvena-check: Unknown option 'bogus'."), hint};
    QTest::newRow("--jobs 0") << QStringList{QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("good.test")}
                              << QStringList{QStringLiteral("orvena-check: --jobs wants a whole number from 1 to 64, not \"0\""), hint};
    QTest::newRow("--jobs 65") << QStringList{QStringLiteral("-j"), QStringLiteral("65"), QStringLiteral("good.test")}
                               << QStringList{QStringLiteral("orvena-check: --jobs wants a whole number from 1 to 64, not \"65\"")};
    QTest::newRow("--jobs many") << QStringList{QStringLiteral("--jobs=many"), QStringLiteral("good.test")}
                                 << QStringList{QStringLiteral("orvena-check: --jobs wants a whole number from 1 to 64, not \"many\"")};
    QTest::newRow("--log without a file") << QStringList{QStringLiteral("good.test"), QStringLiteral("--log")}
                                          << QStringList{QStringLiteral("orvena-check: Missing value after '--log'.")};
    QTest::newRow("log file cannot be written")
        << QStringList{QStringLiteral("--log"), QStringLiteral("/nonexistent/folder/check.log"), QStringLiteral("good.test")}
        << QStringList{QStringLiteral("orvena-check: cannot write the log to /nonexistent/folder/check.log: ")};

    // The window's refusals, with its texts: the general line, then the reason.
    auto refused = [](const QString &typed) {
        QStringList lines;
        for (const QString &line : DomainInput::parse(typed).message().split(QLatin1Char('\n')))
            lines += QStringLiteral("orvena-check: ") + typed + QStringLiteral(": ") + line;
        return lines;
    };
    QTest::newRow("empty domain") << QStringList{QString()} << QStringList{QStringLiteral("orvena-check: : Введите домен")};
    QTest::newRow("two dots") << QStringList{QStringLiteral("a..b")}
                              << (QStringList{QStringLiteral("orvena-check: a..b: Неверный адрес сайта")} + refused(QStringLiteral("a..b")).mid(1));
    QTest::newRow("an address") << QStringList{QStringLiteral("127.0.80.1")} << refused(QStringLiteral("127.0.80.1"));
    QTest::newRow("one label") << QStringList{QStringLiteral("localhost")} << refused(QStringLiteral("localhost"));
    QTest::newRow("bad character") << QStringList{QStringLiteral("good_site.test")} << refused(QStringLiteral("good_site.test"));
    QTest::newRow("label too long") << QStringList{QString(64, QLatin1Char('a')) + QStringLiteral(".test")}
                                    << refused(QString(64, QLatin1Char('a')) + QStringLiteral(".test"));
    // Every bad one is named, and none of the good ones is checked.
    QTest::newRow("bad ones among good ones")
        << QStringList{QStringLiteral("good.test"), QStringLiteral("a..b"), QStringLiteral("free.test"), QStringLiteral("localhost")}
        << (refused(QStringLiteral("a..b")) + refused(QStringLiteral("localhost")));

    // Read as the window reads it (a leading byte order mark is a character
    // like any other), and quoted safely: invisible and control characters
    // escaped, a long text cut.
    auto quoted = [](const QString &typed) {
        QStringList lines;
        for (const QString &line : DomainInput::parse(typed).message().split(QLatin1Char('\n')))
            lines += QStringLiteral("orvena-check: ") + DomainInput::shown(typed) + QStringLiteral(": ") + line;
        return lines;
    };
    const QString bom = QChar(0xFEFF) + QStringLiteral("good.test");
    QTest::newRow("leading byte order mark") << QStringList{bom} << quoted(bom);
    const QString terminalTitle = QStringLiteral("good\x1b]0;owned\x07.test");
    QTest::newRow("escape sequence") << QStringList{terminalTitle} << quoted(terminalTitle);
    const QString long10k = QString(10 * 1024, QLatin1Char('a')) + QStringLiteral(".test");
    QTest::newRow("10 kB") << QStringList{long10k} << quoted(long10k);
}

void TestOrvenaCheck::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, messages);

    for (const QStringList &mode : {QStringList(), QStringList{QStringLiteral("--json")}}) {
        const CheckRun run = CheckProcess::run(mode + args);
        QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
        QVERIFY2(run.out.isEmpty(), run.out.constData());
        const QStringList lines = run.errText().split(QLatin1Char('\n'));
        int at = 0;
        for (const QString &message : messages) {
            while (at < lines.size() && !lines.at(at).startsWith(message))
                ++at;
            QVERIFY2(at < lines.size(), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(message, run.errText())));
        }
        QVERIFY2(!run.errText().contains(QStringLiteral("Running test for")), qPrintable(run.errText()));
        for (const QChar c : run.errText())
            QVERIFY2(c >= QLatin1Char(' ') || c == QLatin1Char('\n'), qPrintable(QStringLiteral("raw U+%1 in:\n%2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(SafeText::forDisplayLines(run.errText()))));
        QVERIFY2(run.errText().size() < 4096, qPrintable(run.errText().left(200)));
    }
}

void TestOrvenaCheck::helpAndVersion()
{
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const CheckRun help = CheckProcess::run({option, QStringLiteral("good.test")});
        QCOMPARE(help.exitCode, 0);
        for (const char *text : {"--json", "--jobs <n>", "--quiet", "--log <file>", "--version", "DOMAIN...", "Exit status"})
            QVERIFY2(help.outText().contains(QLatin1String(text)), qPrintable(text + (QStringLiteral(" not in:\n") + help.outText())));
        QVERIFY(!help.errText().contains(QStringLiteral("Running test for")));
    }
    const CheckRun version = CheckProcess::run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.outText(), QStringLiteral("orvena-check " ORVENA_VERSION "\n"));
}

void TestOrvenaCheck::exitCodes_data()
{
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<int>("code");
    QTest::newRow("healthy") << QStringList{QStringLiteral("good.test")} << 0;
    QTest::newRow("a problem") << QStringList{QStringLiteral("stale-a.test")} << 1;
    QTest::newRow("not delegated") << QStringList{QStringLiteral("free.test")} << 2;
    QTest::newRow("zone without an answer") << QStringList{QStringLiteral("lame.test")} << 2;
    QTest::newRow("invalid") << QStringList{QStringLiteral("a..b")} << 64;
    QTest::newRow("healthy and a problem") << QStringList{QStringLiteral("good.test"), QStringLiteral("multi-a.test")} << 1;
    QTest::newRow("undiagnosed before a problem") << QStringList{QStringLiteral("free.test"), QStringLiteral("multi-a.test")} << 2;
    QTest::newRow("a problem before undiagnosed") << QStringList{QStringLiteral("loop.test"), QStringLiteral("lame.test")} << 2;
    QTest::newRow("invalid wins") << QStringList{QStringLiteral("free.test"), QStringLiteral("good..test")} << 64;
}

void TestOrvenaCheck::exitCodes()
{
    QFETCH(QStringList, domains);
    QFETCH(int, code);
    // The same status whatever the output form.
    for (const QStringList &mode : {QStringList(), QStringList{QStringLiteral("--json")}}) {
        const CheckRun run = CheckProcess::run(mode + domains);
        QVERIFY2(!run.crashed && run.exitCode == code, qPrintable(mode.join(' ') + QLatin1Char(' ') + run.describe()));
    }
}

void TestOrvenaCheck::jsonMatchesSchema()
{
    // Every case of the lab's table that orvena-check runs, in one run.
    const QList<LabScenarios::Case> cases = LabScenarios::casesFor(LabScenarios::FrontEnd::Check);
    QStringList domains;
    for (const LabScenarios::Case &c : cases)
        domains += c.typed;
    const CheckRun run = CheckProcess::run(QStringList{QStringLiteral("--json"), QStringLiteral("--jobs"), QStringLiteral("8")} + domains);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    const QString errors = CheckProcess::schemaErrors(run.out);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    const QJsonArray document = run.json();
    QCOMPARE(document.size(), domains.size());
    for (int i = 0; i < document.size(); ++i) {
        const QJsonObject domain = document.at(i).toObject();
        const LabScenarios::Case &c = cases.at(i);
        const QByteArray nameText = c.name.toUtf8();
        const char *name = nameText.constData();
        QCOMPARE(domain.value(QStringLiteral("domain")).toString(), c.typed);
        const bool undiagnosed = c.outcome == LabScenarios::Outcome::Undiagnosed;
        QVERIFY2(domain.value(QStringLiteral("error")).isNull() != undiagnosed, name);
        if (undiagnosed)
            QCOMPARE(domain.value(QStringLiteral("error")).toString(), Advice::text(c.earlyEnd));
        QVERIFY2(domain.value(QStringLiteral("ok")).toBool() == (c.outcome == LabScenarios::Outcome::Healthy), name);
        QVERIFY2(domain.value(QStringLiteral("findings")).toArray().isEmpty() == (c.outcome == LabScenarios::Outcome::Healthy), name);
        // The findings, in order, and the zone they are about (a host
        // inside a zone: the zone).
        QStringList codes;
        for (const QJsonValue &value : domain.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject finding = value.toObject();
            codes += finding.value(QStringLiteral("severity")).toString() + QLatin1Char(' ')
                     + finding.value(QStringLiteral("code")).toString();
        }
        QVERIFY2(codes == c.codes(), qPrintable(c.name + QStringLiteral(": ") + codes.join(QStringLiteral(", "))));
        // The zone as people write it, and beside it as DNS carries it.
        QVERIFY2(domain.value(QStringLiteral("checkedAscii")).toString() == c.zone, name);
        QVERIFY2(domain.value(QStringLiteral("checked")).toString()
                     == QUrl::fromAce(c.zone.toLatin1(), QUrl::IgnoreIDNWhitelist), name);
        // The log starts as the window's does.
        const QJsonArray log = domain.value(QStringLiteral("log")).toArray();
        QVERIFY2(!log.isEmpty() && log.first().toObject().value(QStringLiteral("line")).toString()
                                       == QStringLiteral("Running test for ") + c.domain, name);
    }
}

void TestOrvenaCheck::schemaCheckerRejects_data()
{
    // The checker must see each fault, or a passing schema test means nothing.
    const QByteArray good = R"([{"domain":"a.test","checked":"a.test","checkedAscii":"a.test","ok":false,"verdict":"v",
        "findings":[{"severity":"warning","code":"a-many","advice":"x","facts":{"n":2}}],
        "log":[{"time":"2026-01-02T03:04:05.678Z","line":"Running test for a.test"}],
        "durationMs":12,"error":null}])";
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("valid");
    QTest::newRow("the good one") << good << true;
    QTest::newRow("not JSON") << QByteArray(good).chopped(2) << false;
    QTest::newRow("half written") << good.left(good.size() / 2) << false;
    QTest::newRow("an object, not an array") << good.mid(1).chopped(1) << false;
    QTest::newRow("key missing") << QByteArray(good).replace("\"durationMs\":12,", "") << false;
    QTest::newRow("extra key") << QByteArray(good).replace("\"ok\":false", "\"ok\":false,\"extra\":1") << false;
    QTest::newRow("unknown severity") << QByteArray(good).replace("\"warning\"", "\"fatal\"") << false;
    QTest::newRow("code with blanks") << QByteArray(good).replace("\"a-many\"", "\"a many\"") << false;
    QTest::newRow("facts as a list") << QByteArray(good).replace("{\"n\":2}", "[2]") << false;
    QTest::newRow("time without zone") << QByteArray(good).replace(".678Z", ".678") << false;
    QTest::newRow("duration negative") << QByteArray(good).replace("12", "-1") << false;
    QTest::newRow("duration a fraction") << QByteArray(good).replace("12", "1.5") << false;
    QTest::newRow("ok as a string") << QByteArray(good).replace("false", "\"false\"") << false;
    QTest::newRow("error a number") << QByteArray(good).replace("\"error\":null", "\"error\":0") << false;
}

void TestOrvenaCheck::schemaCheckerRejects()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, valid);
    const QString errors = CheckProcess::schemaErrors(document);
    QVERIFY2(errors.isEmpty() == valid, qPrintable(errors.isEmpty() ? QStringLiteral("accepted") : errors));
}

void TestOrvenaCheck::textOutput()
{
    const QStringList domains{QStringLiteral("good.test"), QStringLiteral("http://www.good.test/"), QStringLiteral("stale-ns.test"),
                              QStringLiteral("loop.test"), QStringLiteral("free.test")};
    const CheckRun text = CheckProcess::run(QStringList{QStringLiteral("--quiet")} + domains);
    const CheckRun json = CheckProcess::run(quietJson + domains);
    QVERIFY2(text.exitCode == 2 && json.exitCode == 2, qPrintable(text.describe() + json.describe()));
    QVERIFY2(text.errText().isEmpty(), qPrintable(text.errText()));

    // One block per domain, in order, each followed by a blank line.
    QVERIFY(text.outText().endsWith(QStringLiteral("\n\n")));
    const QStringList blocks = text.outText().chopped(2).split(QStringLiteral("\n\n"));
    QCOMPARE(blocks.size(), domains.size());
    const QJsonArray document = json.json();
    for (int i = 0; i < blocks.size(); ++i) {
        const QJsonObject domain = document.at(i).toObject();
        QStringList lines = blocks.at(i).split(QLatin1Char('\n'));
        const QString head = lines.takeFirst();
        // The first line: the domain as given, and its verdict, or "Ошибка"
        // where the window shows a message box instead.
        const QString verdict = domain.value(QStringLiteral("error")).isNull()
                                    ? domain.value(QStringLiteral("verdict")).toString() : QStringLiteral("Ошибка");
        QVERIFY2(head.startsWith(domains.at(i)) && head.endsWith(QStringLiteral(": ") + verdict), qPrintable(head));
        // Then each finding's advice, a second line of it indented under the first.
        QStringList expected;
        for (const QJsonValue &value : domain.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject finding = value.toObject();
            const QString tag = QStringLiteral("[%1] ").arg(finding.value(QStringLiteral("severity")).toString());
            const QStringList advice = finding.value(QStringLiteral("advice")).toString().split(QLatin1Char('\n'));
            expected += tag + advice.first();
            for (const QString &more : advice.mid(1))
                expected += QString(tag.size(), QLatin1Char(' ')) + more;
        }
        QCOMPARE(lines, expected);
    }
    QCOMPARE(blocks.at(0), QStringLiteral("good.test: Проблем не выявлено!"));
    QCOMPARE(blocks.at(1), QStringLiteral("http://www.good.test/ (good.test): Проблем не выявлено!"));
    QVERIFY2(blocks.at(2).split(QLatin1Char('\n')).size() == 3, qPrintable(blocks.at(2)));   // the two-line cache advice
}

void TestOrvenaCheck::logOutputs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("onStderr");
    QTest::addColumn<bool>("inFile");
    QTest::newRow("stderr") << QStringList() << true << false;
    QTest::newRow("--quiet") << QStringList{QStringLiteral("--quiet")} << false << false;
    QTest::newRow("-q") << QStringList{QStringLiteral("-q")} << false << false;
    QTest::newRow("--log") << QStringList{QStringLiteral("--log")} << false << true;
    QTest::newRow("--quiet --log") << QStringList{QStringLiteral("--quiet"), QStringLiteral("--log")} << false << true;
}

void TestOrvenaCheck::logOutputs()
{
    QFETCH(QStringList, options);
    QFETCH(bool, onStderr);
    QFETCH(bool, inFile);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("check.log"));
    if (inFile) {
        // An old file is replaced.
        QFile old(logPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
        old.close();
        options.insert(options.indexOf(QStringLiteral("--log")) + 1, logPath);
    }
    const QStringList domains{QStringLiteral("stale-a.test"), QStringLiteral("free.test"), QStringLiteral("good.test")};
    const CheckRun run = CheckProcess::run(QStringList{QStringLiteral("--json"), QStringLiteral("-j"), QStringLiteral("3")} + options + domains);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));

    // The log is the --json log of each domain, in the order given, with the
    // window's stamps.
    QString expected;
    for (const QJsonValue &domain : run.json())
        expected += stampedLog(domain.toObject().value(QStringLiteral("log")).toArray());
    QVERIFY(expected.startsWith(QStringLiteral("[")));
    QVERIFY(expected.contains(QStringLiteral("UTC] Running test for free.test\n")));

    QCOMPARE(run.errText(), onStderr ? expected : QString());
    QFile file(logPath);
    QCOMPARE(file.exists(), inFile);
    if (inFile) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), expected);
    }
}

void TestOrvenaCheck::serverTextNeverRaw()
{
    // Two sites where nothing listens get scripted servers for a while: one
    // redirects to its own path, the other to an address no browser opens,
    // each Location carrying ESC (a terminal title sequence), BEL, CR and
    // NUL. Whatever Qt keeps of them, the text output and the log file
    // show none raw; --json keeps the value, escaped as JSON escapes it.
    const QByteArray hostile = QByteArray("\x1b]0;owned\x07\x1b[2J\rX", 17) + QByteArray(1, '\0') + "Y";
    const QByteArray loopLocation = "/loop" + hostile;
    const QByteArray ftpLocation = "ftp://files.test/" + hostile;
    auto reply = [](const QByteArray &location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    };
    ScriptedHttpServer loop(NginxLab::site(QStringLiteral("noweb.test")).address);
    loop.replyWith(reply(loopLocation));
    ScriptedHttpServer ftp(NginxLab::site(QStringLiteral("refused.test")).address);
    ftp.replyWith(reply(ftpLocation));
    QVERIFY(loop.start());
    QVERIFY(ftp.start());

    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("check.log"));
    const CheckRun text = CheckProcess::run({QStringLiteral("--log"), logPath, QStringLiteral("noweb.test"),
                                             QStringLiteral("refused.test")});
    const CheckRun json = CheckProcess::run(quietJson + QStringList{QStringLiteral("refused.test")});
    QVERIFY2(ftp.connectionCount() >= 2 && loop.connectionCount() >= 1, qPrintable(text.describe()));
    loop.stop();
    ftp.stop();

    QFile logFile(logPath);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QByteArray log = logFile.readAll();
    const QList<QPair<QString, QByteArray>> outputs{{QStringLiteral("stdout"), text.out},
                                                    {QStringLiteral("stderr"), text.err},
                                                    {QStringLiteral("log file"), log}};
    for (const auto &[name, bytes] : outputs) {
        for (const char c : bytes) {
            QVERIFY2(uchar(c) >= 0x20 || c == '\n', qPrintable(QStringLiteral("raw byte 0x%1 in the %2:\n%3")
                                                                  .arg(uchar(c), 2, 16, QLatin1Char('0'))
                                                                  .arg(name, SafeText::forDisplayLines(QString::fromUtf8(bytes)))));
        }
        const QString decoded = QString::fromUtf8(bytes);
        for (const QChar c : decoded)
            QVERIFY2(!SafeText::isHidden(c.unicode()) || c == QLatin1Char('\n'), qPrintable(name));
    }
    // The values are there, escaped: the row and the log name the target.
    QVERIFY2(text.outText().contains(QStringLiteral("ftp://files.test/\\u{001B}]0;owned\\u{0007}")), qPrintable(text.outText()));
    QVERIFY2(QString::fromUtf8(log).contains(QStringLiteral("Sending HTTP request to /loop\\u{001B}]0;owned\\u{0007}")),
             log.constData());
    QVERIFY2(QString::fromUtf8(log).contains(QStringLiteral("- Redirect to an unsupported address: ftp://files.test/\\u{001B}")),
             log.constData());
    // JSON: the fact as it came (as far as the header carried it), escaped by JSON.
    QVERIFY2(json.out.contains("ftp://files.test/\\u001b]0;owned\\u0007"), json.out.constData());
    for (const char c : json.out)
        QVERIFY2(uchar(c) >= 0x20 || c == '\n', json.out.constData());
}

void TestOrvenaCheck::jobsAgreeWithOneByOne()
{
    const QStringList domains{QStringLiteral("good.test"), QStringLiteral("stale-ns.test"), QStringLiteral("free.test"),
                              QStringLiteral("multi-a.test"), QStringLiteral("loop.test"), QStringLiteral("www.cname.test"),
                              QStringLiteral("lame.test"), QStringLiteral("noweb.test"), QStringLiteral("redirect301.test"),
                              QStringLiteral("elsewhere.test")};
    const CheckRun together = CheckProcess::run(quietJson + QStringList{QStringLiteral("--jobs"), QStringLiteral("4")} + domains);
    QVERIFY2(together.exitCode == 2, qPrintable(together.describe()));
    const QJsonArray all = together.json();
    QCOMPARE(all.size(), domains.size());

    for (int i = 0; i < domains.size(); ++i) {
        const CheckRun alone = CheckProcess::run(quietJson + QStringList{domains.at(i)});
        const QJsonArray one = alone.json();
        QCOMPARE(one.size(), 1);
        const QJsonObject a = comparable(all.at(i).toObject());
        const QJsonObject b = comparable(one.first().toObject());
        if (a != b)   // QTest cuts long messages: the whole of both goes out first
            qWarning().noquote() << "with --jobs 4:\n" << pretty(a) << "\nalone:\n" << pretty(b);
        QVERIFY2(a == b, qPrintable(domains.at(i)));
    }

    // The text form and the log keep the order given as well.
    const CheckRun text = CheckProcess::run(QStringList{QStringLiteral("-j"), QStringLiteral("4")} + domains);
    QStringList heads;
    for (const QString &block : text.outText().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        heads += block.section(QStringLiteral(": "), 0, 0);
    QCOMPARE(heads, domains);
    QStringList started;
    static const QRegularExpression running(QStringLiteral("^\\[[^]]+ UTC\\] Running test for (\\S+)$"),
                                            QRegularExpression::MultilineOption);
    for (auto it = running.globalMatch(text.errText()); it.hasNext();)
        started += it.next().captured(1);
    QCOMPARE(started, domains);
}

void TestOrvenaCheck::jobsRunAtOnceAndKeepOrder()
{
    // silent.test's web server never answers: its run waits for the HTTP
    // bound, and good.test, given after it, must be done meanwhile.
    const CheckRun run = CheckProcess::run(quietJson + QStringList{QStringLiteral("-j"), QStringLiteral("2"),
                                                                     QStringLiteral("silent.test"), QStringLiteral("good.test")});
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    const QJsonArray document = run.json();
    QCOMPARE(document.size(), 2);
    QCOMPARE(document.at(0).toObject().value(QStringLiteral("domain")).toString(), QStringLiteral("silent.test"));
    QCOMPARE(document.at(1).toObject().value(QStringLiteral("domain")).toString(), QStringLiteral("good.test"));
    auto lastTime = [](const QJsonObject &domain) {
        return QDateTime::fromString(domain.value(QStringLiteral("log")).toArray().last().toObject().value(QStringLiteral("time")).toString(),
                                     Qt::ISODateWithMs);
    };
    QVERIFY2(lastTime(document.at(1).toObject()) < lastTime(document.at(0).toObject()).addSecs(-5),
             qPrintable(QString::fromUtf8(run.out)));
}

void TestOrvenaCheck::interrupt_data()
{
    QTest::addColumn<QStringList>("args");
    // This many "Sending HTTP request..." lines on stderr (a later domain's
    // lines wait there until every domain before it is done).
    QTest::addColumn<int>("waitFor");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("output");  // stdout at the end

    const QString silent = QStringLiteral("silent.test");
    QTest::newRow("--json, waiting for the web server")
        << QStringList{QStringLiteral("--json"), silent} << 1 << int(SIGINT) << QString();
    QTest::newRow("--json, one domain done, more queued")
        << QStringList{QStringLiteral("--json"), QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("good.test"), silent,
                       silent, QStringLiteral("stale-a.test"), QStringLiteral("multi-a.test")}
        << 2 << int(SIGINT) << QString();
    QTest::newRow("text, one domain done")
        << QStringList{QStringLiteral("good.test"), silent, QStringLiteral("free.test")} << 2 << int(SIGINT)
        << QStringLiteral("good.test: Проблем не выявлено!\n\n");
    QTest::newRow("SIGTERM") << QStringList{QStringLiteral("--json"), silent} << 1 << int(SIGTERM) << QString();
}

void TestOrvenaCheck::interrupt()
{
    QFETCH(QStringList, args);
    QFETCH(int, waitFor);
    QFETCH(int, signal);
    QFETCH(QString, output);
#ifndef Q_OS_UNIX
    QSKIP("the test sends POSIX signals");
#endif

    QProcess process;
    QByteArray err;
    connect(&process, &QProcess::readyReadStandardError, this, [&] { err += process.readAllStandardError(); });
    process.start(CheckProcess::program(), args);
    QVERIFY(process.waitForStarted(10000));
    QTRY_VERIFY2_WITH_TIMEOUT(err.count("Sending HTTP request...") >= waitFor, err.constData(), 30000);
    // Well inside silent.test's wait for an answer.
    QTest::qWait(300);
    QCOMPARE(process.state(), QProcess::Running);

    QElapsedTimer stopwatch;
    stopwatch.start();
#ifdef Q_OS_UNIX
    ::kill(pid_t(process.processId()), signal);
#endif
    QVERIFY(process.waitForFinished(10000));
    const qint64 tookMs = stopwatch.elapsed();
    err += process.readAllStandardError();
    qInfo("stopped %lld ms after the signal", tookMs);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    // The program's own bound is 200 ms (its runs stop within one 100 ms
    // slice); the margin here is for a loaded two-core machine.
    QVERIFY2(tookMs < 1500, qPrintable(QString::number(tookMs)));
    // Nothing half-written: no JSON at all, or only whole text blocks.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), output);
    QVERIFY2(err.endsWith("orvena-check: interrupted\n"), err.right(300).constData());
}

void TestOrvenaCheck::earlyEndIsUndiagnosed_data()
{
    QTest::addColumn<bool>("rootsDown");     // else: no DNS server configured
    QTest::addColumn<QString>("code");       // the row the run ends with
    QTest::addColumn<bool>("zoneKnown");
    QTest::newRow("no answer from the roots") << true << QStringLiteral("dns-no-answer") << false;
    QTest::newRow("no DNS server configured") << false << QStringLiteral("dns-no-server") << true;
}

void TestOrvenaCheck::earlyEndIsUndiagnosed()
{
    QFETCH(bool, rootsDown);
    QFETCH(QString, code);
    QFETCH(bool, zoneKnown);

    // A run that ends with the window's "no answer" or "no DNS server" row
    // knows nothing more about the domain: it counts as not diagnosed, with
    // that row's text as the error.
    if (rootsDown)
        lab.world().stopServer(LabWorld::Server::Root);
    else
        QVERIFY2(lab.replaceResolvConf(QString()), qPrintable(lab.errorText()));
    const CheckRun run = CheckProcess::run(quietJson + QStringList{QStringLiteral("good.test"), QStringLiteral("stale-a.test")});
    if (rootsDown)
        QVERIFY2(lab.world().startServer(LabWorld::Server::Root), qPrintable(lab.world().errorText()));
    else
        QVERIFY2(lab.restoreResolvConf(), qPrintable(lab.errorText()));

    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    const QString errors = CheckProcess::schemaErrors(run.out);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const QJsonArray document = run.json();
    QCOMPARE(document.size(), 2);
    for (const QJsonValue &value : document) {
        const QJsonObject domain = value.toObject();
        const QJsonArray findings = domain.value(QStringLiteral("findings")).toArray();
        QVERIFY(!findings.isEmpty());
        const QJsonObject last = findings.last().toObject();
        QCOMPARE(last.value(QStringLiteral("code")).toString(), code);
        QCOMPARE(domain.value(QStringLiteral("error")).toString(), last.value(QStringLiteral("advice")).toString());
        QCOMPARE(domain.value(QStringLiteral("checked")).isString(), zoneKnown);
    }
}

QTEST_GUILESS_MAIN(TestOrvenaCheck)
#include "tst_orvenacheck.moc"
