// The main window: what it makes of typed text, how it shows log lines,
// verdicts and errors, and that closing it never waits on a blocked run.

#include "advice.h"
#include "appsettings.h"
#include "dns.h"
#include "mainwidget.h"
#include "report.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QPushButton>
#include <QTextBrowser>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QRegularExpression stampedLine(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d UTC\\] "));

} // namespace

class TestMainWidget : public QObject
{
    Q_OBJECT

private slots:
    // No test may leave a modal box open: it would block until CTest kills the program.
    void cleanup();
    void unexpectedBoxEndsAtOnce();
    void hostFromInput_data();
    void hostFromInput();
    void initTestCase();
    void rejectedInput_data();
    void rejectedInput();
    void clientMessagesShowNoBox();
    void formAsBuilt();
    void logFoldRemembered();
    void logLineIsStampedPlainText();
    void verdictStates_data();
    void verdictStates();
    void cardsExplainTerms();
    void copyTakesTheWholeLog();
    void supportOpensThePageGiven_data();
    void supportOpensThePageGiven();
    void runWithoutAnyDnsEndsWithNoAnswerReport();
    void closingDuringBlockedRunIsQuick();
    void enterDuringRunDoesNothing();

private:
    UnexpectedBoxGuard boxGuard;
};

void TestMainWidget::cleanup()
{
    const QStringList boxes = boxGuard.take();
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("a box nobody expected: ") + boxes.join(QStringLiteral("; "))));
}

void TestMainWidget::unexpectedBoxEndsAtOnce()
{
    // The guard every window test has: a box nobody waits for is closed
    // within a fraction of a second and reported, so that no test program
    // sits in its exec() until CTest's limit.
    QElapsedTimer clock;
    clock.start();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("title"), QStringLiteral("nobody waits"), QMessageBox::Ok);
    box.exec();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(boxGuard.take(), QStringList{QStringLiteral("title: nobody waits")});
}

void TestMainWidget::initTestCase()
{
    useOwnSettings();
    AppSettings::setUp(QCoreApplication::applicationDirPath());
    // What the window remembers goes to the tests' own settings.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainWidget::hostFromInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");

    QTest::newRow("plain") << "example.com" << "example.com";
    QTest::newRow("one label") << "localhost" << "";
    QTest::newRow("two dots") << "a..b" << "";
    QTest::newRow("only blanks") << "   " << "";
    QTest::newRow("scheme, user, port, path, query")
        << "https://user@www.example.com:8080/path/page.php?q=1" << "www.example.com";
    QTest::newRow("http scheme") << "http://example.com/" << "example.com";
    QTest::newRow("trailing dot") << "example.com." << "example.com";
    // The whole text is the address: nothing is picked out of the middle.
    QTest::newRow("empty middle label") << "a.b..c" << "";
    QTest::newRow("cyrillic") << QString::fromUtf8("а.б") << "xn--80a.xn--90a";
    QTest::newRow("underscore in first label") << "my_site.ru" << "";
    QTest::newRow("underscore in a middle label") << "sub.my_site.ru" << "";
    QTest::newRow("leading yo") << QString::fromUtf8("ёлка.рф") << "xn--80atc1g.xn--p1ai";
    QTest::newRow("blank inside") << "a b.ru" << "";
    QTest::newRow("ipv4 literal") << "192.168.0.1" << "";
    QTest::newRow("capital scheme") << "HTTP://Example.COM/x" << "example.com";
    QTest::newRow("blanks around") << "  example.com  " << "example.com";
    QTest::newRow("user and password, port, fragment")
        << "http://user:secret@shop.example.ru:8443/#top" << "shop.example.ru";
    QTest::newRow("query without a path") << "example.ru?from=mail" << "example.ru";
    QTest::newRow("cyrillic with scheme and path")
        << QString::fromUtf8("https://ёлка.рф/каталог?вид=1") << "xn--80atc1g.xn--p1ai";
    QTest::newRow("other scripts") << QString::fromUtf8("δοκιμή.example") << "xn--jxalpdlp.example";
    QTest::newRow("digits and inner hyphens") << "1-2-3.example-site.ru" << "1-2-3.example-site.ru";
    QTest::newRow("63-character label") << QString(63, QLatin1Char('a')) + ".ru" << QString(63, QLatin1Char('a')) + ".ru";
    // 57 letters: 63 characters in ASCII form, just within the bound.
    QTest::newRow("long cyrillic label within the bound")
        << QString(57, QChar(0x0436)) + QStringLiteral(".ru") << QString::fromLatin1(QUrl::toAce(QString(57, QChar(0x0436)))) + ".ru";
    // IDNA refuses these although the pattern takes them: no usable domain.
    QTest::newRow("leading hyphen") << "-a.b" << "";
    QTest::newRow("trailing hyphen") << "a-.b" << "";
}

