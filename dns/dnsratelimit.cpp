#include "dnsratelimit.h"

#include "stoptoken.h"

#include <QHash>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> rateSetting{0};
std::mutex turnsMutex;
// The first free turn of each server address.
QHash<QString, Clock::time_point> nextTurn;

} // namespace

namespace DnsRateLimit {

void setQueriesPerSecond(int rate)
{
    rateSetting = rate > 0 ? rate : 0;
}

int queriesPerSecond()
{
    return rateSetting;
}

bool takeTurn(const QString &server, const StopToken &stop, qint64 *waitedMs)
{
    *waitedMs = 0;
    const int rate = rateSetting;
    if (rate <= 0)
        return !stop.stopRequested();
    const auto spacing = std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / rate));
    Clock::time_point turn;
    {
        // The turn is taken at once, so that those who wait keep their
        // order and the server sees the queries evenly spaced.
        std::lock_guard lock(turnsMutex);
        const Clock::time_point now = Clock::now();
        const auto found = nextTurn.constFind(server);
        turn = found == nextTurn.constEnd() || *found < now ? now : *found;
        nextTurn.insert(server, turn + spacing);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(turn - Clock::now()).count();
    if (wait <= 0)
        return !stop.stopRequested();
    *waitedMs = wait;
    return !stop.waitFor(int(wait));
}

} // namespace DnsRateLimit
