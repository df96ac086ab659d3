// Whole diagnoses of the lab's scenario domains, driven through the main
// window as a customer drives it: type the domain, press Enter, wait for the
// verdict (or the message box), then read what the window shows: verdict text
// and icon, the report's rows and their icons, the stamped log, the start
// button, and what the copy button puts on the clipboard (the verdict, the
// rows' advice, the log).

#include "advice.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "labworld.h"
#include "mainwidget.h"
#include "publicresolvers.h"
#include "remotecheck.h"
#include "remotelab.h"
#include "scenariolab.h"
#include "tester.h"
#include "tlscheck.h"
#include "widgettesthelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A whole lab diagnosis takes well under a second; this only ends a hung one.
constexpr int runTimeoutMs = 30000;


// An advice text as the report shows it (markup renders a line feed as a blank).
QString shownAdvice(const QString &code, const QStringList &args = {})
{
    return Advice::text(code, args).simplified();
}

const QString okText = Advice::text(QStringLiteral("verdict-ok"));
const QString problemsText = Advice::text(QStringLiteral("verdict-problems"));
// The WHOIS client's own message.
const QString whoisMessage = QStringLiteral("Таймаут при попытке соединения с WHOIS сервером. Возможно Вы не подключены к интернету. Или удаленный сервер не отвечает.");

// One report row as the window renders it: the icon's name and the advice.
struct Row
{
    QString icon;   // "warning" or "error"
    QString text;
};
using Rows = QList<Row>;

Row warning(const QString &code, const QStringList &args = {})
{
    return {QStringLiteral("warning"), shownAdvice(code, args)};
}
Row error(const QString &code, const QStringList &args = {})
{
    return {QStringLiteral("error"), shownAdvice(code, args)};
}

// An info row shows the good verdict's icon.
Row info(const QString &code, const QStringList &args = {})
{
    return {QStringLiteral("good"), shownAdvice(code, args)};
}

// A cache warning with the sentence on when the ISP's old copy expires. The
// window must show exactly the time its log line gives: the local clock of
// "until", rounded up to a minute, and the seconds left in minutes.
const QString expiryMark = QStringLiteral("{expiry}");
Row expiring(Row row)
{
    row.text += expiryMark;
    return row;
}

// The rows expected once each expiry mark is filled from the next
// "- ISP DNS will keep the old ... records for N s more (until T UTC)" line,
// both clock times a rounding can give for it (T drops the milliseconds).
QList<Rows> expectedRows(const Rows &rows, const QStringList &lines)
{
    static const QRegularExpression expiry(QStringLiteral(
        "^- ISP DNS will keep the old \\S+ records for (\\d+) s more \\(until (\\S+) UTC\\)$"));
    QList<Rows> choices{Rows(), Rows()};
    int at = 0;
    for (const Row &row : rows) {
        if (!row.text.endsWith(expiryMark)) {
            choices[0] += row;
            choices[1] += row;
            continue;
        }
        QRegularExpressionMatch m;
        while (at < lines.size() && !(m = expiry.match(lines.at(at++))).hasMatch()) {
        }
        if (!m.hasMatch())
            return {};
        QDateTime until = QDateTime::fromString(m.captured(2), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        until.setTimeSpec(Qt::UTC);
        const QString base = row.text.chopped(expiryMark.size()) + QLatin1Char(' ');
        for (int i = 0; i < 2; ++i) {
            const QDateTime local = until.addSecs(i).toLocalTime();
            const QDateTime up = local.time().second() == 0 ? local : local.addSecs(60 - local.time().second());
            choices[i] += Row{row.icon, base + shownAdvice(QStringLiteral("cache-expiry"),
                                                            {up.toString(QStringLiteral("HH:mm")),
                                                             CacheExpiry::durationText(m.captured(1).toLongLong())})};
        }
    }
    return choices;
}

// The log lines of the healthy path, from the first to the last (after the
// walk's and the WHOIS client's own lines, which fall in between).
QStringList healthyLog(const QString &domain, const QString &address)
{
    return {
        QStringLiteral("Running test for ") + domain,
        QStringLiteral("Recursive NS lookup result:\n"),
        QStringLiteral("Provider NS lookup result:\n"),
        QStringLiteral("+ NS records at ISP DNS are up to date"),
        QStringLiteral("+ All 2 name server addresses answer with serial 1"),
        QStringLiteral("DNSSEC is not enabled"),
        QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
        QStringLiteral("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
        QStringLiteral("Recursive A lookup result:\n"),
        QStringLiteral("Provider A lookup result:\n"),
        QStringLiteral("+ A record at ISP DNS is up to date"),
        QStringLiteral("+ A record IP(%1) belongs to Orvena").arg(address),
        QStringLiteral("Sending HTTP request..."),
        QStringLiteral("HTTP request finished in "),
        QStringLiteral("+ HTTP Response code is 200 Ok"),
        // The one look at https that follows plain http.
        QStringLiteral("Sending HTTP request to https://%1/...").arg(domain),
        QStringLiteral("HTTP request finished in "),
        QStringLiteral("+ HTTPS certificate of %1 is valid until ").arg(domain),
        QStringLiteral("+ HTTPS works too"),
    };
}

// A certificate's date as a row shows it (DD.MM.YYYY, local time) and as
// the log does (ISO 8601, UTC).
QString rowDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}
QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

// Qt's words for a failed handshake with host, from a worker thread as the
// diagnosis makes it.
QString handshakeError(const QString &host)
{
    TlsCheckResult result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = TlsCheck().check(host); }));
    thread->start();
    thread->wait();
    return result.problems.isEmpty() ? QString() : result.problems.first().detail;
}

