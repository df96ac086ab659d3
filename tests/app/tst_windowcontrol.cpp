// The main window as a customer handles it, against the lab: Stop (button
// and Esc) during a WHOIS hang and an HTTP hang, a size that stays what the
// user made it across checks, a log that shows its last line, a report that
// shows every row, the tab order, visible focus, accessible names and sharp
// images, the progress list of a run (states in order, the step, the
// seconds), and sharing (the clipboard, the saved text and HTML files).
// CTest runs it at 100 %, 150 % and 200 % scale (QT_SCALE_FACTOR).

#include "trustanchor.h"
#include "advice.h"
#include "appsettings.h"
#include "dns.h"
#include "report.h"
#include "labworld.h"
#include "mainwidget.h"
#include "scenariolab.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A whole lab diagnosis takes well under a second; this only ends a hung one.
constexpr int runTimeoutMs = 30000;
// Stop must end a run within 200 ms (one 100 ms wait slice and the queued
// signals); the bound asserted leaves room for a loaded two-core machine.
constexpr int stopBoundMs = 1000;

// The log section opened, as a support person asks the customer to.
void openLog(MainWidget &w)
{
    auto *toggle = child<QToolButton>(w, "logToggleButton");
    if (!toggle->isChecked())
        toggle->click();
}

// Whether the rectangle (in document coordinates) lies wholly in the view,
// from top to bottom.
bool inView(const QTextBrowser *view, const QRectF &rect)
{
    const qreal top = view->verticalScrollBar()->value();
    return rect.top() >= top && rect.bottom() <= top + view->viewport()->height();
}

QString stateName(int state)
{
    switch (PhaseState(state)) {
    case PhaseState::Waiting:
        return QStringLiteral("waiting");
    case PhaseState::Running:
        return QStringLiteral("running");
    case PhaseState::Passed:
        return QStringLiteral("passed");
    case PhaseState::Warning:
        return QStringLiteral("warning");
    case PhaseState::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("?");
}

// The state of the progress list's item for phase.
int phaseState(QListWidget *list, const QString &phase)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(MainWidget::PhaseIdRole).toString() == phase)
            return list->item(row)->data(MainWidget::PhaseStateRole).toInt();
    }
    return -1;
}

// Records every change of state of the progress list's items, as
// "phase:state", in the order the window made them.
class PhaseRecorder : public QObject
{
public:
    explicit PhaseRecorder(QListWidget *list)
    {
        for (int row = 0; row < list->count(); ++row)
            last.insert(list->item(row)->data(MainWidget::PhaseIdRole).toString(),
                        list->item(row)->data(MainWidget::PhaseStateRole).toInt());
        connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem *item) {
            const QString id = item->data(MainWidget::PhaseIdRole).toString();
            const int state = item->data(MainWidget::PhaseStateRole).toInt();
            if (last.value(id, -1) == state)
                return;
            last.insert(id, state);
            changes << id + QLatin1Char(':') + stateName(state);
            listVisible = listVisible && list->isVisible();
        });
    }
    QStringList changes;
    bool listVisible = true;  // at every change

private:
    QHash<QString, int> last;
};

// The images in the data: URIs of an HTML page, in order.
QList<QImage> embeddedImages(const QString &html)
{
    static const QRegularExpression uri(QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""));
    QList<QImage> images;
    for (auto it = uri.globalMatch(html); it.hasNext();)
        images << QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "PNG");
    return images;
}

bool sameImage(const QImage &a, const QString &resource)
{
    return !a.isNull() && a.convertToFormat(QImage::Format_ARGB32) == QImage(resource).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestWindowControl : public QObject
{
    Q_OBJECT

private slots:
    // No test may leave a modal box open: it would block until CTest kills the program.
    void cleanup();
    void initTestCase();
    void stopDuringHang_data();
    void stopDuringHang();
    void sizeStaysAcrossChecks();
    void cardsWhollyInView_data();
    void cardsWhollyInView();
    void tabOrder();
    void focusVisibleOnTextPanes();
    void accessibleNames();
    void sharpImages();
    void progressStates_data();
    void progressStates();
    void progressDuringWhoisHang();
    void copyTakesVerdictRowsAndLog();
    void saveReport();
    void cleanupTestCase();

private:
    UnexpectedBoxGuard boxGuard;
    // Types domain, presses Enter and waits until the run has ended.
    bool check(MainWidget &w, const QString &domain);

    ScenarioLab lab;
};

void TestWindowControl::cleanup()
{
    const QStringList boxes = boxGuard.take();
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("a box nobody expected: ") + boxes.join(QStringLiteral("; "))));
}

