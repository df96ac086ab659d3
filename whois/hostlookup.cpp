#include "hostlookup.h"

#include "stoptoken.h"
#include "systemlookups.h"

#include <QHostInfo>
#include <QThreadPool>


struct HostLookup::State
{
    QHostAddress address; // written by the lookup before it sets finished
    // Set once by the lookup's thread when it has ended: a one-shot event
    // that any thread may wait on (EventWait::endOn()).
    StopSource finished;
};

HostLookup::HostLookup(const QString &name)
    : state(std::make_shared<State>())
{
    std::shared_ptr<State> shared = state;
    // On the system lookups' own pool: the checks of a run look up at once,
    // and an abandoned getaddrinfo() must neither queue the run's work behind
    // it nor hold up the program's exit.
    SystemLookups::pool()->start([shared, name] {
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        QHostAddress chosen;
        for (const QHostAddress &a : addresses) {
            // The lab and most desktops reach the WHOIS server over IPv4;
            // take IPv6 only when nothing else is offered.
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = a;
                break;
            }
            if (chosen.isNull())
                chosen = a;
        }
        shared->address = chosen;
        shared->finished.requestStop();
    });
}

EventWait::Result HostLookup::wait(const QDeadlineTimer &deadline, const StopToken &stop)
{
    if (done)
        return EventWait::Result::Done;
    EventWait wait(stop);
    wait.endOn(state->finished.token());
    const EventWait::Result result = wait.wait(deadline);
    done = result == EventWait::Result::Done;
    return result;
}

QHostAddress HostLookup::address() const
{
    return done ? state->address : QHostAddress();
}
