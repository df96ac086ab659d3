// The main window: what it makes of typed text, how it shows log lines,
// verdicts and errors, and that closing it never waits on a blocked run.

#include "advice.h"
#include "dns.h"
#include "mainwidget.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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
    void hostFromInput_data();
    void hostFromInput();
    void rejectedInput_data();
    void rejectedInput();
    void oneBoxPerMessage();
    void formAsBuilt();
    void logLineIsStampedPlainText();
    void verdictStates();
    void errorKeepsLogAndEnablesButton();
    void copyTakesTheWholeLog();
    void runWithoutAnyDnsEndsWithNoAnswerReport();
    void closingDuringBlockedRunIsQuick();
    void enterDuringRunDoesNothing();
};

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

    const auto invalid = [](const QString &code, const QString &argument = QString()) {
        return Advice::text(QStringLiteral("input-invalid")) + QLatin1Char('\n') + Advice::text(code, {argument});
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
    QTest::newRow("underscore") << "my_site.ru" << invalid(character, QStringLiteral("_"));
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
    log->setPlainText(QStringLiteral("old log"));
    // The verdict of an earlier run, which must not stay beside this text.
    QVERIFY(QMetaObject::invokeMethod(&w, "finished", Q_ARG(QString, QStringLiteral("<table><tr><td>old</td></tr></table>")),
                                      Q_ARG(bool, false)));
    QVERIFY(!child<QLabel>(w, "resultLabel")->text().isEmpty());
    child<QLineEdit>(w, "domainLineEdit")->setText(typed);

    MessageBoxCatcher catcher;
    QTest::keyClick(child<QLineEdit>(w, "domainLineEdit"), Qt::Key_Return);

    QCOMPARE(catcher.count, 1);
    QCOMPARE(catcher.title, Advice::text(QStringLiteral("box-title")));
    QCOMPARE(catcher.text, message);
    QCOMPARE(catcher.icon, QMessageBox::Critical);
    QVERIFY(log->toPlainText().isEmpty());
    QVERIFY(!child<QWidget>(w, "additionalWidget")->isVisible());
    QVERIFY(child<QPushButton>(w, "testDomainPushButton")->isEnabled());
    QVERIFY(child<QLabel>(w, "resultLabel")->text().isEmpty());
    QVERIFY(child<QLabel>(w, "pixmapLabel")->pixmap().isNull());
    QVERIFY(child<QTextBrowser>(w, "resultTextBrowser")->isHidden());
}

void TestMainWidget::oneBoxPerMessage()
{
    MainWidget w;
    w.show();
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    const QString first = QStringLiteral("one");
    const QString second = QStringLiteral("two");

    MessageBoxCatcher catcher;
    for (const QString &text : {first, first, second, first, second}) {
        button->setEnabled(false);
        QVERIFY(QMetaObject::invokeMethod(&w, "error", Q_ARG(QString, text)));
        QVERIFY(button->isEnabled());
    }
    const QString title = Advice::text(QStringLiteral("box-title"));
    QCOMPARE(catcher.texts, (QStringList{title + QStringLiteral(": one"), title + QStringLiteral(": two")}));
}

void TestMainWidget::formAsBuilt()
{
    MainWidget w;
    w.show();
    QCOMPARE(w.windowTitle(), QString::fromUtf8("Помощник «Орвена»"));
    // Opens 610 wide; resizable both ways.
    QCOMPARE(w.width(), 610);
    QCOMPARE(w.minimumWidth(), 480);
    QCOMPARE(w.maximumWidth(), QWIDGETSIZE_MAX);
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!child<QWidget>(w, "additionalWidget")->isVisible());
    QVERIFY(child<QTextBrowser>(w, "resultTextBrowser")->isHidden());
    QCOMPARE(child<QLabel>(w, "label")->buddy(), child<QLineEdit>(w, "domainLineEdit"));
    QCOMPARE(child<QPushButton>(w, "testDomainPushButton")->text(), QString::fromUtf8("Проверить"));
    QCOMPARE(child<QPushButton>(w, "copyPushButton")->text(), QString::fromUtf8("Копировать"));
    // Only the input row shows at start.
    QVERIFY2(w.height() < 100, qPrintable(QString::number(w.height())));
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