void TestMainWidget::hostFromInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QCOMPARE(MainWidget::hostFromInput(typed), host);
}

void TestMainWidget::rejectedInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    // The line under the field: the general words, then the reason after a colon.
    const auto invalid = [](const QString &code, const QString &argument = QString()) {
        QString reason = Advice::text(code, {argument});
        reason[0] = reason.at(0).toLower();
        return Advice::text(QStringLiteral("input-invalid")) + QStringLiteral(": ") + reason;
    };
    const QString ip = invalid(QStringLiteral("input-ip-address"));
    const QString label = invalid(QStringLiteral("input-bad-label"));
    const QString tooLong = invalid(QStringLiteral("input-too-long"));
    const QString character = QStringLiteral("input-bad-character");
    QString longName;
    for (int i = 0; i < 4; ++i)
        longName += QString(62, QLatin1Char('a' + i)) + QLatin1Char('.');
    longName += QStringLiteral("ru");   // 4 * 63 + 2 = 254 characters

    QTest::newRow("empty") << "" << Advice::text(QStringLiteral("input-empty"));
    QTest::newRow("blanks") << "   " << Advice::text(QStringLiteral("input-empty"));
    QTest::newRow("one label") << "localhost" << invalid(QStringLiteral("input-one-label"));
    QTest::newRow("leading hyphen") << "-a.b" << label;
    QTest::newRow("trailing hyphen") << "a-.ru" << label;
    QTest::newRow("two dots") << "a..b" << label;
    QTest::newRow("leading dot") << ".example.ru" << label;
    QTest::newRow("underscore") << "my_site.ru" << QString::fromUtf8("Неверный адрес сайта: имя домена не может содержать «_».");
    QTest::newRow("underscore in a middle label") << "sub.my_site.ru" << invalid(character, QStringLiteral("_"));
    QTest::newRow("blank inside") << "a b.ru" << invalid(character, QStringLiteral(" "));
    QTest::newRow("not a port") << "example.ru:http" << invalid(character, QStringLiteral(":"));
    QTest::newRow("symbol outside the BMP") << QString::fromUtf8("😀.ru") << invalid(character, QString::fromUtf8("😀"));
    QTest::newRow("ipv4") << "192.168.0.1" << ip;
    QTest::newRow("ipv4 with scheme and port") << "http://10.0.0.1:8080/admin" << ip;
    QTest::newRow("ipv6 in brackets") << "http://[2001:db8::1]/" << ip;
    QTest::newRow("bare ipv6") << "::1" << ip;
    QTest::newRow("64-character label") << QString(64, QLatin1Char('a')) + ".ru" << tooLong;
    QTest::newRow("254-character name") << longName << tooLong;
    // 60 letters, 66 characters in ASCII form.
    QTest::newRow("long cyrillic label") << QString(60, QChar(0x0436)) + QStringLiteral(".ru") << tooLong;
}

void TestMainWidget::rejectedInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);

    MainWidget w;
    w.show();
    auto *log = child<QTextBrowser>(w, "textBrowser");
    auto *problem = child<QLabel>(w, "inputErrorLabel");
    QVERIFY(!problem->isVisible());
    // The result of an earlier check, which stays as it was.
    auto *tester = w.findChild<Tester *>();
    DiagnosisResult earlier;
    earlier.domain = QStringLiteral("good.test");
    earlier.findings = {Advice::finding(QStringLiteral("a-many"))};
    QVERIFY(QMetaObject::invokeMethod(tester, "result", Q_ARG(DiagnosisResult, earlier)));
    QVERIFY(QMetaObject::invokeMethod(tester, "finished", Q_ARG(QString, QString()), Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("old log"))));
    const QString headline = child<QLabel>(w, "resultLabel")->text();
    QVERIFY(isHeadline(headline, QStringLiteral("headline-problems"), QStringLiteral("good.test")));
    child<QLineEdit>(w, "domainLineEdit")->setText(typed);

    MessageBoxCatcher catcher;
    QTest::keyClick(child<QLineEdit>(w, "domainLineEdit"), Qt::Key_Return);
    QCoreApplication::processEvents();

    // No box: the reason in red under the field.
    QCOMPARE(catcher.count, 0);
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), message);
    QVERIFY(problem->geometry().top() >= child<QLineEdit>(w, "domainLineEdit")->geometry().bottom());
    QVERIFY(problem->palette().color(QPalette::WindowText).red() > 150);
    QVERIFY(!tester->isRunning());
    QVERIFY(child<QPushButton>(w, "testDomainPushButton")->isEnabled());
    QCOMPARE(child<QLabel>(w, "resultLabel")->text(), headline);
    QCOMPARE(shownRows(w).size(), 1);
    QVERIFY(log->toPlainText().endsWith(QStringLiteral("] old log")));

    // Typing again takes the line away.
    QTest::keyClick(child<QLineEdit>(w, "domainLineEdit"), Qt::Key_A);
    QVERIFY(!problem->isVisible());
}

