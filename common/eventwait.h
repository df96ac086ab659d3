#ifndef EVENTWAIT_H
#define EVENTWAIT_H

#include "stoptoken.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>

#include <vector>

// A blocking wait of the calling thread that wakes on what it waits for: a
// local event loop runs until one of the signals named with endOn() comes
// (a socket's readyRead or connected, a reply's finished), a one-shot event
// set on another thread ends, the deadline passes, or the token is
// stopped. Nothing is polled: the token's callback posts the loop's end
// to this thread. The objects whose signals it waits on must live in the
// calling thread, and the thread needs a QCoreApplication to exist.
//
// The wait may be run several times (read, look whether the message is
// whole, wait again); a signal that came while no wait ran ends the next
// one at once, so the caller looks at its objects after every Done.
class EventWait
{
public:
    enum class Result { Done, TimedOut, Stopped };

    explicit EventWait(const StopToken &stop = StopToken());
    ~EventWait();
    EventWait(const EventWait &) = delete;
    EventWait &operator=(const EventWait &) = delete;

    // Each signal of sender ends the wait as Done.
    template <typename Sender, typename Signal>
    void endOn(const Sender *sender, Signal signal)
    {
        connections.push_back(QObject::connect(sender, signal, &context, [this] { end(Result::Done); }));
    }
    // A one-shot event of another thread (its StopSource stopped: a lookup
    // that ended, say) ends the wait as Done.
    void endOn(const StopToken &event);

    // Runs until one of the conditions; Stopped whenever the token is
    // stopped by then, whatever else came.
    Result wait(const QDeadlineTimer &deadline);
    Result wait(int ms) { return wait(QDeadlineTimer(ms)); }

    bool stopRequested() const { return stop.stopRequested(); }

private:
    void end(Result result);

    QObject context;  // lives in the calling thread: what the posted ends go to
    QEventLoop loop;
    StopToken stop;
    bool signalled = false;  // a signal came since the last wait began
    std::vector<QMetaObject::Connection> connections;
    // Declared last, so gone first: no call of theirs outlives the loop.
    std::vector<StopToken::Callback> callbacks;
};

#endif
