#include "runningcopy.h"

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#endif

RunningCopy::RunningCopy(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    // The names are the installer's too (installer.nsi, RUNNING_MUTEX and CLOSE_EVENT).
    mutex = CreateMutexW(nullptr, FALSE, L"Local\\OrvenaAssistant");
    // Manual reset: one request reaches every copy that waits on it.
    closeEvent = CreateEventW(nullptr, TRUE, FALSE, L"Local\\OrvenaAssistantClose");
    if (closeEvent) {
        auto *notifier = new QWinEventNotifier(closeEvent, this);
        connect(notifier, &QWinEventNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            emit closeRequested();
        });
    }
#endif
}

RunningCopy::~RunningCopy()
{
#ifdef Q_OS_WIN
    if (closeEvent)
        CloseHandle(closeEvent);
    if (mutex)
        CloseHandle(mutex);
#endif
}