void TestMainWidget::clientMessagesShowNoBox()
{
    // The clients' messages (a DNS server or WHOIS without an answer) are
    // what the rows say: no box repeats them.
    MainWidget w;
    w.show();
    auto *tester = w.findChild<Tester *>();
    MessageBoxCatcher catcher;
    for (const char *code : {"whois-timeout", "dns-timeout", "not-delegated"})
        QVERIFY(QMetaObject::invokeMethod(tester, "error", Q_ARG(QString, Advice::text(QLatin1String(code)))));
    QTest::qWait(100);
    QCOMPARE(catcher.count, 0);
}

void TestMainWidget::formAsBuilt()
{
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
    MainWidget w;
    w.show();
    QCOMPARE(w.windowTitle(), QString::fromUtf8("Помощник «Орвена»"));
    // Opens 610 wide; resizable both ways.
    QCOMPARE(w.width(), 610);
    QCOMPARE(w.minimumWidth(), 480);
    QCOMPARE(w.maximumWidth(), QWIDGETSIZE_MAX);
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!child<QWidget>(w, "additionalWidget")->isVisible());
    QCOMPARE(child<QLabel>(w, "label")->buddy(), child<QLineEdit>(w, "domainLineEdit"));
    QCOMPARE(child<QLineEdit>(w, "domainLineEdit")->placeholderText(), QString::fromUtf8("например, orvena.ru"));
    QCOMPARE(child<QPushButton>(w, "testDomainPushButton")->text(), QString::fromUtf8("Проверить"));
    QCOMPARE(child<QPushButton>(w, "copyPushButton")->text(), QString::fromUtf8("Копировать"));
    QCOMPARE(child<QPushButton>(w, "supportPushButton")->text(), QString::fromUtf8("Написать в поддержку"));
    QCOMPARE(child<QToolButton>(w, "logToggleButton")->text(), QString::fromUtf8("Технический журнал для поддержки"));
    // The log is folded; nothing to copy or save yet.
    QVERIFY(child<QTextBrowser>(w, "textBrowser")->isHidden());
    QVERIFY(!child<QPushButton>(w, "copyPushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "saveReportPushButton")->isEnabled());
    // The log keeps its lines whole: a long one scrolls sideways.
    QCOMPARE(child<QTextBrowser>(w, "textBrowser")->lineWrapMode(), QTextEdit::NoWrap);
    // Only the input row shows at start.
    QVERIFY2(w.height() < 100, qPrintable(QString::number(w.height())));
}

void TestMainWidget::logFoldRemembered()
{
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
    {
        MainWidget w;
        w.show();
        child<QWidget>(w, "additionalWidget")->show();
        auto *toggle = child<QToolButton>(w, "logToggleButton");
        QVERIFY(child<QTextBrowser>(w, "textBrowser")->isHidden());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(child<QTextBrowser>(w, "textBrowser")->isVisible());
        QCOMPARE(toggle->arrowType(), Qt::DownArrow);
    }
    {
        // The next window opens it; folded again, the one after keeps it folded.
        MainWidget w;
        w.show();
        child<QWidget>(w, "additionalWidget")->show();
        QVERIFY(child<QTextBrowser>(w, "textBrowser")->isVisible());
        QTest::mouseClick(child<QToolButton>(w, "logToggleButton"), Qt::LeftButton);
        QVERIFY(child<QTextBrowser>(w, "textBrowser")->isHidden());
    }
    MainWidget w;
    w.show();
    QVERIFY(child<QTextBrowser>(w, "textBrowser")->isHidden());
    QCOMPARE(AppSettings::open()->value(QStringLiteral("window/logOpen")).toBool(), false);
}

void TestMainWidget::logLineIsStampedPlainText()
{
    MainWidget w;
    auto *log = child<QTextBrowser>(w, "textBrowser");
    const QString markup = QStringLiteral("<b>ns1.example</b> <img src=\":/icons/bad.png\"/>");
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("first %1 and %2"))));
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, markup)));
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("dump:\nline two"))));
    // What a server sent, with a terminal sequence, a carriage return and a
    // right-to-left override in it: shown escaped, as orvena-check writes it.
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("Sending HTTP request to /\x1b[2J\r\u202Ex..."))));

    const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines[4].endsWith(QStringLiteral("] Sending HTTP request to /\\u{001B}[2J\\u{000D}\\u{202E}x...")), qPrintable(lines[4]));
    for (int i : {0, 1, 2})
        QVERIFY2(stampedLine.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    QVERIFY(lines[0].endsWith(QStringLiteral("] first %1 and %2")));
    QVERIFY(lines[1].endsWith(QStringLiteral("] ") + markup));
    QVERIFY(lines[2].endsWith(QStringLiteral("] dump:")));
    QCOMPARE(lines[3], QStringLiteral("line two"));
    // Shown as text: no image was made of the markup.
    QVERIFY(!log->toHtml().contains(QStringLiteral("<img")));

    // The stamp is the current time in UTC.
    QDateTime stamp = QDateTime::fromString(lines[0].mid(1, 19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    stamp.setTimeSpec(Qt::UTC);
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTimeUtc())) < 5);
}

