#include "eventwait.h"

#include <QTimer>

#include <limits>

EventWait::EventWait(const StopToken &s)
    : stop(s)
{
    // Runs on the stopping thread: the loop is this thread's, so its end
    // is posted here rather than called there.
    callbacks.push_back(stop.onStop([this] {
        QMetaObject::invokeMethod(&context, [this] { end(Result::Stopped); }, Qt::QueuedConnection);
    }));
}

EventWait::~EventWait()
{
    callbacks.clear();
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

void EventWait::endOn(const StopToken &event)
{
    callbacks.push_back(event.onStop([this] {
        QMetaObject::invokeMethod(&context, [this] { end(Result::Done); }, Qt::QueuedConnection);
    }));
}

void EventWait::end(Result result)
{
    if (result == Result::Done)
        signalled = true;
    // Outside a wait this does nothing: the next wait starts afresh and
    // looks at signalled and the token first.
    loop.quit();
}

EventWait::Result EventWait::wait(const QDeadlineTimer &deadline)
{
    for (;;) {
        if (stop.stopRequested())
            return Result::Stopped;
        if (signalled) {
            signalled = false;
            return Result::Done;
        }
        if (deadline.hasExpired())
            return Result::TimedOut;
        QTimer bound;
        bound.setSingleShot(true);
        // A coarse timer may fire a little early; the bound is a promise
        // (and a timer that fires early only runs the loop once more).
        bound.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (!deadline.isForever())
            bound.start(int(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}
