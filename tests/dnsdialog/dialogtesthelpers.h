#ifndef DIALOGTESTHELPERS_H
#define DIALOGTESTHELPERS_H

// Small helpers shared by the dialog's tests.

#include "widgettesthelpers.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

class QComboBox;

QStringList comboTexts(const QComboBox *combo);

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