void TestWindowControl::initTestCase()
{
    useOwnSettings();
    AppSettings::setUp(QCoreApplication::applicationDirPath());
    QStandardPaths::setTestModeEnabled(true);
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
    if (qgetenv("ORVENA_LAB") != "1")
        QSKIP("needs the lab (run through ctest)");
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
    TrustAnchor::setRootDs({LabWorld::rootTrustAnchor()});
}

bool TestWindowControl::check(MainWidget &w, const QString &domain)
{
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *tester = w.findChild<Tester *>();
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    field->setText(domain);
    QTest::keyClick(field, Qt::Key_Return);
    if (!tester->isRunning())
        return false;
    return QTest::qWaitFor([&] { return !tester->isRunning() && button->text() == Advice::text(QStringLiteral("button-start")); },
                           runTimeoutMs);
}

void TestWindowControl::stopDuringHang_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("whoisHangs");
    QTest::addColumn<QString>("hangsAfter");  // the last log line before the hang
    QTest::addColumn<bool>("escape");         // Esc instead of the button
    QTest::newRow("WHOIS hang, Стоп") << "good.test" << true << "+ NS records at ISP DNS are up to date" << false;
    QTest::newRow("WHOIS hang, Esc") << "good.test" << true << "+ NS records at ISP DNS are up to date" << true;
    QTest::newRow("HTTP hang, Стоп") << "silent.test" << false << "Sending HTTP request..." << false;
    QTest::newRow("HTTP hang, Esc") << "silent.test" << false << "Sending HTTP request..." << true;
}

void TestWindowControl::stopDuringHang()
{
    QFETCH(QString, domain);
    QFETCH(bool, whoisHangs);
    QFETCH(QString, hangsAfter);
    QFETCH(bool, escape);
    QVERIFY2(lab.restartWhois(whoisHangs ? WhoisResponder::Mode::Hang : WhoisResponder::Mode::Normal),
             qPrintable(lab.errorText()));
    // A failure here must not leave the hang to the tests after it.
    auto answerAgain = qScopeGuard([this, whoisHangs] {
        if (whoisHangs)
            lab.restartWhois(WhoisResponder::Mode::Normal);
    });

    MainWidget w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    auto *log = child<QTextBrowser>(w, "textBrowser");
    auto *result = child<QLabel>(w, "resultLabel");
    auto *tester = w.findChild<Tester *>();
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    field->setText(domain);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(button->text(), Advice::text(QStringLiteral("button-stop")));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->accessibleName(), Advice::text(QStringLiteral("button-stop-name")));

    // Well inside the hang: the line before it, then a while.
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(hangsAfter), runTimeoutMs);
    QTest::qWait(300);
    QVERIFY(tester->isRunning());
    const QString before = log->toPlainText();

    QElapsedTimer clock;
    clock.start();
    if (escape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(isHeadline(result->text(), QStringLiteral("headline-stopped"), domain), 3000);
    const qint64 took = clock.elapsed();
    qInfo("stopped within %lld ms", took);
    QVERIFY2(took < stopBoundMs, qPrintable(QString::number(took)));
    QVERIFY(!tester->isRunning());

    // The log keeps what was done, and says that the user stopped the check.
    const QString after = log->toPlainText();
    QVERIFY2(after.startsWith(before), qPrintable(after));
    QVERIFY2(after.section(QLatin1Char('\n'), -1).endsWith(QStringLiteral("] Test stopped by the user")), qPrintable(after));
    QCOMPARE(button->text(), Advice::text(QStringLiteral("button-start")));
    QVERIFY(button->isEnabled());
    QVERIFY(child<QLabel>(w, "pixmapLabel")->pixmap().isNull());
    QVERIFY(shownRows(w).isEmpty());
    // The checklist shows where it stopped: the phases before it passed,
    // the one under way marked, the rest waiting.
    auto *list = child<QListWidget>(w, "phaseListWidget");
    QVERIFY(list->isVisible());
    int stoppedAt = -1;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(MainWidget::PhaseStoppedRole).toBool()) {
            stoppedAt = row;
            QVERIFY2(list->item(row)->text().contains(QString::fromUtf8("остановлена")), qPrintable(list->item(row)->text()));
        }
    }
    QVERIFY(stoppedAt > 0);
    QCOMPARE(stateName(list->item(0)->data(MainWidget::PhaseStateRole).toInt()), QStringLiteral("passed"));

    // The next check runs as usual.
    answerAgain.dismiss();
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
    QVERIFY(check(w, QStringLiteral("good.test")));
    QVERIFY(isHeadline(result->text(), QStringLiteral("headline-ok"), QStringLiteral("good.test")));
    for (int row = 0; row < list->count(); ++row)
        QVERIFY(!list->item(row)->data(MainWidget::PhaseStoppedRole).toBool());
    QVERIFY(!log->toPlainText().contains(QStringLiteral("Test stopped by the user")));
}

