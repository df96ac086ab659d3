// How the main window holds the DNS records dialog and how a user opens it:
// the window's context menu, Ctrl+D, the domain field's tool tip, the domain
// handed over at each opening, and a window that stays responsive while the
// dialog's query waits.

#include "dnstestdialog.h"
#include "mainwidget.h"

#include "dialogtesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

class TestMainWidgetDnsAction : public QObject
{
    Q_OBJECT

private slots:
    void dialogCreatedHidden();
    void contextMenuOpensDialog();
    void shortcutOpensDialog_data();
    void shortcutOpensDialog();
    void dialogTakesHostFromWindow_data();
    void dialogTakesHostFromWindow();
    void toolTipNamesTheWay();
    void domainHandedOverAtEachOpening();
    void windowRespondsWhileDialogWaits();

private:
    static QAction *dnsAction(MainWidget &w)
    {
        for (QAction *action : w.actions()) {
            if (action->objectName() == QLatin1String("dnsTestAction"))
                return action;
        }
        qFatal("no dnsTestAction");
        return nullptr;
    }
};

void TestMainWidgetDnsAction::dialogCreatedHidden()
{
    MainWidget w;
    w.show();
    const QList<DnsTestDialog *> dialogs = w.findChildren<DnsTestDialog *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs.first()->isHidden());
    // Made after the form and before the worker.
    const QObjectList children = w.children();
    const int dialogAt = children.indexOf(dialogs.first());
    const int workerAt = children.indexOf(w.findChild<QThread *>(QString(), Qt::FindDirectChildrenOnly));
    QVERIFY(workerAt >= 0);
    QVERIFY2(dialogAt < workerAt, qPrintable(QStringLiteral("dialog %1, worker %2").arg(dialogAt).arg(workerAt)));
    QVERIFY(dialogAt > children.indexOf(w.findChild<QLineEdit *>(QStringLiteral("domainLineEdit"))));
}

void TestMainWidgetDnsAction::contextMenuOpensDialog()
{
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *dialog = w.findChild<DnsTestDialog *>();

    // A right click on the caption label (which has no menu of its own)
    // reaches the window, whose menu opens; the user picks the entry.
    QStringList entries;
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || picked)
            return;
        for (QAction *action : menu->actions())
            entries << action->text();
        menu->setActiveAction(dnsAction(w));
        QTest::keyClick(menu, Qt::Key_Return);
        picked = true;
    });
    poll.start();
    auto *label = w.findChild<QLabel *>(QStringLiteral("label"));
    const QPoint at = label->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
    QCoreApplication::sendEvent(label, &click);
    QTRY_VERIFY(picked);
    QCOMPARE(entries, QStringList(QString::fromUtf8("Проверка записей DNS…")));
    QTRY_VERIFY(dialog->isVisible());
}

void TestMainWidgetDnsAction::shortcutOpensDialog_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the domain field") << "domainLineEdit";
    QTest::newRow("on the start button") << "testDomainPushButton";
}

