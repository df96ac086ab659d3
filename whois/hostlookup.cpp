#include "hostlookup.h"

#include <QHostInfo>
#include <QSemaphore>

#include <thread>

struct HostLookup::State
{
    QSemaphore finished;
    QHostAddress address; // written by the task before it releases finished
};

HostLookup::HostLookup(const QString &name)
    : state(std::make_shared<State>())
{
    std::shared_ptr<State> shared = state;
    // A plain detached thread, not a pool's: the checks of a run look up at
    // once, and an abandoned getaddrinfo() must neither queue the next one
    // behind it nor hold up the program's exit (QThreadPool waits for its own).
    std::thread([shared, name] {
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
        shared->finished.release();
    }).detach();
}

bool HostLookup::waitFor(int ms)
{
    if (!done)
        done = state->finished.tryAcquire(1, ms);
    return done;
}

QHostAddress HostLookup::address() const
{
    return done ? state->address : QHostAddress();
}