void TestWindowControl::sizeStaysAcrossChecks()
{
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 610);

    // The first check opens the results area at a useful height, once.
    QVERIFY(check(w, QStringLiteral("good.test")));
    QCOMPARE(w.size(), QSize(610, 533));
    QVERIFY2(w.minimumSize().width() == 480 && w.minimumSizeHint().height() <= 460,
             qPrintable(QStringLiteral("minimum %1x%2").arg(w.minimumSize().width()).arg(w.minimumSizeHint().height())));

    // Then the user gives it a size; checks with and without a report keep it.
    const QSize given(720, 500);
    w.resize(given);
    QTRY_COMPARE(w.size(), given);
    auto *log = child<QTextBrowser>(w, "textBrowser");
    openLog(w);
    const int lineHeight = log->fontMetrics().lineSpacing();
    for (const char *domain : {"foreign-a.test", "good.test", "multi-a.test"}) {
        QVERIFY2(check(w, QLatin1String(domain)), domain);
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), given);

        // The log, open, shows at least eight lines, and its last one.
        QVERIFY2(log->viewport()->height() >= 8 * lineHeight,
                 qPrintable(QStringLiteral("%1 px for lines of %2 px").arg(log->viewport()->height()).arg(lineHeight)));
        const QTextBlock last = log->document()->lastBlock();
        QVERIFY2(inView(log, log->document()->documentLayout()->blockBoundingRect(last)),
                 qPrintable(QStringLiteral("%1: the last log line is out of view").arg(QLatin1String(domain))));

        // Every card whole, beside the open log.
        const QString notInView = cardsNotInView(w);
        QVERIFY2(notInView.isEmpty(), qPrintable(QLatin1String(domain) + QStringLiteral(": ") + notInView));
        if (QLatin1String(domain) != QLatin1String("good.test"))
            QVERIFY(!shownRows(w).isEmpty());
    }

    // Narrower and lower than at the start, down to the minimum.
    w.resize(480, 400);
    QTRY_COMPARE(w.size(), QSize(480, 400));
}

void TestWindowControl::cardsWhollyInView_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("logOpen");
    for (const char *domain : {"elsewhere.test", "www.twocname.test", "half-web.test"}) {
        for (int width : {480, 610, 1200}) {
            for (bool open : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2 px, log %3")
                                             .arg(QLatin1String(domain)).arg(width)
                                             .arg(open ? QStringLiteral("open") : QStringLiteral("folded"))))
                    << QString::fromLatin1(domain) << width << open;
        }
    }
}

