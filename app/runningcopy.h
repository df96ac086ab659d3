#ifndef RUNNINGCOPY_H
#define RUNNINGCOPY_H

#include <QObject>

// The window program's presence, for its installer (scripts/windows/
// installer.nsi): on Windows it holds the named mutex Local\OrvenaAssistant
// while it runs, by which the installer finds a running copy, and waits on
// the named event Local\OrvenaAssistantClose, which the installer sets to
// ask every running copy to close before it replaces their files. Elsewhere
// it does nothing.
class RunningCopy : public QObject
{
    Q_OBJECT

public:
    explicit RunningCopy(QObject *parent = nullptr);
    ~RunningCopy() override;

signals:
    // The installer asks the program to close.
    void closeRequested();

private:
    void *mutex = nullptr;
    void *closeEvent = nullptr;
};

#endif