void TestMainWidget::verdictStates_data()
{
    QTest::addColumn<QString>("domain");       // as the run was handed it
    QTest::addColumn<QList<Finding>>("findings");
    QTest::addColumn<QString>("error");        // the run's own message
    QTest::addColumn<QString>("headline");     // its code
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("shownDomain");  // as the headline and the title write it
    QTest::addColumn<QStringList>("icons");    // of the cards

    const Finding notDelegated = Advice::finding(QStringLiteral("not-delegated"));
    QTest::newRow("healthy") << "good.test" << QList<Finding>() << QString() << "headline-ok" << ":/icons/good.png"
                             << "good.test" << QStringList();
    QTest::newRow("problems") << "multi-a.test"
                              << QList<Finding>{Advice::finding(QStringLiteral("a-many")),
                                                Advice::finding(QStringLiteral("http-refused"), {}, {QStringLiteral("multi-a.test")})}
                              << QString() << "headline-problems" << ":/icons/bad.png" << "multi-a.test"
                              << QStringList{"warning", "error"};
    QTest::newRow("info only") << "moved.test"
                               << QList<Finding>{Advice::finding(QStringLiteral("site-new-address-answers"))} << QString()
                               << "headline-ok" << ":/icons/good.png" << "moved.test" << QStringList{"good"};
    // An early end: its message is the one row, and no box.
    QTest::newRow("not delegated") << "free.test" << QList<Finding>{notDelegated} << notDelegated.advice
                                   << "headline-undiagnosed" << ":/icons/bad.png" << "free.test" << QStringList{"error"};
    QTest::newRow("no DNS answer") << "good.test" << QList<Finding>{Advice::finding(QStringLiteral("dns-no-answer"))}
                                   << QString() << "headline-undiagnosed" << ":/icons/bad.png" << "good.test"
                                   << QStringList{"error"};
    // An IDN as people write it.
    QTest::newRow("idn") << "xn--80aswg.xn--p1ai" << QList<Finding>() << QString() << "headline-ok" << ":/icons/good.png"
                         << QString::fromUtf8("сайт.рф") << QStringList();
}