// The rows of the report table of a rendered document, in order.
Rows renderedRows(QTextDocument *document)
{
    Rows rows;
    QTextTable *table = nullptr;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    }
    if (!table)
        return rows;
    for (int r = 0; r < table->rows(); ++r) {
        Row row;
        // The icon cell holds one image; its name is the resource path.
        const QTextTableCell iconCell = table->cellAt(r, 0);
        for (auto it = iconCell.begin(); !it.atEnd(); ++it) {
            for (auto f = it.currentBlock().begin(); !f.atEnd(); ++f) {
                const QTextCharFormat format = f.fragment().charFormat();
                if (format.isImageFormat())
                    row.icon = format.toImageFormat().name();
            }
        }
        row.icon.remove(QStringLiteral(":/icons/")).remove(QStringLiteral(".png"));
        const QTextTableCell textCell = table->cellAt(r, 1);
        QTextCursor cursor(document);
        cursor.setPosition(textCell.firstCursorPosition().position());
        cursor.setPosition(textCell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        row.text = cursor.selectedText().simplified();
        rows += row;
    }
    return rows;
}

QString rowsText(const Rows &rows)
{
    QStringList lines;
    for (const Row &r : rows)
        lines += r.icon + QStringLiteral(" | ") + r.text;
    return lines.join(QLatin1Char('\n'));
}

bool sameImage(const QPixmap &shown, const QString &resource)
{
    const QImage expected = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && shown.toImage().convertToFormat(QImage::Format_ARGB32) == expected;
}

// Whether keys occur, in order, as the beginnings of lines (each may be
// preceded by other lines); on failure, why.
QString missingInOrder(const QStringList &lines, const QStringList &keys)
{
    int at = 0;
    for (const QString &key : keys) {
        while (at < lines.size() && !lines.at(at).startsWith(key))
            ++at;
        if (at == lines.size())
            return QStringLiteral("log line \"%1\" missing or out of order").arg(key);
        ++at;
    }
    return QString();
}

// The message boxes in order, as "title: text".
QString box(const QString &text) { return Advice::text(QStringLiteral("box-title")) + QStringLiteral(": ") + text; }

} // namespace

Q_DECLARE_METATYPE(Rows)

class TestWindowScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scenario_data();
    void scenario();
    void httpsSites_data();
    void httpsSites();
    void closingDuringTlsHandshakeIsQuick();
    void failingWhoisShowsOneBox();
    void noDnsServerConfigured();
    void typedTextRefused_data();
    void typedTextRefused();
    void expiryAgainstTheLabsTtls_data();
    void expiryAgainstTheLabsTtls();
    void viewFromOutside_data();
    void viewFromOutside();

private:
    // Types the text, presses Enter, and checks what the window shows.
    void drive(const QString &typed, int verdict, const Rows &rows, const QStringList &boxes,
               const QStringList &logKeys);

    ScenarioLab lab;
    std::unique_ptr<RemoteLab> remote;
    // The log lines of the last drive(), as the window received them.
    QStringList lastLines;
};

void TestWindowScenarios::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("ORVENA_LAB") == QLatin1String("1"), "run inside tests/lab/lab-run");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
    remote = std::make_unique<RemoteLab>(lab.tls());
    remote->setCheckdProgram(QStringLiteral(ORVENA_CHECKD));
    QVERIFY2(remote->start(), qPrintable(remote->errorText()));
}

void TestWindowScenarios::cleanupTestCase()
{
    remote.reset();
    lab.stop();
}

