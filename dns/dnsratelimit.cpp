#include "dnsratelimit.h"

#include "stoptoken.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
// The window the rate counts in: "per second".
constexpr auto window = std::chrono::seconds(1);

std::atomic<int> rateSetting{0};
std::mutex turnsMutex;
// The turns taken for each server address within the last window, oldest
// first: at most rate of them.
QHash<QString, std::deque<Clock::time_point>> turns;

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
    Clock::time_point turn;
    {
        // Any window of one second holds at most rate turns: a lone run's
        // burst goes at once, a batch's steady stream is spread out. The
        // turn is taken at once, so that those who wait keep their order.
        std::lock_guard lock(turnsMutex);
        const Clock::time_point now = Clock::now();
        std::deque<Clock::time_point> &taken = turns[server];
        while (!taken.empty() && taken.front() + window <= now)
            taken.pop_front();
        turn = int(taken.size()) < rate ? now : std::max(now, taken.front() + window);
        taken.push_back(turn);
        while (int(taken.size()) > rate)
            taken.pop_front();
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(turn - Clock::now()).count();
    if (wait <= 0)
        return !stop.stopRequested();
    *waitedMs = wait;
    return !stop.waitFor(int(wait));
}

} // namespace DnsRateLimit