void TestWindowControl::cardsWhollyInView()
{
    // Every card's text whole inside the pane, wrapped to its width: no
    // line cut at its foot, nothing to scroll sideways; then again after
    // the window is made narrower, wider and lower (the cards wrap anew).
    QFETCH(QString, domain);
    QFETCH(int, width);
    QFETCH(bool, logOpen);

    AppSettings::open()->setValue(QStringLiteral("window/logOpen"), logOpen);
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(width, 600);
    QTRY_COMPARE(w.width(), width);
    QVERIFY(check(w, domain));
    QVERIFY(isHeadline(child<QLabel>(w, "resultLabel")->text(), QStringLiteral("headline-problems"), domain));
    QVERIFY(shownRows(w).size() >= 2);
    QCoreApplication::processEvents();
    QString notInView = cardsNotInView(w);
    QVERIFY2(notInView.isEmpty(), qPrintable(notInView));

    for (const QSize size : {QSize(480, 600), QSize(1200, 560), QSize(width, 640)}) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        QCoreApplication::processEvents();
        notInView = cardsNotInView(w);
        QVERIFY2(notInView.isEmpty(), qPrintable(QStringLiteral("at %1x%2: ").arg(size.width()).arg(size.height()) + notInView));
    }
    // The checklist below the cards.
    auto *list = child<QListWidget>(w, "phaseListWidget");
    QVERIFY(list->isVisible());
    QWidget *lastCard = w.findChildren<QWidget *>(QStringLiteral("findingCard")).constLast();
    QVERIFY(list->mapTo(&w, QPoint(0, 0)).y() > lastCard->mapTo(&w, QPoint(0, 0)).y());
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
}

void TestWindowControl::tabOrder()
{
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
    MainWidget w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(check(w, QStringLiteral("foreign-a.test")));
    QVERIFY(!shownRows(w).isEmpty());

    // The findings pane, the log's title (the log folded), the buttons.
    child<QLineEdit>(w, "domainLineEdit")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(w, "domainLineEdit"));
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"testDomainPushButton", "resultScrollArea", "logToggleButton", "supportPushButton",
                                 "copyPushButton", "saveReportPushButton", "domainLineEdit"}));

    // The log open: after its title.
    openLog(w);
    child<QLineEdit>(w, "domainLineEdit")->setFocus();
    order.clear();
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"testDomainPushButton", "resultScrollArea", "logToggleButton", "textBrowser",
                                 "supportPushButton", "copyPushButton", "saveReportPushButton", "domainLineEdit"}));
    AppSettings::open()->remove(QStringLiteral("window/logOpen"));
}

void TestWindowControl::focusVisibleOnTextPanes()
{
    MainWidget w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(check(w, QStringLiteral("foreign-a.test")));
    openLog(w);
    for (const char *name : {"textBrowser", "resultScrollArea"}) {
        auto *pane = child<QWidget>(w, name);
        // The pane and its surround as the window shows them: the focus
        // frame lies over the pane's edge.
        const QRect around(pane->mapTo(&w, QPoint(-3, -3)), pane->size() + QSize(6, 6));
        child<QLineEdit>(w, "domainLineEdit")->setFocus();
        QTRY_VERIFY(!pane->hasFocus());
        QCoreApplication::processEvents();
        const QImage unfocused = w.grab(around).toImage();
        pane->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pane->hasFocus());
        QCoreApplication::processEvents();
        const QImage focused = w.grab(around).toImage();
        QVERIFY2(focused != unfocused, qPrintable(QStringLiteral("%1 looks the same with focus").arg(QLatin1String(name))));
    }
}

void TestWindowControl::accessibleNames()
{
    MainWidget w;
    w.show();
    for (const char *name : {"domainLineEdit", "testDomainPushButton", "textBrowser", "resultScrollArea",
                             "copyPushButton", "saveReportPushButton", "supportPushButton", "logToggleButton",
                             "resultLabel", "pixmapLabel", "phaseListWidget", "stepLabel", "elapsedLabel",
                             "inputErrorLabel"}) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(child<QWidget>(w, name));
        QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), name);
    }
    // Every button, field and pane of the window (the dialog's have their own test).
    for (QWidget *widget : w.findChildren<QWidget *>()) {
        if (widget->window() != &w)
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QTextBrowser *>(widget)) {
            QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        }
    }
}