void TestMainWidget::verdictStates()
{
    MainWidget w;
    w.show();
    auto *result = child<QLabel>(w, "resultLabel");
    auto *pixmap = child<QLabel>(w, "pixmapLabel");
    auto *report = child<QTextBrowser>(w, "resultTextBrowser");
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    child<QWidget>(w, "additionalWidget")->show();

    button->setEnabled(false);
    const QString table = QStringLiteral("<html><body><table><tr><td><img src=\":/icons/warning.png\"/></td><td>row</td></tr></table></body></html>");
    QVERIFY(QMetaObject::invokeMethod(&w, "finished", Q_ARG(QString, table), Q_ARG(bool, false)));
    QCOMPARE(result->text(), Advice::text(QStringLiteral("verdict-problems")));
    QCOMPARE(pixmap->pixmap().toImage(), QImage(QStringLiteral(":/icons/bad.png")).convertToFormat(pixmap->pixmap().toImage().format()));
    QVERIFY(report->isVisible());
    QVERIFY(report->toPlainText().contains(QStringLiteral("row")));
    QVERIFY(report->toHtml().contains(QStringLiteral(":/icons/warning.png")));
    QVERIFY(button->isEnabled());

    button->setEnabled(false);
    QVERIFY(QMetaObject::invokeMethod(&w, "finished", Q_ARG(QString, QStringLiteral("ignored")), Q_ARG(bool, true)));
    QCOMPARE(result->text(), Advice::text(QStringLiteral("verdict-ok")));
    QCOMPARE(pixmap->pixmap().size(), QSize(18, 18));
    // The report of the earlier verdict is still the view's content; a valid
    // start hides it, a good verdict leaves it as it is.
    QVERIFY(report->isVisible());
    QVERIFY(button->isEnabled());
}

void TestMainWidget::errorKeepsLogAndEnablesButton()
{
    MainWidget w;
    w.show();
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("kept"))));
    button->setEnabled(false);

    MessageBoxCatcher catcher;
    QVERIFY(QMetaObject::invokeMethod(&w, "error", Q_ARG(QString, Advice::text(QStringLiteral("not-delegated")))));
    QCOMPARE(catcher.count, 1);
    QCOMPARE(catcher.title, Advice::text(QStringLiteral("box-title")));
    QCOMPARE(catcher.text, Advice::text(QStringLiteral("not-delegated")));
    QVERIFY(button->isEnabled());
    QVERIFY(child<QTextBrowser>(w, "textBrowser")->toPlainText().endsWith(QStringLiteral("kept")));
    QVERIFY(child<QLabel>(w, "resultLabel")->text().isEmpty());
}

void TestMainWidget::copyTakesTheWholeLog()
{
    // Before any verdict the clipboard gets the log alone (tst_windowcontrol
    // has the verdict and the rows before it).
    MainWidget w;
    w.show();
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("one"))));
    QVERIFY(QMetaObject::invokeMethod(&w, "log", Q_ARG(QString, QStringLiteral("two"))));
    QApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(w, "copyPushButton"), Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 2);
    QVERIFY(copied[0].endsWith(QStringLiteral("] one")));
    QVERIFY(copied[1].endsWith(QStringLiteral("] two")));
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

    QTRY_VERIFY_WITH_TIMEOUT(!result->text().isEmpty(), 15000);
    QCOMPARE(result->text(), Advice::text(QStringLiteral("verdict-problems")));
    QVERIFY(button->isEnabled());
    QTRY_COMPARE(button->text(), QString::fromUtf8("Проверить"));
    const QString log = child<QTextBrowser>(w, "textBrowser")->toPlainText();
    QVERIFY2(log.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("] Running test for example.com")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("] No reponse from DNS, bailing out")), qPrintable(log));
    auto *report = child<QTextBrowser>(w, "resultTextBrowser");
    QVERIFY(report->isVisible());
    QVERIFY(report->toHtml().contains(QStringLiteral(":/icons/error.png")));
    QVERIFY(report->toPlainText().contains(Advice::text(QStringLiteral("dns-no-answer"))));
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
