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



// The named child of w; a missing one ends the test program (a form fault).
template<typename T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Closes every modal message box as soon as it shows, and keeps what each said.
// Catchers nest: only the one made last acts, so a test-wide catcher that
// fails on any box leaves the boxes a test expects to that test's own.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher() override;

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

#endif
