#include "oslookup.h"

#include "eventwait.h"
#include "stoptoken.h"
#include "systemlookups.h"

#include <QHostInfo>
#include <QThreadPool>

#include <memory>

namespace {
// Shared by the waiting caller and the lookup thread, which may outlive it.
struct Shared
{
    QList<QHostAddress> addresses;  // written before finished is set
    QString errorText;
    // Set once by the lookup's thread when it has ended: a one-shot event
    // that the caller's wait wakes on (EventWait::endOn()).
    StopSource finished;
};
} // namespace

namespace OsLookup {

Result addresses(const QString &name, const StopToken &stop, int timeoutMs)
{
    auto shared = std::make_shared<Shared>();
    // On the system lookups' own pool: an abandoned getaddrinfo() must hold
    // up neither the run's pool nor the program's exit.
    SystemLookups::pool()->start([shared, name] {
        const QHostInfo info = QHostInfo::fromName(name);
        for (const QHostAddress &address : info.addresses()) {
            if (!shared->addresses.contains(address))
                shared->addresses.append(address);
        }
        if (info.error() != QHostInfo::NoError)
            shared->errorText = info.errorString();
        shared->finished.requestStop();
    });

    Result result;
    EventWait wait(stop);
    wait.endOn(shared->finished.token());
    switch (wait.wait(timeoutMs)) {
    case EventWait::Result::Done:
        result.addresses = shared->addresses;
        result.errorText = shared->errorText;
        break;
    case EventWait::Result::Stopped:
        result.outcome = Result::Outcome::Interrupted;
        break;
    case EventWait::Result::TimedOut:
        result.outcome = Result::Outcome::TimedOut;
        break;
    }
    return result;
}

Result addresses(const QString &name, int timeoutMs)
{
    return addresses(name, StopToken(), timeoutMs);
}

} // namespace OsLookup
