#include "slicedwait.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace SlicedWait {

bool interruptionRequested()
{
    QThread *thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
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