void TestMainWidget::verdictStates()
{
    QFETCH(QString, domain);
    QFETCH(QList<Finding>, findings);
    QFETCH(QString, error);
    QFETCH(QString, headline);
    QFETCH(QString, image);
    QFETCH(QString, shownDomain);
    QFETCH(QStringList, icons);

    MainWidget w;
    w.show();
    auto *result = child<QLabel>(w, "resultLabel");
    auto *pixmap = child<QLabel>(w, "pixmapLabel");
    auto *tester = w.findChild<Tester *>();
    child<QWidget>(w, "additionalWidget")->show();

    MessageBoxCatcher catcher;
    DiagnosisResult run;
    run.domain = domain;
    run.findings = findings;
    run.error = error;
    QVERIFY(QMetaObject::invokeMethod(tester, "result", Q_ARG(DiagnosisResult, run)));
    if (!error.isEmpty())
        QVERIFY(QMetaObject::invokeMethod(tester, "error", Q_ARG(QString, error)));
    QVERIFY(QMetaObject::invokeMethod(tester, "finished", Q_ARG(QString, QString()), Q_ARG(bool, Report::isOk(findings))));
    QTest::qWait(50);
    QCOMPARE(catcher.count, 0);

    QVERIFY2(isHeadline(result->text(), headline, shownDomain), qPrintable(result->text()));
    QCOMPARE(w.windowTitle(), Advice::text(QStringLiteral("window-title-domain"), {shownDomain}));
    QCOMPARE(pixmap->pixmap().toImage(),
             QImage(image).convertToFormat(pixmap->pixmap().toImage().format()));
    const QList<ShownRow> rows = shownRows(w);
    QStringList shownIcons;
    for (const ShownRow &r : rows)
        shownIcons << r.icon;
    QCOMPARE(shownIcons, icons);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].text, Report::rows(findings).at(i).advice.simplified());
    // The checklist shows what was checked.
    QVERIFY(child<QListWidget>(w, "phaseListWidget")->isVisible());
    QVERIFY(child<QPushButton>(w, "copyPushButton")->isEnabled());
}

void TestMainWidget::cardsExplainTerms()
{
    MainWidget w;
    w.show();
    child<QWidget>(w, "additionalWidget")->show();
    auto *tester = w.findChild<Tester *>();
    DiagnosisResult run;
    run.domain = QStringLiteral("good.test");
    run.findings = {Advice::finding(QStringLiteral("a-and-cname")), Advice::finding(QStringLiteral("http-redirect-loop"))};
    QVERIFY(QMetaObject::invokeMethod(tester, "result", Q_ARG(DiagnosisResult, run)));
    QVERIFY(QMetaObject::invokeMethod(tester, "finished", Q_ARG(QString, QString()), Q_ARG(bool, false)));
    QList<QWidget *> cards = w.findChildren<QWidget *>(QStringLiteral("findingCard"));
    QCOMPARE(cards.size(), 2);
    std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QCOMPARE(cards[0]->toolTip(), Advice::text(QStringLiteral("term-a")) + QLatin1Char('\n')
                                      + Advice::text(QStringLiteral("term-cname")));
    QVERIFY(cards[1]->toolTip().isEmpty());
    // Each card as high as its text: no gap above or below it.
    w.resize(610, 533);
    QTest::qWait(100);
    for (QWidget *card : std::as_const(cards)) {
        auto *text = card->findChild<QLabel *>(QStringLiteral("findingText"));
        QVERIFY2(qAbs(text->height() - text->heightForWidth(text->width())) <= 2,
                 qPrintable(QStringLiteral("%1 px for %2 px of lines").arg(text->height()).arg(text->heightForWidth(text->width()))));
    }
}

void TestMainWidget::copyTakesTheWholeLog()
{
    // Before any verdict the clipboard gets the log alone (tst_windowcontrol
    // has the head lines, the verdict and the rows before it).
    MainWidget w;
    w.show();
    child<QWidget>(w, "additionalWidget")->show();
    auto *copy = child<QPushButton>(w, "copyPushButton");
    // Nothing to copy: the button is off, and the clipboard keeps what it had.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QVERIFY(!copy->isEnabled());
    QMetaObject::invokeMethod(&w, "on_copyPushButton_clicked");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));

    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("one"))));
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("two"))));
    QVERIFY(copy->isEnabled());
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 2);
    QVERIFY(copied[0].endsWith(QStringLiteral("] one")));
    QVERIFY(copied[1].endsWith(QStringLiteral("] two")));
}

void TestMainWidget::supportOpensThePageGiven_data()
{
    QTest::addColumn<QUrl>("given");
    QTest::addColumn<QUrl>("opened");   // empty: none
#ifdef ORVENA_LAB_BUILD
    // A lab build opens only a page inside the lab.
    QTest::newRow("lab address") << QUrl(QStringLiteral("http://127.0.80.1/support")) << QUrl(QStringLiteral("http://127.0.80.1/support"));
    QTest::newRow("outside the lab") << QUrl(QStringLiteral("https://orvena.ru/support/")) << QUrl();
#else
    QTest::newRow("the hosting's page") << QUrl(QStringLiteral("https://orvena.ru/support/")) << QUrl(QStringLiteral("https://orvena.ru/support/"));
#endif
    QTest::newRow("none") << QUrl() << QUrl();
}