void TestMainWidgetDnsAction::shortcutOpensDialog()
{
    QFETCH(QString, focus);
    MainWidget w;
    QCOMPARE(dnsAction(w)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *target = w.findChild<QWidget *>(focus);
    target->setFocus();
    auto *edit = w.findChild<QLineEdit *>(QStringLiteral("domainLineEdit"));
    edit->setText(QStringLiteral("example.ru"));
    edit->setCursorPosition(0);

    QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
    auto *dialog = w.findChild<DnsTestDialog *>();
    QTRY_VERIFY(dialog->isVisible());
    // The key went to the shortcut, not to the field's editing.
    QCOMPARE(edit->text(), QStringLiteral("example.ru"));
}

void TestMainWidgetDnsAction::dialogTakesHostFromWindow_data()
{
    QTest::addColumn<QString>("windowText");
    QTest::addColumn<QString>("dialogText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("url reduced to its host")
        << "https://user@www.Example.RU:8080/path?q=1" << "" << "www.example.ru";
    QTest::newRow("cyrillic to ascii") << QString::fromUtf8("сайт.рф") << "" << "xn--80aswg.xn--p1ai";
    QTest::newRow("nothing usable in the window") << "localhost" << "" << "";
    QTest::newRow("typed in the dialog since it was opened") << "example.ru" << " typed.by.hand. " << " typed.by.hand. ";
}

void TestMainWidgetDnsAction::dialogTakesHostFromWindow()
{
    QFETCH(QString, windowText);
    QFETCH(QString, dialogText);
    QFETCH(QString, expected);
    MainWidget w;
    auto *dialog = w.findChild<DnsTestDialog *>();
    auto *dialogDomain = child<QLineEdit>(*dialog, "domainLineEdit");
    // What the user types in the dialog's field.
    QTest::keyClicks(dialogDomain, dialogText);
    child<QLineEdit>(w, "domainLineEdit")->setText(windowText);

    dnsAction(w)->trigger();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialogDomain->text(), expected);
    // Only the dialog opens: the window starts no check.
    QVERIFY(!w.findChild<QThread *>()->isRunning());
}

void TestMainWidgetDnsAction::toolTipNamesTheWay()
{
    MainWidget w;
    const QString tip = child<QLineEdit>(w, "domainLineEdit")->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Ctrl+D")), qPrintable(tip));
    QVERIFY2(tip.contains(QString::fromUtf8("Проверка записей DNS")), qPrintable(tip));
}

void TestMainWidgetDnsAction::domainHandedOverAtEachOpening()
{
    MainWidget w;
    auto *dialog = w.findChild<DnsTestDialog *>();
    auto *windowDomain = child<QLineEdit>(w, "domainLineEdit");
    auto *dialogDomain = child<QLineEdit>(*dialog, "domainLineEdit");

    // The domain of an earlier check does not stay: each opening takes the window's.
    windowDomain->setText(QStringLiteral("first.ru"));
    dnsAction(w)->trigger();
    QCOMPARE(dialogDomain->text(), QStringLiteral("first.ru"));
    dialog->hide();
    windowDomain->setText(QStringLiteral("second.ru"));
    dnsAction(w)->trigger();
    QCOMPARE(dialogDomain->text(), QStringLiteral("second.ru"));

    // The user types another one in the dialog: it stays at the next opening.
    dialogDomain->clear();
    QTest::keyClicks(dialogDomain, QStringLiteral("own.ru"));
    dialog->hide();
    windowDomain->setText(QStringLiteral("third.ru"));
    dnsAction(w)->trigger();
    QCOMPARE(dialogDomain->text(), QStringLiteral("own.ru"));
    // Not typed in since: the window's again.
    dialog->hide();
    dnsAction(w)->trigger();
    QCOMPARE(dialogDomain->text(), QStringLiteral("third.ru"));
}

void TestMainWidgetDnsAction::windowRespondsWhileDialogWaits()
{
    // The provider's server takes the dialog's query and never answers; its
    // reverse name comes from the hosts file, so only the resolver waits.
    QFile hostsNow(QStringLiteral("/etc/hosts"));
    QVERIFY(hostsNow.open(QIODevice::ReadOnly));
    LabFileOverride hosts(QStringLiteral("/etc/hosts"), hostsNow.readAll() + "127.0.99.4\tsilent.provider.lab\n");
    LabFileOverride resolv(QStringLiteral("/etc/resolv.conf"), "nameserver 127.0.99.4\n");
    if (!hosts.active() || !resolv.active())
        QSKIP("needs the lab's mount namespace (run through ctest)");
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QStringLiteral("127.0.99.4")), 53));

    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QLineEdit>(w, "domainLineEdit")->setText(QStringLiteral("good.test"));
    dnsAction(w)->trigger();
    auto *dialog = w.findChild<DnsTestDialog *>();
    child<QPushButton>(*dialog, "fetchPushButton")->click();
    QTRY_VERIFY(silent.hasPendingDatagrams());
    QVERIFY(dialog->isQuerying());

    // For a second of the wait, the event loop keeps turning and the window
    // takes typing.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    field->clear();
    QTest::keyClicks(field, QStringLiteral("typed.while.waiting"));
    QTest::qWait(1000);
    tick.stop();
    QVERIFY(dialog->isQuerying());
    QCOMPARE(field->text(), QStringLiteral("typed.while.waiting"));
    QVERIFY2(longestGap < 250, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));

    // Stop ends the wait.
    child<QPushButton>(*dialog, "stopPushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isQuerying(), 2000);
}

QTEST_MAIN(TestMainWidgetDnsAction)
#include "tst_mainwidgetdnsaction.moc"