void TestWindowScenarios::scenario_data()
{
    QTest::addColumn<QString>("typed");
    // 1: no problem; 0: problems and a report; -1: a message box ends the run.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("logKeys");

    QStringList log = healthyLog(QStringLiteral("good.test"), QStringLiteral("127.0.80.1"));
    QTest::newRow("good.test: healthy") << "good.test" << 1 << Rows() << QStringList() << log;

    // A host inside a zone: the zone is diagnosed, the first line keeps the typed name.
    QTest::newRow("www.good.test: host inside the zone")
        << "http://www.good.test/index.html" << 1 << Rows() << QStringList()
        << (QStringList{QStringLiteral("Running test for www.good.test"), QStringLiteral("Provider NS lookup result:\n"),
                        QStringLiteral("+ NS records at ISP DNS are up to date")}
            + healthyLog(QStringLiteral("good.test"), QStringLiteral("127.0.80.1")).mid(4));

    QTest::newRow("stale-ns.test: old NS set at the ISP")
        << "stale-ns.test" << 0 << Rows{expiring(warning("ns-cache-stale"))} << QStringList()
        << QStringList{QStringLiteral("Running test for stale-ns.test"),
                       QStringLiteral("Recursive NS lookup result:\n"),
                       QStringLiteral("Provider NS lookup result:\n"),
                       QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n"),
                       QStringLiteral("- ISP DNS will keep the old NS records for "),
                       QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    QTest::newRow("stale-a.test: old A record at the ISP")
        << "stale-a.test" << 0
        << Rows{expiring(warning("a-cache-stale")),
                info("site-new-address-answers", {QStringLiteral("127.0.80.18"), QStringLiteral("200"), QStringLiteral("127.0.80.1")})}
        << QStringList()
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("Recursive A lookup result:\n"),
                       QStringLiteral("Provider A lookup result:\n"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n"),
                       QStringLiteral("- ISP DNS will keep the old A records for "),
                       QStringLiteral("+ A record IP(127.0.80.18) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok"),
                       QStringLiteral("Site at 127.0.80.18 answers 200"),
                       QStringLiteral("Site at 127.0.80.1 answers 200")};

    // The ISP still remembers that the name did not exist, so even the web
    // request (whose name the system resolver looks up there) finds no host.
    QTest::newRow("late.test: registered after the ISP cached its absence")
        << "late.test" << 0
        << Rows{expiring(warning("ns-cache-stale")), expiring(warning("a-cache-stale")),
                error("http-host-not-found", {QStringLiteral("late.test")})}
        << QStringList()
        << QStringList{QStringLiteral("- Old version of NS records is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for "),
                       QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for "),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
                       QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("- HTTP Response code is 0"),
                       QStringLiteral("Site at 127.0.80.1 answers 200")};

    // What only the customer's computer can see.
    QTest::newRow("moved.test: old A at the ISP, the new address answers")
        << "moved.test" << 0
        << Rows{expiring(warning("a-cache-stale")),
                info("site-new-address-answers", {QStringLiteral("127.0.84.2"), QStringLiteral("200"), QStringLiteral("127.0.84.1")})}
        << QStringList()
        << QStringList{QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old A records for "),
                       QStringLiteral("+ A record IP(127.0.84.2) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok"),
                       QStringLiteral("Site at 127.0.84.2 answers 200"),
                       QStringLiteral("Site at 127.0.84.1 answers 200")};
    QTest::newRow("moved-dead.test: the new address does not answer")
        << "moved-dead.test" << 0
        << Rows{expiring(warning("a-cache-stale")),
                error("site-new-address-fails", {QStringLiteral("127.0.84.4"), QStringLiteral("Connection refused"),
                                                 QStringLiteral("127.0.84.3")})}
        << QStringList()
        << QStringList{QStringLiteral("- ISP DNS will keep the old A records for "),
                       QStringLiteral("Site at 127.0.84.4: Connection refused"),
                       QStringLiteral("Site at 127.0.84.3 answers 200")};
    QTest::newRow("added-a.test: A added after the ISP cached its absence")
        << "added-a.test" << 0
        << Rows{expiring(warning("a-cache-stale")), error("http-host-not-found", {QStringLiteral("added-a.test")})}
        << QStringList()
        << QStringList{QStringLiteral("- Old version of A record is cached at ISP DNS"),
                       QStringLiteral("- ISP DNS will keep the old negative records for "),
                       QStringLiteral("Site at 127.0.84.5 answers 200")};
    QTest::newRow("hosts.test: a line in the hosts file")
        << "hosts.test" << 0
        << Rows{warning("hosts-file-entry", {QStringLiteral("/etc/hosts"), QStringLiteral("hosts.test"), QStringLiteral("127.0.84.7")})}
        << QStringList()
        << QStringList{QStringLiteral("- hosts file /etc/hosts maps hosts.test to 127.0.84.7"),
                       QStringLiteral("- hosts file /etc/hosts maps www.hosts.test to 127.0.84.7"),
                       QStringLiteral("+ HTTP Response code is 200 Ok"),
                       QStringLiteral("Site at 127.0.84.6 answers 200")};
    QTest::newRow("half-web.test: one of two addresses without a web server")
        << "half-web.test" << 0 << Rows{warning("a-many"), error("site-address-fails", {QStringLiteral("127.0.84.9")})}
        << QStringList()
        << QStringList{QStringLiteral("- more than one A record is present"),
                       QStringLiteral("Site at 127.0.84.8 answers 200"),
                       QStringLiteral("Site at 127.0.84.9: Connection refused")};
    QTest::newRow("aaaa.test: AAAA in the hosting network")
        << "aaaa.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Recursive AAAA lookup result:\n"),
                       QStringLiteral("Provider AAAA lookup result:\n"),
                       QStringLiteral("+ AAAA record at ISP DNS is up to date"),
                       QStringLiteral("+ AAAA record IP(2001:db8:80::10) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("foreign-aaaa.test: AAAA outside the hosting network")
        << "foreign-aaaa.test" << 0
        << Rows{warning("aaaa-foreign", {QStringLiteral("2001:db8:90::11")}), warning("aaaa-elsewhere")}
        << QStringList()
        << QStringList{QStringLiteral("- AAAA record IP(2001:db8:90::11) does not belong to Orvena")};
    QTest::newRow("stale-aaaa.test: old AAAA at the ISP")
        << "stale-aaaa.test" << 0 << Rows{expiring(warning("aaaa-cache-stale"))} << QStringList()
        << QStringList{QStringLiteral("- Old version of AAAA record is cached at ISP DNS"),
                       QStringLiteral("\nRecursive:\n"),
                       QStringLiteral("- ISP DNS will keep the old AAAA records for "),
                       QStringLiteral("+ AAAA record IP(2001:db8:80::13) belongs to Orvena")};

    // The message box, and the same message as the report's row.
    QTest::newRow("free.test: not delegated")
        << "free.test" << 0 << Rows{error("not-delegated")} << QStringList{box(Advice::text(QStringLiteral("not-delegated")))}
        << QStringList{QStringLiteral("Running test for free.test"), QStringLiteral("domain is not delegated")};

    QTest::newRow("lame.test: servers do not serve the zone")
        << "lame.test" << 0 << Rows{error("zone-no-answer")} << QStringList{box(Advice::text(QStringLiteral("zone-no-answer")))}
        << QStringList{QStringLiteral("Running test for lame.test"),
                       QStringLiteral("Recursive NS lookup failed though domain is delegated")};

    QTest::newRow("elsewhere.test: everything at another provider")
        << "elsewhere.test" << 0
        << Rows{warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere"),
                warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")}
        << QStringList()
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    QTest::newRow("mixed-ns.test: one foreign name server")
        << "mixed-ns.test" << 0
        << Rows{warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere")}
        << QStringList()
        << QStringList{QStringLiteral("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       QStringLiteral("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    QTest::newRow("foreign-a.test: site address elsewhere")
        << "foreign-a.test" << 0
        << Rows{warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")}
        << QStringList()
        << QStringList{QStringLiteral("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
                       QStringLiteral("- A record IP(127.0.90.1) does not belong to Orvena"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    QTest::newRow("multi-a.test: two A records")
        << "multi-a.test" << 0 << Rows{warning("a-many")} << QStringList()
        << QStringList{QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.18) belongs to Orvena"),
                       QStringLiteral("- more than one A record is present"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    QTest::newRow("www.cname.test: CNAME beside A")
        << "www.cname.test" << 0 << Rows{warning("a-many"), warning("a-and-cname")} << QStringList()
        << QStringList{QStringLiteral("Running test for www.cname.test"),
                       QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
                       QStringLiteral("+ A record IP(127.0.80.18) belongs to Orvena"),
                       QStringLiteral("- more than one A record is present"),
                       QStringLiteral("- both A and CNAME found"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};

    // No address: the HTTP phase still runs and fails without a status.
    QTest::newRow("noaddr.test: no address")
        << "noaddr.test" << 0 << Rows{error("no-address"), error("http-host-not-found", {QStringLiteral("noaddr.test")})}
        << QStringList()
        << QStringList{QStringLiteral("+ A record at ISP DNS is up to date"),
                       QStringLiteral("- no A or CNAME records found"),
                       QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("- HTTP Response code is ")};

    QTest::newRow("redirect301.test: 301 then 200")
        << "redirect301.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to http://redirect301.test/home..."),
                       QStringLiteral("HTTP request finished in "),
                       QStringLiteral("+ HTTP Response code is 200 Ok"),
                       QStringLiteral("Sending HTTP request to https://redirect301.test/..."),
                       QStringLiteral("+ HTTPS works too")};

    QStringList loop{QStringLiteral("Sending HTTP request..."), QStringLiteral("+ HTTP Response code is 301 Moved Permanently")};
    for (int i = 0; i < 10; ++i)
        loop += QStringLiteral("Sending HTTP request to http://loop.test/...");
    loop += {QStringLiteral("Max redirection depth is reached - giving up"), QStringLiteral("- HTTP Response code is 301")};
    QTest::newRow("loop.test: endless redirects")
        << "loop.test" << 0 << Rows{error("http-redirect-loop")} << QStringList() << loop;

    QTest::newRow("redirect302.test: 302 then 200")
        << "redirect302.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Sending HTTP request..."), QStringLiteral("+ HTTP Response code is 302 Found"),
                       QStringLiteral("Sending HTTP request to http://redirect302.test/home..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("mixed-chain.test: 302, 303, 308, then 200")
        << "mixed-chain.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("+ HTTP Response code is 302 Found"), QStringLiteral("+ HTTP Response code is 303 See Other"),
                       QStringLiteral("+ HTTP Response code is 308 Permanent Redirect"),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("port8080.test: redirect to port 8080")
        << "port8080.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Sending HTTP request to http://port8080.test:8080/..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("to-ftp.test: redirect to ftp:")
        << "to-ftp.test" << 0 << Rows{error("http-redirect-unsupported", {QStringLiteral("ftp://to-ftp.test/pub/")})}
        << QStringList() << QStringList{QStringLiteral("- Redirect to an unsupported address: ftp://to-ftp.test/pub/")};
    QTest::newRow("forbidden.test: 403")
        << "forbidden.test" << 0 << Rows{error("http-forbidden")} << QStringList()
        << QStringList{QStringLiteral("- HTTP Response code is 403")};
    QTest::newRow("servererror.test: 500")
        << "servererror.test" << 0 << Rows{error("http-server-error", {QStringLiteral("500")})} << QStringList()
        << QStringList{QStringLiteral("- HTTP Response code is 500")};

    // What is typed is what is checked.
    QTest::newRow("typed with scheme, user, port and path")
        << "  HTTPS://admin@Redirect301.test:8080/wp-admin/?x=1#top " << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Running test for redirect301.test")};
    QTest::newRow("typed cyrillic name")
        << QString::fromUtf8("ёлка.рф") << 0 << Rows{error("not-delegated")}
        << QStringList{box(Advice::text(QStringLiteral("not-delegated")))}
        << QStringList{QStringLiteral("Running test for xn--80atc1g.xn--p1ai"), QStringLiteral("domain is not delegated")};

    QTest::newRow("nolocation.test: 301 without Location")
        << "nolocation.test" << 0 << Rows{error("http-no-location")} << QStringList()
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("No 'Location' header - giving up"), QStringLiteral("- HTTP Response code is 301")};

    QTest::newRow("noweb.test: web server down")
        << "noweb.test" << 0 << Rows{error("http-refused", {QStringLiteral("noweb.test")})} << QStringList()
        << QStringList{QStringLiteral("+ A record IP(127.0.80.251) belongs to Orvena"),
                       QStringLiteral("Sending HTTP request..."), QStringLiteral("- HTTP Response code is ")};

    // Every name server, each address, and DNSSEC (nsa and nsb.orvena.ru).
    const QStringList webOk{QStringLiteral("+ A record IP(127.0.80.1) belongs to Orvena"),
                            QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("ns-silent.test: one name server does not answer")
        << "ns-silent.test" << 0 << Rows{error("ns-no-answer", {QStringLiteral("nsc.orvena.ru"), QStringLiteral("127.0.11.3")})}
        << QStringList()
        << QStringList{QStringLiteral("+ NS records at ISP DNS are up to date"),
                       QStringLiteral("- nsc.orvena.ru(127.0.11.3) does not answer"),
                       QStringLiteral("DNSSEC is not enabled")} + webOk;
    QTest::newRow("ns-refusing.test: one name server does not serve the zone")
        << "ns-refusing.test" << 0
        << Rows{error("ns-not-authoritative", {QStringLiteral("nsb.orvena.ru"), QStringLiteral("127.0.11.2"), QStringLiteral("ns-refusing.test")})}
        << QStringList()
        << QStringList{QStringLiteral("- nsb.orvena.ru(127.0.11.2) is not authoritative for ns-refusing.test")} + webOk;
    const QString serials = QStringLiteral("nsa.orvena.ru=2026121802, nsb.orvena.ru=2026121801");
    QTest::newRow("old-serial.test: one name server has an older zone")
        << "old-serial.test" << 0 << Rows{warning("soa-serial-differs", {serials})} << QStringList()
        << QStringList{QStringLiteral("- SOA serial differs: ") + serials} + webOk;
    QTest::newRow("ns-differ.test: parent and zone name other servers")
        << "ns-differ.test" << 0
        << Rows{warning("ns-parent-differs", {QStringLiteral("nsa.orvena.ru, nsb.orvena.ru"), QStringLiteral("nsa.orvena.ru")})}
        << QStringList()
        << QStringList{QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("- NS at parent (nsa.orvena.ru, nsb.orvena.ru) differ from NS in zone (nsa.orvena.ru)")} + webOk;
    QTest::newRow("wrong-glue.test: the parent's glue is not the zone's address")
        << "wrong-glue.test" << 0
        << Rows{warning("glue-differs", {QStringLiteral("ns2.wrong-glue.test"), QStringLiteral("127.0.11.1"), QStringLiteral("127.0.11.2")})}
        << QStringList()
        << QStringList{QStringLiteral("- Glue for ns2.wrong-glue.test is 127.0.11.1 but the zone says 127.0.11.2")} + webOk;
    QTest::newRow("ds-unsigned.test: DS for an unsigned zone")
        << "ds-unsigned.test" << 0 << Rows{error("ds-without-dnskey")} << QStringList()
        << QStringList{QStringLiteral("- DS at parent but no DNSKEY in zone")} + webOk;
    QTest::newRow("ds-mismatch.test: a DS that matches no key")
        << "ds-mismatch.test" << 0 << Rows{error("ds-no-match")} << QStringList()
        << QStringList{QStringLiteral("- DS at parent matches no DNSKEY (DS key tags 60485, DNSKEY key tags 43293)")} + webOk;
    QTest::newRow("signed.test: signed, the DS matches")
        << "signed.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("+ All 2 name server addresses answer with serial 1"),
                       QStringLiteral("+ DNSSEC: DS matches DNSKEY ")} + webOk;
}

void TestWindowScenarios::scenario()
{
    QFETCH(QString, typed);
    QFETCH(int, verdict);
    QFETCH(Rows, rows);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, logKeys);
    drive(typed, verdict, rows, boxes, logKeys);
}

void TestWindowScenarios::httpsSites_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("logKeys");

    TlsLab &tls = lab.tls();
    const auto expiry = [&tls](const char *host) { return tls.leafCertificate(QLatin1String(host)).expiryDate(); };
    const auto effective = [&tls](const char *host) { return tls.leafCertificate(QLatin1String(host)).effectiveDate(); };
    // The plain-http chain's end, then the look at https.
    const auto followUp = [](const char *host, const QString &line) {
        return QStringList{QStringLiteral("Running test for ") + QLatin1String(host),
                           QStringLiteral("+ HTTP Response code is 200 Ok"),
                           QStringLiteral("Sending HTTP request to https://%1/...").arg(QLatin1String(host)),
                           QStringLiteral("HTTP request finished in "), line};
    };

    QTest::newRow("secure.test: valid certificate")
        << "secure.test" << 1 << Rows() << QStringList()
        << followUp("secure.test", QStringLiteral("+ HTTPS certificate of secure.test is valid until %1 (issued for secure.test, www.secure.test)")
                                       .arg(isoDate(expiry("secure.test"))))
               + QStringList{QStringLiteral("+ HTTPS works too")};
    // https:// typed: the domain is checked, its chain starts at http://,
    // and the look at https still comes.
    QTest::newRow("https://secure.test/login typed")
        << "https://secure.test/login" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("Running test for secure.test"), QStringLiteral("Sending HTTP request..."),
                       QStringLiteral("+ HTTP Response code is 200 Ok"),
                       QStringLiteral("Sending HTTP request to https://secure.test/..."),
                       QStringLiteral("+ HTTPS certificate of secure.test is valid until "),
                       QStringLiteral("+ HTTPS works too")};
    QTest::newRow("expired.test: expired")
        << "expired.test" << 0 << Rows{error("tls-expired", {QStringLiteral("expired.test"), rowDate(expiry("expired.test"))})}
        << QStringList()
        << followUp("expired.test", QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test")));
    QTest::newRow("notyet.test: not yet valid")
        << "notyet.test" << 0
        << Rows{error("tls-not-yet-valid", {QStringLiteral("notyet.test"), rowDate(effective("notyet.test"))})} << QStringList()
        << followUp("notyet.test", QStringLiteral("- HTTPS certificate of notyet.test is not valid before ") + isoDate(effective("notyet.test")));
    QTest::newRow("wrongname.test: issued for another name")
        << "wrongname.test" << 0
        << Rows{error("tls-name-mismatch", {QStringLiteral("wrongname.test"), QStringLiteral("other-name.test, www.other-name.test")})}
        << QStringList()
        << followUp("wrongname.test", QStringLiteral("- HTTPS certificate of wrongname.test is issued for other-name.test, www.other-name.test"));
    QTest::newRow("selfsigned.test: self-signed")
        << "selfsigned.test" << 0 << Rows{error("tls-untrusted", {QStringLiteral("selfsigned.test")})} << QStringList()
        << followUp("selfsigned.test", QStringLiteral("- HTTPS certificate of selfsigned.test is not issued by a trusted authority (self-signed)"));
    QTest::newRow("selfsigned-leaf.test: self-signed, key may not sign")
        << "selfsigned-leaf.test" << 0 << Rows{error("tls-untrusted", {QStringLiteral("selfsigned-leaf.test")})} << QStringList()
        << followUp("selfsigned-leaf.test", QStringLiteral("- HTTPS certificate of selfsigned-leaf.test is not issued by a trusted authority (self-signed)"));
    QTest::newRow("unknownca.test: unknown authority")
        << "unknownca.test" << 0 << Rows{error("tls-untrusted", {QStringLiteral("unknownca.test")})} << QStringList()
        << followUp("unknownca.test", QStringLiteral("- HTTPS certificate of unknownca.test is not issued by a trusted authority (Unknown Lab Issuing CA)"));
    QTest::newRow("nochain.test: missing intermediate")
        << "nochain.test" << 0 << Rows{error("tls-chain-incomplete", {QStringLiteral("nochain.test")})} << QStringList()
        << followUp("nochain.test", QStringLiteral("- HTTPS certificate chain of nochain.test is incomplete"));
    QTest::newRow("expiring.test: expires in 5 days")
        << "expiring.test" << 0
        << Rows{warning("tls-expiring", {QStringLiteral("expiring.test"), rowDate(expiry("expiring.test")), QStringLiteral("5")})}
        << QStringList()
        << followUp("expiring.test", QStringLiteral("+ HTTPS certificate of expiring.test is valid until ") + isoDate(expiry("expiring.test")))
               + QStringList{QStringLiteral("+ HTTPS works too")};
    const QString tls10 = handshakeError(QStringLiteral("tls10.test"));
    QVERIFY2(tls10.contains(QStringLiteral("protocol version")), qPrintable(tls10));
    QTest::newRow("tls10.test: TLS 1.0 only")
        << "tls10.test" << 0 << Rows{error("tls-handshake", {QStringLiteral("tls10.test"), tls10})} << QStringList()
        << followUp("tls10.test", QStringLiteral("- TLS handshake with tls10.test failed: ") + tls10);
    QTest::newRow("httponly.test: 443 refused")
        << "httponly.test" << 0 << Rows{warning("https-missing")} << QStringList()
        << followUp("httponly.test", QStringLiteral("- HTTPS is not set up"));
    QTest::newRow("tohttps.test: http moves to https")
        << "tohttps.test" << 1 << Rows() << QStringList()
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to https://tohttps.test/..."),
                       QStringLiteral("+ HTTPS certificate of tohttps.test is valid until ") + isoDate(expiry("tohttps.test")),
                       QStringLiteral("+ HTTP Response code is 200 Ok")};
    QTest::newRow("to-expired.test: http moves to an expired https")
        << "to-expired.test" << 0 << Rows{error("tls-expired", {QStringLiteral("expired.test"), rowDate(expiry("expired.test"))})}
        << QStringList()
        << QStringList{QStringLiteral("+ HTTP Response code is 301 Moved Permanently"),
                       QStringLiteral("Sending HTTP request to https://expired.test/..."),
                       QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test"))};
}

void TestWindowScenarios::httpsSites()
{
    QFETCH(QString, typed);
    QFETCH(int, verdict);
    QFETCH(Rows, rows);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, logKeys);
    drive(typed, verdict, rows, boxes, logKeys);
}

// Closing the window while the worker waits in a TLS handshake (the peer
// takes the connection and never answers the hello) ends it at once.
void TestWindowScenarios::closingDuringTlsHandshakeIsQuick()
{
    auto *w = new MainWidget;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const int before = lab.silentTlsPeer().connectionCount();
    child<QLineEdit>(*w, "domainLineEdit")->setText(QStringLiteral("to-slowtls.test"));
    QTest::mouseClick(child<QPushButton>(*w, "testDomainPushButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lab.silentTlsPeer().connectionCount() > before, runTimeoutMs);
    QVERIFY(child<QTextBrowser>(*w, "textBrowser")->toPlainText().contains(
        QStringLiteral("Sending HTTP request to https://slowtls.test/...")));
    // Well inside the handshake's wait.
    QTest::qWait(300);
    QVERIFY(w->findChild<Tester *>()->isRunning());

    QElapsedTimer clock;
    clock.start();
    delete w;
    qInfo("window closed after %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
}

void TestWindowScenarios::failingWhoisShowsOneBox()
{
    // Three addresses meet a server that refuses: one box, three rows that
    // say the membership is unknown.
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Refuse), qPrintable(lab.errorText()));
    drive(QStringLiteral("good.test"), 0,
          Rows{warning("whois-failed", {QStringLiteral("127.0.10.1")}), warning("whois-failed", {QStringLiteral("127.0.10.2")}),
               warning("whois-failed", {QStringLiteral("127.0.80.1")})},
          QStringList{box(whoisMessage)},
          QStringList{QStringLiteral("whois: Connection refused by "),
                      QStringLiteral("- WHOIS check of 127.0.10.1 failed, membership unknown"),
                      QStringLiteral("- WHOIS check of 127.0.80.1 failed, membership unknown"),
                      QStringLiteral("+ HTTP Response code is 200 Ok")});
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
}

void TestWindowScenarios::noDnsServerConfigured()
{
    QVERIFY2(lab.replaceResolvConf(QString()), qPrintable(lab.errorText()));
    drive(QStringLiteral("good.test"), 0, Rows{error("dns-no-server")}, QStringList(),
          QStringList{QStringLiteral("Recursive NS lookup result:\n"),
                      QStringLiteral("- No DNS server is configured on this computer")});
    QVERIFY2(lab.restoreResolvConf(), qPrintable(lab.errorText()));
}

void TestWindowScenarios::typedTextRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");   // the box's second line

    QTest::newRow("underscore") << "my_site.ru" << Advice::text(QStringLiteral("input-bad-character"), {QStringLiteral("_")});
    QTest::newRow("underscore in a middle label")
        << "sub.my_site.ru" << Advice::text(QStringLiteral("input-bad-character"), {QStringLiteral("_")});
    QTest::newRow("blank inside") << "a b.ru" << Advice::text(QStringLiteral("input-bad-character"), {QStringLiteral(" ")});
    QTest::newRow("ip address") << "http://127.0.80.1/" << Advice::text(QStringLiteral("input-ip-address"));
    QTest::newRow("one label") << "localhost" << Advice::text(QStringLiteral("input-one-label"));
    QTest::newRow("too long") << QString(64, QLatin1Char('a')) + QStringLiteral(".test")
                              << Advice::text(QStringLiteral("input-too-long"));
}

void TestWindowScenarios::typedTextRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, reason);

    // After a check with its verdict, a refused text leaves no verdict beside it.
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *resultLabel = child<QLabel>(w, "resultLabel");
    auto *tester = w.findChild<Tester *>();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("forbidden.test"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!resultLabel->text().isEmpty(), runTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(tester->isFinished(), runTimeoutMs);
    QVERIFY(child<QTextBrowser>(w, "resultTextBrowser")->isVisible());

    MessageBoxCatcher catcher;
    field->clear();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(catcher.texts, QStringList{box(Advice::text(QStringLiteral("input-invalid")) + QLatin1Char('\n') + reason)});
    QVERIFY(!tester->isRunning());
    QVERIFY(resultLabel->text().isEmpty());
    QVERIFY(child<QLabel>(w, "pixmapLabel")->pixmap().isNull());
    QVERIFY(child<QTextBrowser>(w, "resultTextBrowser")->isHidden());
    QVERIFY(child<QTextBrowser>(w, "textBrowser")->toPlainText().isEmpty());
    QVERIFY(child<QPushButton>(w, "testDomainPushButton")->isEnabled());
}

void TestWindowScenarios::drive(const QString &typed, int verdict, const Rows &rows, const QStringList &boxes,
                                const QStringList &logKeys)
{
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    auto *logView = child<QTextBrowser>(w, "textBrowser");
    auto *report = child<QTextBrowser>(w, "resultTextBrowser");
    auto *resultLabel = child<QLabel>(w, "resultLabel");
    auto *pixmapLabel = child<QLabel>(w, "pixmapLabel");
    auto *tester = w.findChild<Tester *>();
    QVERIFY(tester);

    // The worker's lines, received in the GUI thread in the order the window gets them.
    QStringList lines;
    bool ended = false;
    QObject receiver;
    connect(tester, &Tester::log, &receiver, [&lines](const QString &line) { lines += line; });
    connect(tester, &Tester::finished, &receiver, [&ended](const QString &, bool) { ended = true; });

    MessageBoxCatcher catcher;
    catcher.watch(button);

    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    field->setFocus();
    // The test's key simulation knows Latin-1 keys only; other letters are
    // put in as a paste would.
    bool latin1 = true;
    for (QChar c : typed)
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1)
        QTest::keyClicks(field, typed);
    else
        field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
    // Running: the button reads "Стоп" until the run has ended.
    QCOMPARE(button->text(), QStringLiteral("Стоп"));
    QVERIFY(child<QWidget>(w, "additionalWidget")->isVisible());
    QVERIFY(resultLabel->text().isEmpty());

    if (verdict >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(ended && !resultLabel->text().isEmpty(), runTimeoutMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(catcher.texts.size() >= boxes.size(), runTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(tester->isFinished(), runTimeoutMs);
    QCoreApplication::processEvents();   // the last queued lines
    const QDateTime stopped = QDateTime::currentDateTimeUtc().addSecs(1);

    const QString logText = logView->toPlainText();
    const QString shown = QStringLiteral("\n--- log ---\n%1\n--- report ---\n%2\n--- boxes ---\n%3")
                              .arg(logText, rowsText(renderedRows(report->document())), catcher.texts.join(QLatin1Char('\n')));
    // QTest cuts long failure messages: the whole picture goes out on its own.
    const auto showOnFailure = qScopeGuard([&shown] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << shown;
    });

    QCOMPARE(catcher.texts, boxes);
    QVERIFY(button->isEnabled());

    switch (verdict) {
    case 1:
        QCOMPARE(resultLabel->text(), okText);
        QVERIFY(sameImage(pixmapLabel->pixmap(), QStringLiteral(":/icons/good.png")));
        // Shown only for info rows (the check service's).
        QVERIFY2(report->isHidden() == rows.isEmpty(), qPrintable(shown));
        break;
    case 0:
        QCOMPARE(resultLabel->text(), problemsText);
        QVERIFY(sameImage(pixmapLabel->pixmap(), QStringLiteral(":/icons/bad.png")));
        QVERIFY(report->isVisible());
        break;
    default:
        // A run that ends with a message box leaves the verdict row empty.
        QVERIFY2(resultLabel->text().isEmpty(), qPrintable(shown));
        QVERIFY(pixmapLabel->pixmap().isNull());
        QVERIFY(report->isHidden());
        break;
    }

    if (verdict == 0 || !rows.isEmpty()) {
        const Rows got = renderedRows(report->document());
        const QList<Rows> choices = expectedRows(rows, lines);
        QVERIFY2(!choices.isEmpty() && (rowsText(got) == rowsText(choices[0]) || rowsText(got) == rowsText(choices[1])),
                 qPrintable(QStringLiteral("expected:\n") + rowsText(choices.value(0, rows)) + shown));
        // The icons as the report's document names them, in row order.
        QStringList icons;
        for (const Row &r : got)
            icons += r.icon;
        QStringList expectedIcons;
        for (const Row &r : rows)
            expectedIcons += r.icon;
        QCOMPARE(icons, expectedIcons);
    }

    lastLines = lines;
    // The key lines, in order, among everything the run logged.
    const QString missing = missingInOrder(lines, logKeys);
    QVERIFY2(missing.isEmpty(), qPrintable(missing + shown));

    // Every line is shown stamped with the current UTC time to the second,
    // "[yyyy-MM-ddTHH:mm:ss UTC] ", and nothing else is in the log.
    static const QRegularExpression stamp(QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) UTC\\] "));
    int at = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = stamp.match(logText.mid(at, 32));
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("no stamp before \"%1\"").arg(line) + shown));
        QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        when.setTimeSpec(Qt::UTC);
        QVERIFY2(when >= started.addMSecs(-started.time().msec()) && when <= stopped, qPrintable(m.captured(1)));
        at += m.capturedLength();
        QVERIFY2(logText.mid(at, line.size()) == line, qPrintable(QStringLiteral("log view lacks \"%1\"").arg(line) + shown));
        at += line.size();
        if (at < logText.size()) {
            QCOMPARE(logText.at(at), QLatin1Char('\n'));
            ++at;
        }
    }
    QCOMPARE(at, logText.size());

    // The copy button puts the verdict, each row's advice on a line of its
    // own, an empty line and exactly the log's text on the clipboard.
    QStringList shared;
    if (!resultLabel->text().isEmpty())
        shared << resultLabel->text();
    // A good verdict may come with info rows (the check service's); the
    // clipboard takes them as it takes any other.
    if (verdict == 0 || !rows.isEmpty()) {
        // The rows as the report shows them (expiry sentences filled in).
        for (const Row &r : renderedRows(report->document()))
            shared << r.text.simplified();
    }
    if (!shared.isEmpty())
        shared << QString();
    shared << logText;
    QApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(w, "copyPushButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), shared.join(QLatin1Char('\n')));
}

void TestWindowScenarios::expiryAgainstTheLabsTtls_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("type");   // what the ISP was asked for before the zone changed
    QTest::addColumn<int>("ttl");        // what its copy lived from then on
    QTest::addColumn<Rows>("rows");

    QTest::newRow("moved.test: A, TTL 3900") << "moved.test" << "A" << 3900
        << Rows{expiring(warning("a-cache-stale")),
                info("site-new-address-answers", {QStringLiteral("127.0.84.2"), QStringLiteral("200"), QStringLiteral("127.0.84.1")})};
    QTest::newRow("added-a.test: NODATA, min(2400, 1200)") << "added-a.test" << "A" << 1200
        << Rows{expiring(warning("a-cache-stale")), error("http-host-not-found", {QStringLiteral("added-a.test")})};
}

void TestWindowScenarios::expiryAgainstTheLabsTtls()
{
    QFETCH(QString, typed);
    QFETCH(QString, type);
    QFETCH(int, ttl);
    QFETCH(Rows, rows);

    const QDateTime asked = lab.cachedAt(typed, type);
    QVERIFY(asked.isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    drive(typed, 0, rows, QStringList(), QStringList());
    if (QTest::currentTestFailed())
        return;
    const QDateTime after = QDateTime::currentDateTimeUtc();

    // The seconds the window's log gives, against the zone's TTL counted
    // from when the ISP cached it, within a few seconds.
    constexpr int slack = 3;
    static const QRegularExpression expiry(QStringLiteral("^- ISP DNS will keep the old \\S+ records for (\\d+) s more"));
    const QStringList found = lastLines.filter(expiry);
    QCOMPARE(found.size(), 1);
    const qint64 left = expiry.match(found.first()).captured(1).toLongLong();
    const qint64 lowest = ttl - asked.secsTo(after) - slack;
    const qint64 highest = ttl - asked.secsTo(before) + slack;
    QVERIFY2(left >= lowest && left <= highest,
             qPrintable(QStringLiteral("%1 s left, expected %2..%3").arg(left).arg(lowest).arg(highest)));
}

void TestWindowScenarios::viewFromOutside_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("logKeys");

    const Row client = info(QStringLiteral("client-address"), {QStringLiteral("127.0.0.1")});
    QTest::newRow("good.test: the service and the public resolvers agree")
        << "good.test" << 1 << Rows{client}
        << QStringList{QStringLiteral("Public resolver Lab A (127.0.55.1): NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.1; AAAA none"),
                       QStringLiteral("+ The check service sees the same: 127.0.80.1 http 200, https 200")};
    QTest::newRow("blocked.test: closed to this computer only")
        << "blocked.test" << 0
        << Rows{warning(QStringLiteral("a-foreign"), {QStringLiteral("127.0.86.1")}), warning(QStringLiteral("a-elsewhere")),
                error(QStringLiteral("http-forbidden")),
                error(QStringLiteral("remote-ok-local-fails"), {QStringLiteral("200"), QStringLiteral("код 403"), QStringLiteral("127.0.0.1")}),
                client}
        << QStringList{QStringLiteral("- HTTP Response code is 403"),
                       QStringLiteral("- The check service sees otherwise: 127.0.86.2 http 200, https Connection refused")};
}

void TestWindowScenarios::viewFromOutside()
{
    QFETCH(QString, typed);
    QFETCH(int, verdict);
    QFETCH(Rows, rows);
    QFETCH(QStringList, logKeys);
    // As a lab build given the lab's service and resolvers has them; the
    // window lists their phases then.
    RemoteCheck::setServiceUrl(QUrl(RemoteLab::serviceUrl()));
    PublicResolvers::setList(PublicResolvers::parse(RemoteLab::publicResolvers()));
    const auto reset = qScopeGuard([] {
        RemoteCheck::setServiceUrl(QUrl());
        PublicResolvers::setList({});
    });
    drive(typed, verdict, rows, QStringList(), logKeys);
}

QTEST_MAIN(TestWindowScenarios)
#include "tst_windowscenarios.moc"