void TestWindowControl::sharpImages()
{
    // On a scaled screen the verdict icon and the window icon come from the
    // "@2x"/"@3x" files, at the screen's pixel ratio.
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const qreal ratio = w.devicePixelRatioF();
    QVERIFY(check(w, QStringLiteral("foreign-a.test")));
    const QPixmap verdict = child<QLabel>(w, "pixmapLabel")->pixmap();
    QCOMPARE(verdict.devicePixelRatio(), ratio);
    QCOMPARE(verdict.size(), QSize(qRound(18 * ratio), qRound(18 * ratio)));
    for (QLabel *icon : w.findChildren<QLabel *>(QStringLiteral("findingIcon"))) {
        QCOMPARE(icon->pixmap().devicePixelRatio(), ratio);
        QCOMPARE(icon->pixmap().size(), QSize(qRound(16 * ratio), qRound(16 * ratio)));
    }
    const QList<QSize> logoSizes = w.windowIcon().availableSizes();
    for (int scale : {1, 2, 3})
        QVERIFY2(logoSizes.contains(QSize(16, 16) * scale), qPrintable(QString::number(scale)));
    qInfo("device pixel ratio %g", ratio);
}

void TestWindowControl::progressStates_data()
{
    QTest::addColumn<QString>("domain");
    // The phases that end otherwise than passed; every other phase passes.
    QTest::addColumn<QStringList>("notPassed");
    // The phase that ends the run early (the rest stay waiting); empty: none.
    QTest::addColumn<QString>("lastPhase");
    // Step texts the worker reported, in this order (among others).
    QTest::addColumn<QStringList>("steps");
    const QString roots = Advice::text(QStringLiteral("step-roots"));
    const QString provider = Advice::text(QStringLiteral("step-provider"), {QStringLiteral("127.0.53.1")});
    const QString ripe = Advice::text(QStringLiteral("step-whois"));
    // The web server's wait and its bound; the window fills in the seconds.
    const QString site = Advice::text(QStringLiteral("step-http"), {QStringLiteral("15")});
    QTest::newRow("healthy") << "good.test" << QStringList() << QString()
                             << QStringList{roots, provider, ripe.arg("127.0.10.1"), ripe.arg("127.0.10.2"), roots,
                                            provider, ripe.arg("127.0.80.1"), site};
    QTest::newRow("address elsewhere") << "foreign-a.test" << QStringList{"address-records:warning"} << QString()
                                       << QStringList{roots, ripe.arg("127.0.10.1"), site};
    QTest::newRow("no web server") << "noweb.test" << QStringList{"web:error"} << QString()
                                   << QStringList{roots, site};
    QTest::newRow("not delegated") << "free.test" << QStringList{"delegation:error"} << "delegation"
                                   << QStringList{roots};
}

