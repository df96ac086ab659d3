#include "admission.h"

Admission::Admission(int maxAtOnce, int perClientPerWindow)
    : maxAtOnce(maxAtOnce), perClient(perClientPerWindow)
{
}

Admission::Verdict Admission::admit(const QString &client, Clock::time_point now)
{
    std::lock_guard lock(mutex);
    forgetOld(now);
    std::deque<Clock::time_point> &times = recent[client];
    while (!times.empty() && now - times.front() >= window)
        times.pop_front();
    if (int(times.size()) >= perClient)
        return Verdict::TooManyFromClient;
    if (underWay >= maxAtOnce)
        return Verdict::Busy;
    times.push_back(now);
    ++underWay;
    return Verdict::Admitted;
}

void Admission::finished()
{
    std::lock_guard lock(mutex);
    --underWay;
}

int Admission::running() const
{
    std::lock_guard lock(mutex);
    return underWay;
}

void Admission::forgetOld(Clock::time_point now)
{
    // Clients that asked nothing for a whole window are dropped, so that
    // memory stays flat however many addresses come and go.
    if (now - lastSweep < window)
        return;
    lastSweep = now;
    for (auto it = recent.begin(); it != recent.end();) {
        if (it->empty() || now - it->back() >= window)
            it = recent.erase(it);
        else
            ++it;
    }
}
