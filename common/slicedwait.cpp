#include "slicedwait.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace SlicedWait {

namespace {
// The threads whose work the calling thread does (followInterruption()).
thread_local QList<QThread *> followed;
} // namespace

bool interruptionRequested()
{
    QThread *thread = QThread::currentThread();
    if (thread && thread->isInterruptionRequested())
        return true;
    for (QThread *source : std::as_const(followed)) {
        if (source->isInterruptionRequested())
            return true;
    }
    return false;
}

QList<QThread *> interruptionChain()
{
    QList<QThread *> chain = followed;
    chain.prepend(QThread::currentThread());
    return chain;
}

void followInterruption(const QList<QThread *> &chain)
{
    followed = chain;
    followed.removeAll(QThread::currentThread());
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
