// Whole diagnoses of the lab's cases (labscenarios.h), driven through the main
// window as a customer drives it: type the domain, press Enter, wait for the
// verdict (or the message box), then read what the window shows: verdict text
// and icon, the report's rows and their icons, the stamped log, the start
// button, and what the copy button puts on the clipboard (the verdict, the
// rows' advice, the log).

#include "trustanchor.h"
#include "advice.h"
#include "cacheexpiry.h"
#include "dns.h"
#include "labscenarios.h"
#include "labworld.h"
#include "mainwidget.h"
#include "reportreading.h"
#include "publicresolvers.h"
#include "registration.h"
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
#include <QStandardPaths>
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

// The message boxes in order, as "title: text".
QString box(const QString &text) { return Advice::text(QStringLiteral("box-title")) + QStringLiteral(": ") + text; }

} // namespace


class TestWindowScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The lab's cases (labscenarios.h) the window runs.
    void cases_data();
    void cases();
    void closingDuringTlsHandshakeIsQuick();
    void failingWhoisShowsOneBox();
    void noDnsServerConfigured();
    void typedTextRefused_data();
    void typedTextRefused();
    void viewFromOutside_data();
    void viewFromOutside();

private:
    // Types the text, presses Enter, and checks what the window shows;
    // logKeys in order among the lines, as ReportReading::firstMissing() reads them.
    void drive(const QString &typed, int verdict, const Rows &rows, const QStringList &boxes,
               const QStringList &logKeys);

    ScenarioLab lab;
    std::unique_ptr<RemoteLab> remote;
    // The log lines of the last drive(), as the window received them, and
    // what its worker handed over.
    QStringList lastLines;
    DiagnosisResult lastResult;
};

void TestWindowScenarios::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("ORVENA_LAB") == QLatin1String("1"), "run inside tests/lab/lab-run");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    QVERIFY2(lab.prepareStaleViews(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
    // The registrations of .test are the lab's RDAP registry's; its
    // bootstrap file is kept in a cache folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
    Registration::setBootstrapUrl(ScenarioLab::rdapBootstrapUrl());
    remote = std::make_unique<RemoteLab>(lab.tls());
    remote->setCheckdProgram(QStringLiteral(ORVENA_CHECKD));
    QVERIFY2(remote->start(), qPrintable(remote->errorText()));
}

void TestWindowScenarios::cleanupTestCase()
{
    remote.reset();
    lab.stop();
}

void TestWindowScenarios::cases_data()
{
    QTest::addColumn<LabScenarios::Case>("c");
    // The lab's facts the table's texts need: the certificates and the
    // signed zone's key made at its start, Qt's words for a failed handshake.
    TlsLab &tls = lab.tls();
    LabScenarios::LabFacts facts;
    facts.certificateExpiry = [&tls](const QString &host) { return tls.leafCertificate(host).expiryDate(); };
    facts.certificateStart = [&tls](const QString &host) { return tls.leafCertificate(host).effectiveDate(); };
    facts.handshakeError = handshakeError;
    facts.dsKeyTag = [this](const QString &zone) {
        return lab.world().signedZoneDs(zone).split(QRegularExpression(QStringLiteral("\\s+"))).value(4);
    };
    const QString tls10 = handshakeError(QStringLiteral("tls10.test"));
    QVERIFY2(tls10.contains(QStringLiteral("protocol version")), qPrintable(tls10));
    for (const LabScenarios::Case &c : LabScenarios::casesFor(LabScenarios::FrontEnd::Window, facts))
        QTest::newRow(qPrintable(c.name)) << c;
}

void TestWindowScenarios::cases()
{
    QFETCH(LabScenarios::Case, c);

    Rows rows;
    int expiries = 0;
    for (const LabScenarios::ExpectedRow &r : c.rows) {
        static const QMap<Finding::Severity, QString> icons{{Finding::Severity::Warning, QStringLiteral("warning")},
                                                            {Finding::Severity::Error, QStringLiteral("error")},
                                                            {Finding::Severity::Info, QStringLiteral("good")}};
        const Row row{icons.value(r.severity), shownAdvice(r.code, r.args)};
        rows += r.expiry ? expiring(row) : row;
        expiries += r.expiry ? 1 : 0;
    }
    // A run that ends early shows its message in a box, and the same as the
    // report's one row.
    const QStringList boxes = c.earlyEnd.isEmpty() ? QStringList() : QStringList{box(Advice::text(c.earlyEnd))};
    const int verdict = c.outcome == LabScenarios::Outcome::Healthy ? 1 : 0;

    const QDateTime asked = c.ispCopy ? lab.cachedAt(c.domain, c.ispCopy->type) : QDateTime();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    drive(c.typed, verdict, rows, boxes, c.lines);
    if (QTest::currentTestFailed())
        return;
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // What the window's worker handed over: the findings behind the rows and
    // the zone they are about.
    QCOMPARE(LabScenarios::codes(lastResult.findings), c.codes());
    QCOMPARE(lastResult.checkedZone, c.zone);
    if (!c.ispCopy)
        return;

    // The seconds the window's log gives, against the zone's TTL counted
    // from when the ISP cached it, within a few seconds: one line for each
    // row that says when the ISP's copy expires.
    QVERIFY(asked.isValid());
    constexpr int slack = 3;
    static const QRegularExpression expiry(QStringLiteral("^- ISP DNS will keep the old (\\S+) records for (\\d+) s more"));
    const QStringList found = lastLines.filter(expiry);
    QCOMPARE(found.size(), expiries);
    const QRegularExpressionMatch m = expiry.match(found.first());
    QCOMPARE(m.captured(1), c.ispCopy->logType);
    const qint64 left = m.captured(2).toLongLong();
    const qint64 lowest = c.ispCopy->ttl - asked.secsTo(after) - slack;
    const qint64 highest = c.ispCopy->ttl - asked.secsTo(before) + slack;
    QVERIFY2(left >= lowest && left <= highest,
             qPrintable(QStringLiteral("%1 s left, expected %2..%3").arg(left).arg(lowest).arg(highest)));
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
    // The web check runs beside the earlier phases, but its lines reach the
    // window after theirs (the log reads phase by phase) and as queued
    // events: on a loaded machine the peer counts the connection first.
    QTRY_VERIFY_WITH_TIMEOUT(child<QTextBrowser>(*w, "textBrowser")->toPlainText().contains(
                                 QStringLiteral("Sending HTTP request to https://slowtls.test/...")),
                             runTimeoutMs);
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
          QStringList{QStringLiteral("whois: Connection refused by *"),
                      QStringLiteral("- WHOIS check of 127.0.10.1 failed, membership unknown"),
                      QStringLiteral("- WHOIS check of 127.0.80.1 failed, membership unknown"),
                      QStringLiteral("+ HTTP Response code is 200 Ok")});
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
}

void TestWindowScenarios::noDnsServerConfigured()
{
    QVERIFY2(lab.replaceResolvConf(QString()), qPrintable(lab.errorText()));
    drive(QStringLiteral("good.test"), 0, Rows{error("dns-no-server")}, QStringList(),
          QStringList{QStringLiteral("Recursive NS lookup result:\n*"),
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
    lastResult = tester->lastResult();
    // The key lines, in order, among everything the run logged.
    const QString missing = ReportReading::firstMissing(lines, logKeys);
    QVERIFY2(missing.isNull(), qPrintable(QStringLiteral("log line \"%1\" missing or out of order").arg(missing) + shown));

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
