#ifndef DIALOGTESTHELPERS_H
#define DIALOGTESTHELPERS_H

// Small helpers shared by the dialog's tests.

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

class QComboBox;

// The named child of w; a missing one ends the test program (a form fault).
template<typename T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

QStringList comboTexts(const QComboBox *combo);

// Closes every modal message box as soon as it shows and keeps what the last one said.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher();
    QTimer timer;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool cursorWasBusy = false;  // an override cursor was set while the box showed
    int count = 0;
};

// Binds a file with the given content over path for the object's lifetime.
// Only inside the lab (ORVENA_LAB=1), whose mount namespace is private to the
// test: the machine's own files are never touched.
class LabFileOverride
{
public:
    LabFileOverride(const QString &path, const QByteArray &content);
    ~LabFileOverride();
    LabFileOverride(const LabFileOverride &) = delete;
    LabFileOverride &operator=(const LabFileOverride &) = delete;

    bool active() const { return mounted; }

private:
    QString path;
    QTemporaryFile file;
    bool mounted = false;
};

#endif