void TestWindowControl::progressStates()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, notPassed);
    QFETCH(QString, lastPhase);
    QFETCH(QStringList, steps);

    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *list = child<QListWidget>(w, "phaseListWidget");
    auto *progress = child<QWidget>(w, "progressWidget");
    QVERIFY(progress->isHidden());
    auto *tester = w.findChild<Tester *>();
    QSignalSpy stepSpy(tester, &Tester::step);
    MessageBoxCatcher boxes;
    PhaseRecorder recorder(list);
    QVERIFY(check(w, domain));

    // Each phase in the table's order runs, then ends as its findings say.
    QStringList expected;
    for (const PhaseInfo &phase : Tester::phases()) {
        QString end = phase.id + QStringLiteral(":passed");
        for (const QString &other : notPassed) {
            if (other.startsWith(phase.id + QLatin1Char(':')))
                end = other;
        }
        expected << phase.id + QStringLiteral(":running") << end;
        if (phase.id == lastPhase)
            break;
    }
    QCOMPARE(recorder.changes, expected);
    QVERIFY(recorder.listVisible);
    // The list shows while the check runs; the verdict takes its place.
    QVERIFY(progress->isHidden());
    QVERIFY(!child<QLabel>(w, "resultLabel")->text().isEmpty());
    // An early end is its row: no box.
    QCOMPARE(boxes.count, 0);
    if (!lastPhase.isEmpty()) {
        for (const PhaseInfo &phase : Tester::phases()) {
            if (phase.id != lastPhase)
                QCOMPARE(stateName(phaseState(list, phase.id)), QStringLiteral("waiting"));
        }
    }

    QStringList texts;
    for (const QList<QVariant> &args : stepSpy) {
        if (!args.at(2).toString().isEmpty())
            texts << args.at(2).toString();
    }
    int at = 0;
    for (const QString &want : steps) {
        at = int(texts.indexOf(want, at));
        QVERIFY2(at >= 0, qPrintable(want + QStringLiteral(" not among, in order:\n") + texts.join(QLatin1Char('\n'))));
        ++at;
    }

    // The next check starts from waiting again.
    PhaseRecorder again(list);
    QVERIFY(check(w, QStringLiteral("good.test")));
    if (!lastPhase.isEmpty() || !notPassed.isEmpty())
        QVERIFY2(again.changes.value(0).endsWith(QStringLiteral(":waiting")), qPrintable(again.changes.join(QLatin1Char(' '))));
}

void TestWindowControl::progressDuringWhoisHang()
{
    // The WHOIS responder never closes: the check waits on the first name
    // server's address, and the window says so while the seconds go by.
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Hang), qPrintable(lab.errorText()));
    // A failure here must not leave the hang to the tests after it.
    auto answerAgain = qScopeGuard([this] { lab.restartWhois(WhoisResponder::Mode::Normal); });
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *list = child<QListWidget>(w, "phaseListWidget");
    auto *step = child<QLabel>(w, "stepLabel");
    auto *elapsed = child<QLabel>(w, "elapsedLabel");
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    field->setText(QStringLiteral("good.test"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(child<QWidget>(w, "progressWidget")->isVisible());
    QCOMPARE(elapsed->text(), QString::fromUtf8("0 с"));

    // Shown while the check waits, also when the phase before it was still
    // under way as the WHOIS check began (a loaded machine).
    const QString waiting = Advice::text(QStringLiteral("step-whois"), {QStringLiteral("127.0.10.1")});
    QTRY_COMPARE_WITH_TIMEOUT(step->text(), waiting, runTimeoutMs);
    QVERIFY(step->isVisible());
    QCOMPARE(stateName(phaseState(list, QStringLiteral("delegation"))), QStringLiteral("passed"));
    QCOMPARE(stateName(phaseState(list, QStringLiteral("ns-hosting"))), QStringLiteral("running"));
    QCOMPARE(stateName(phaseState(list, QStringLiteral("web"))), QStringLiteral("waiting"));
    QListWidgetItem *running = nullptr;
    for (int i = 0; i < list->count() && !running; ++i) {
        if (list->item(i)->data(MainWidget::PhaseIdRole).toString() == QLatin1String("ns-hosting"))
            running = list->item(i);
    }
    QVERIFY(running);
    QCOMPARE(running->data(Qt::AccessibleTextRole).toString(),
             running->text() + QStringLiteral(": ") + Advice::text(QStringLiteral("phase-state-running")));
    // The seconds count on while the worker says nothing new.
    QTRY_COMPARE_WITH_TIMEOUT(elapsed->text(), QString::fromUtf8("2 с"), 4000);
    QCOMPARE(step->text(), waiting);

    // Under the input row, above the checklist; every phase in view.
    const QWidget *progress = child<QWidget>(w, "progressWidget");
    QVERIFY(progress->mapTo(&w, QPoint(0, 0)).y() >= field->geometry().bottom());
    QVERIFY(progress->mapTo(&w, QPoint(0, progress->height())).y() <= list->mapTo(&w, QPoint(0, 0)).y());
    QVERIFY(field->isReadOnly());
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(list->viewport()->rect().contains(list->visualItemRect(list->item(row))), qPrintable(QString::number(row)));

    // The list does not make the window taller than the user keeps it.
    qInfo("minimum height during a check: %d", w.minimumSizeHint().height());
    QVERIFY2(w.minimumSizeHint().height() <= 460, qPrintable(QString::number(w.minimumSizeHint().height())));
    const QSize given(560, 460);
    w.resize(given);
    QTRY_COMPARE(w.size(), given);

    QTest::mouseClick(child<QPushButton>(w, "testDomainPushButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(isHeadline(child<QLabel>(w, "resultLabel")->text(), QStringLiteral("headline-stopped"),
                                        QStringLiteral("good.test")), 3000);
    QVERIFY(!progress->isVisible());
    QVERIFY(!field->isReadOnly());
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), given);
    answerAgain.dismiss();
    QVERIFY2(lab.restartWhois(WhoisResponder::Mode::Normal), qPrintable(lab.errorText()));
}

