#include "slicedwait.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace SlicedWait {

namespace {
// The threads whose work the calling thread does (followInterruption()).
// Plain pointers in a fixed array: a thread_local of a type with a
// destructor crashes threads of MinGW builds. Work is nested a few levels
// deep at most (a run, its phase, a part of the phase, a batch's job).
constexpr int maxFollowed = 8;
thread_local QThread *followed[maxFollowed] = {};
thread_local int followedCount = 0;
} // namespace

bool interruptionRequested()
{
    QThread *thread = QThread::currentThread();
    if (thread && thread->isInterruptionRequested())
        return true;
    for (int i = 0; i < followedCount; ++i) {
        if (followed[i]->isInterruptionRequested())
            return true;
    }
    return false;
}

QList<QThread *> interruptionChain()
{
    QList<QThread *> chain{QThread::currentThread()};
    for (int i = 0; i < followedCount; ++i)
        chain << followed[i];
    return chain;
}

void followInterruption(const QList<QThread *> &chain)
{
    followedCount = 0;
    for (QThread *thread : chain) {
        if (thread && thread != QThread::currentThread() && followedCount < maxFollowed)
            followed[followedCount++] = thread;
    }
}

Outcome run(int totalMs, const std::function<Step(int ms)> &step)
{
    QDeadlineTimer deadline(totalMs);
    for (;;) {
        if (interruptionRequested())
            return Outcome::Interrupted;
        const int left = int(deadline.remainingTime());
        const int slice = std::clamp(left, 0, sliceMs);
        switch (step(slice)) {
        case Step::Done:
            return Outcome::Done;
        case Step::Failed:
            return Outcome::Failed;
        case Step::Again:
            break;
        }
        if (deadline.hasExpired())
            return interruptionRequested() ? Outcome::Interrupted : Outcome::TimedOut;
    }
}

} // namespace SlicedWait
