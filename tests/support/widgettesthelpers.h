#ifndef WIDGETTESTHELPERS_H
#define WIDGETTESTHELPERS_H

// Helpers for the tests that drive the window and the dialog.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QList>
#include <QString>



// The named child of w; a missing one ends the test program (a form fault).
template<typename T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// One finding card of the main window as the customer sees it: its icon's
// name (error, warning, good) and its text.
struct ShownRow
{
    QString icon;
    QString text;
};

// The window's finding cards, top to bottom.
QList<ShownRow> shownRows(QWidget &window);
// "icon | text" of each, one a line, for a failure message.
QString shownRowsText(const QList<ShownRow> &rows);

// Whether text is the window's headline of code ("headline-ok", ...) for
// domain, at any time of day.
bool isHeadline(const QString &text, const QString &code, const QString &domain);

// Why some card of the window is not wholly in view, left to right and top
// to bottom, inside the findings pane (a line cut, the pane scrolled
// sideways); empty when every one is.
QString cardsNotInView(QWidget &window);

// Gives this test program a settings folder of its own (a temporary one),
// so that what one program remembers (the log open or folded) is not what
// another, running at the same time, reads or removes. Call it before any
// QSettings is made.
void useOwnSettings();

// Closes every modal message box as soon as it shows, and keeps what each said.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher() override;
    // How many catchers there are now: a box is expected while one is.
    static int alive();

    // Also note whether this button was enabled while a box showed.
    void watch(QPushButton *button) { watched = button; }

    QString title;  // of the last box
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList texts;  // "title: text" of every box, in order
    int count = 0;
    bool cursorWasBusy = false;     // an override cursor was set while a box showed
    bool buttonWasEnabled = false;  // the watched button was enabled while a box showed

private:
    QTimer timer;
    QPointer<QPushButton> watched;
};

// Closes any modal dialog that shows while no MessageBoxCatcher expects
// one, and keeps what it said: a box nobody waits for (its exec() would
// block the test for good, until CTest kills it) becomes a failure that
// take() reports, after a fraction of a second.
class UnexpectedBoxGuard : public QObject
{
public:
    UnexpectedBoxGuard();
    // "title: text" of each dialog closed since the last call.
    QStringList take();

private:
    QTimer timer;
    QStringList closed;
};

#endif