void TestWindowControl::copyTakesVerdictRowsAndLog()
{
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(check(w, QStringLiteral("foreign-a.test")));
    const DiagnosisResult result = w.findChild<Tester *>()->lastResult();
    QStringList codes;
    for (const Finding &f : result.findings)
        codes << f.code;
    QVERIFY2(codes == (QStringList{QStringLiteral("a-foreign"), QStringLiteral("a-elsewhere")}), qPrintable(codes.join(QLatin1Char(' '))));
    const QList<Report::Row> rows = Report::rows(result.findings);
    QCOMPARE(rows.size(), 1);   // one cause: the address outside the hosting network

    QApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(w, "copyPushButton"), Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    const QStringList log = child<QTextBrowser>(w, "textBrowser")->toPlainText().split(QLatin1Char('\n'));
    // The domain, the time (local with its offset, and UTC), the program's version.
    QCOMPARE(copied.value(0), QString::fromUtf8("Сайт: foreign-a.test"));
    static const QRegularExpression time(QString::fromUtf8(
        "^Время проверки: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\(UTC[+-]\\d\\d:\\d\\d\\), "
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC$"));
    QVERIFY2(time.match(copied.value(1)).hasMatch(), qPrintable(copied.value(1)));
    QVERIFY2(copied.value(2).startsWith(QString::fromUtf8("Программа: Помощник «Орвена» ")), qPrintable(copied.value(2)));
    QStringList expected = copied.mid(0, 3);
    expected << child<QLabel>(w, "resultLabel")->text();
    for (const Report::Row &row : rows)
        expected << QString::fromUtf8("Предупреждение: ") + row.advice;
    expected << QString() << log;
    QCOMPARE(copied, expected);
    QVERIFY2(copied.value(4).contains(QStringLiteral("127.0.90.1")), qPrintable(copied.value(4)));
    QVERIFY(log.size() > 10);

    // A healthy domain: the head, the headline, then the log.
    QVERIFY(check(w, QStringLiteral("good.test")));
    QTest::mouseClick(child<QPushButton>(w, "copyPushButton"), Qt::LeftButton);
    const QStringList healthy = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QVERIFY(isHeadline(healthy.value(3), QStringLiteral("headline-ok"), QStringLiteral("good.test")));
    QCOMPARE(healthy.value(4), QString());
    QVERIFY2(healthy.value(5).endsWith(QStringLiteral("] Running test for good.test")), qPrintable(healthy.value(5)));
}

void TestWindowControl::saveReport()
{
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(check(w, QStringLiteral("foreign-a.test")));
    const DiagnosisResult result = w.findChild<Tester *>()->lastResult();
    QTest::mouseClick(child<QPushButton>(w, "copyPushButton"), Qt::LeftButton);
    const QString shared = QApplication::clipboard()->text();
    const QString log = child<QTextBrowser>(w, "textBrowser")->toPlainText();
    auto *save = child<QPushButton>(w, "saveReportPushButton");
    QCOMPARE(save->text(), QString::fromUtf8("Сохранить…"));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString textFilter = Advice::text(QStringLiteral("save-filter-text"));
    const QString htmlFilter = Advice::text(QStringLiteral("save-filter-html"));
    QString answer;
    QString chosenFilter;
    QString suggested;
    QStringList offered;
    w.setSaveFileChooser([&](QWidget *, const QString &path, const QStringList &filters, QString *filter) {
        suggested = path;
        offered = filters;
        *filter = chosenFilter;
        return answer;
    });

    struct Case
    {
        const char *file;
        QString filter;
        bool html;
    };
    const Case cases[] = {
        {"report.txt", textFilter, false},
        {"report.html", textFilter, true},     // the name's suffix decides
        {"report.htm", htmlFilter, true},
        {"report", htmlFilter, true},          // no suffix: the filter
        {"report-text", textFilter, false},
        {"other.txt", htmlFilter, false},
    };
    for (const Case &c : cases) {
        answer = folder.filePath(QLatin1String(c.file));
        chosenFilter = c.filter;
        MessageBoxCatcher boxes;
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(boxes.count, 0);
        // The domain and the check's local date and time.
        static const QRegularExpression name(QStringLiteral("/orvena-foreign-a\\.test-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.txt$"));
        QVERIFY2(name.match(suggested).hasMatch(), qPrintable(suggested));
        // The third, the report bundle, has its own suite (tests/cli/tst_checkwindow).
        QCOMPARE(offered, (QStringList{textFilter, htmlFilter, Advice::text(QStringLiteral("save-filter-bundle"))}));
        QFile file(answer);
        QVERIFY2(file.open(QIODevice::ReadOnly), c.file);
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        QCOMPARE(text.toUtf8(), bytes);  // valid UTF-8
        if (!c.html) {
            QCOMPARE(text, shared + QLatin1Char('\n'));
            continue;
        }
        QVERIFY2(text.startsWith(QStringLiteral("<!DOCTYPE html>")), c.file);
        QVERIFY(text.contains(QStringLiteral("<meta charset=\"utf-8\"/>")));
        QVERIFY(text.contains(child<QLabel>(w, "resultLabel")->text().toHtmlEscaped()));
        QVERIFY(text.contains(QString::fromUtf8("<title>Проверка сайта foreign-a.test</title>")));
        const QList<Report::Row> rows = Report::rows(result.findings);
        for (const Report::Row &row : rows)
            QVERIFY2(text.contains(row.advice.toHtmlEscaped()), qPrintable(row.advice));
        QVERIFY(text.contains(QStringLiteral("<pre>") + log.toHtmlEscaped() + QStringLiteral("</pre>")));
        // The images travel inside the page: the verdict's, then one per row.
        QVERIFY2(!text.contains(QStringLiteral(":/icons/")), c.file);
        const QList<QImage> images = embeddedImages(text);
        QCOMPARE(images.size(), 1 + rows.size());
        QVERIFY(sameImage(images[0], QStringLiteral(":/icons/bad.png")));
        for (int i = 1; i < images.size(); ++i)
            QVERIFY(sameImage(images[i], QStringLiteral(":/icons/warning.png")));
        // What a browser would show: the verdict, the rows, the log.
        QTextDocument page;
        page.setHtml(text);
        const QString shown = page.toPlainText();
        for (const Report::Row &row : rows)
            QVERIFY(shown.contains(row.advice));
        QVERIFY(shown.contains(log.section(QLatin1Char('\n'), -1)));
    }

    // Cancelled: nothing written, nothing said.
    answer.clear();
    {
        MessageBoxCatcher boxes;
        const QStringList before = QDir(folder.path()).entryList(QDir::Files);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(boxes.count, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), before);
    }
    // A folder that does not exist: the customer is told.
    answer = folder.filePath(QStringLiteral("missing/report.txt"));
    chosenFilter = textFilter;
    MessageBoxCatcher boxes;
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(boxes.count, 1);
    QVERIFY2(boxes.text.startsWith(QString::fromUtf8("Не удалось сохранить файл ") + QDir::toNativeSeparators(answer)),
             qPrintable(boxes.text));
}

void TestWindowControl::cleanupTestCase()
{
    lab.stop();
}

QTEST_MAIN(TestWindowControl)
#include "tst_windowcontrol.moc"
