#ifndef ADMISSION_H
#define ADMISSION_H

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <mutex>

// Who may start a check now: at most so many checks at once (the rest are
// told to come back, 503) and at most so many per client address in any
// minute (429). The only state of the service, and it lives in memory:
// each instance behind nginx counts for itself.
class Admission
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds window{60};

    Admission(int maxAtOnce, int perClientPerWindow);

    enum class Verdict { Admitted, TooManyFromClient, Busy };
    // Admitted takes a slot that finished() gives back; a refused check
    // takes nothing (and a 429 is not counted against the client again).
    Verdict admit(const QString &client, Clock::time_point now = Clock::now());
    void finished();

    int running() const;

private:
    void forgetOld(Clock::time_point now);

    const int maxAtOnce;
    const int perClient;
    mutable std::mutex mutex;
    int underWay = 0;
    QHash<QString, std::deque<Clock::time_point>> recent;
    Clock::time_point lastSweep;
};

// Holds one admitted slot until it goes.
class AdmissionSlot
{
public:
    explicit AdmissionSlot(Admission &admission) : admission(admission) {}
    ~AdmissionSlot() { admission.finished(); }
    AdmissionSlot(const AdmissionSlot &) = delete;
    AdmissionSlot &operator=(const AdmissionSlot &) = delete;

private:
    Admission &admission;
};

#endif
