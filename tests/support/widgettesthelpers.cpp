#include "widgettesthelpers.h"

#include <QApplication>
#include <QPushButton>

namespace {
// The catchers alive, the newest last (widget tests run on the GUI thread).
QList<MessageBoxCatcher *> &catchers()
{
    static QList<MessageBoxCatcher *> alive;
    return alive;
}
} // namespace

MessageBoxCatcher::~MessageBoxCatcher()
{
    catchers().removeOne(this);
}

MessageBoxCatcher::MessageBoxCatcher()
{
    catchers().append(this);
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (catchers().constLast() != this)
            return;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        texts << title + QStringLiteral(": ") + text;
        ++count;
        cursorWasBusy = cursorWasBusy || QApplication::overrideCursor();
        buttonWasEnabled = buttonWasEnabled || (watched && watched->isEnabled());
        box->accept();
    });
    timer.start();
}
