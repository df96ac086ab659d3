#ifndef RUNTASK_H
#define RUNTASK_H

#include "finding.h"
#include "runcontext.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class DnsRunCache;
class QThread;

// A part of a diagnosis run that goes ahead on a thread of its own, beside
// the run's thread and other tasks: a phase whose inputs are known, or one
// exchange of a phase (a WHOIS query, the ISP's view) while the phase does
// another. It works over a context of its own: its own DNS and WHOIS
// clients, the run's DNS cache, and the run's facts as they stood when it
// started. What it logs, its error messages, its steps (progress) and its
// findings wait in the task until the run takes them, at the point where it
// would have made them itself, so that the log and the report read as if
// everything had run one after another: forward() passes on what came so
// far (the run calls it for the task it waits for, so that the task's lines
// show as they come), finish() the rest.
class RunTask
{
public:
    using Work = std::function<void(RunContext &)>;

    // Starts work at once. whenDone, when given, is called on the task's
    // thread as its last act (after isDone() turns true).
    RunTask(RunContext &run, Work work, std::function<void()> whenDone = {});
    // A task not finished is stopped (its thread asked to, like any wait of
    // a run) and waited for; what it found is dropped.
    ~RunTask();
    RunTask(const RunTask &) = delete;
    RunTask &operator=(const RunTask &) = delete;

    bool isDone() const { return done.load(std::memory_order_acquire); }

    // Logs the lines, passes on the errors and steps the work made so far,
    // in the order they came, in the run's context.
    void forward();
    // Waits for the work, forwarding as it goes (ending early, and stopping
    // the work, once the run is asked to stop); then forwards the rest and
    // adds the work's findings in the run's context. False when the run was
    // asked to stop. Once only; later calls return at once.
    bool finish();

    // The facts as the work started with them and as it left them (valid
    // once isDone()).
    const RunFacts &factsAtStart() const { return before; }
    const RunFacts &facts() const { return after; }

private:
    friend class RunContext;
    struct Event
    {
        enum class Kind { Log, Error, Step } kind;
        QString text;       // the line, the message, or the step's code
        QStringList args;   // a step's arguments
    };
    // From the task's context, on the task's thread.
    void record(Event event);

    RunContext &run;
    const RunFacts before;
    RunFacts after;
    QList<Finding> found;

    QMutex mutex;
    QList<Event> events;
    qsizetype forwarded = 0;  // events already passed on

    std::unique_ptr<QThread> thread;
    std::atomic<bool> done{false};
    bool finished = false;
    bool stopped = false;
};

// Items of a list each worked on by a task of its own, at most `atOnce`
// at a time, and taken in the list's order: for each index in turn, the
// task is finished (its lines logged) and then take(index) is called on the
// run's thread. False once the run is asked to stop.
bool runInOrder(RunContext &run, int count, int atOnce, const std::function<void(int, RunContext &)> &work,
                const std::function<void(int)> &take);

#endif