void TestMainWidget::supportOpensThePageGiven()
{
    QFETCH(QUrl, given);
    QFETCH(QUrl, opened);

    MainWidget w;
    w.show();
    child<QWidget>(w, "additionalWidget")->show();
    QList<QUrl> asked;
    w.setUrlOpener([&asked](const QUrl &url) {
        asked << url;
        return true;
    });
    w.setSupportUrl(given);
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("the log"))));
    QApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(w, "supportPushButton"), Qt::LeftButton);
    // The report is on the clipboard to paste into the request, either way.
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("] the log")));
    QCOMPARE(asked, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{opened});
}

void TestMainWidget::runWithoutAnyDnsEndsWithNoAnswerReport()
{
    // Nothing listens at this root: the walk gets no answer at all.
    Dns::setRootServers({QStringLiteral("127.0.99.250")});
    MainWidget w;
    w.show();
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    auto *result = child<QLabel>(w, "resultLabel");
    child<QLineEdit>(w, "domainLineEdit")->setText(QStringLiteral("http://Example.com/path"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QString::fromUtf8("Стоп"));
    QVERIFY(child<QWidget>(w, "additionalWidget")->isVisible());

    QVERIFY(child<QLineEdit>(w, "domainLineEdit")->isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty(), 15000);
    QVERIFY2(isHeadline(result->text(), QStringLiteral("headline-undiagnosed"), QStringLiteral("example.com")),
             qPrintable(result->text()));
    QVERIFY(button->isEnabled());
    QTRY_COMPARE(button->text(), QString::fromUtf8("Проверить"));
    const QString log = child<QTextBrowser>(w, "textBrowser")->toPlainText();
    QVERIFY2(log.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("] Running test for example.com")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("] No reponse from DNS, bailing out")), qPrintable(log));
    const QList<ShownRow> rows = shownRows(w);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].icon, QStringLiteral("error"));
    QCOMPARE(rows[0].text, Advice::text(QStringLiteral("dns-no-answer")));
    QVERIFY(!child<QLineEdit>(w, "domainLineEdit")->isReadOnly());
}

void TestMainWidget::closingDuringBlockedRunIsQuick()
{
    // A root that takes queries and never answers keeps the run in its wait.
    QUdpSocket silentRoot;
    QVERIFY(silentRoot.bind(QHostAddress(QStringLiteral("127.0.99.251")), 53));
    Dns::setRootServers({QStringLiteral("127.0.99.251")});

    auto *w = new MainWidget;
    w->show();
    child<QLineEdit>(*w, "domainLineEdit")->setText(QStringLiteral("example.com"));
    QTest::mouseClick(child<QPushButton>(*w, "testDomainPushButton"), Qt::LeftButton);
    QTRY_VERIFY(silentRoot.hasPendingDatagrams());

    QElapsedTimer clock;
    clock.start();
    delete w;
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestMainWidget::enterDuringRunDoesNothing()
{
    QUdpSocket silentRoot;
    QVERIFY(silentRoot.bind(QHostAddress(QStringLiteral("127.0.99.252")), 53));
    Dns::setRootServers({QStringLiteral("127.0.99.252")});

    MainWidget w;
    w.show();
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *log = child<QTextBrowser>(w, "textBrowser");
    field->setText(QStringLiteral("example.com"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(silentRoot.hasPendingDatagrams());
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("Running test for example.com")));

    // Enter in the field neither starts another run nor stops this one
    // (the button, which reads "Стоп" now, does).
    // The field is read-only meanwhile: what it says is what runs.
    QVERIFY(field->isReadOnly());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    QCOMPARE(field->text(), QStringLiteral("example.com"));
    QCOMPARE(button->text(), Advice::text(QStringLiteral("button-stop")));
    field->setText(QStringLiteral("other.org"));
    QTest::keyClick(field, Qt::Key_Return);

    auto *tester = w.findChild<Tester *>();
    QVERIFY(tester->isRunning());
    QCOMPARE(tester->domain, QStringLiteral("example.com"));
    QVERIFY(log->toPlainText().contains(QStringLiteral("Running test for example.com")));
    QVERIFY(!log->toPlainText().contains(QStringLiteral("other.org")));
}

QTEST_MAIN(TestMainWidget)
#include "tst_mainwidget.moc"
