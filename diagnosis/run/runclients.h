#ifndef RUNCLIENTS_H
#define RUNCLIENTS_H

#include "dns.h"
#include "phaseoutput.h"
#include "stoptoken.h"
#include "whois.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class DnsRunCache;
class ExchangeRecorder;
class QRunnable;
class WhoisRanges;
class QThreadPool;

// What every part of one run shares: the domain, what its DNS clients have
// learned, and the pool its work runs on.
struct RunShared
{
    QString domain;
    std::shared_ptr<DnsRunCache> cache;
    QThreadPool *pool = nullptr;
    // Where every client of the run records its exchanges (the report
    // bundle); none when nobody asked for them.
    std::shared_ptr<ExchangeRecorder> recorder;
    // The WHOIS answers of the batch the run belongs to, by range; none
    // for a run of its own.
    std::shared_ptr<WhoisRanges> whoisRanges;
};

// The clients one phase (or one part of a phase) works with, made on the
// thread that uses them (their sockets live there), each handed the stop
// token of the work. Their log lines and error messages go to the output
// that a Recording names.
class RunClients
{
public:
    RunClients(RunShared shared, StopToken stop, std::shared_ptr<EventChannel> live = {});
    ~RunClients();
    RunClients(const RunClients &) = delete;
    RunClients &operator=(const RunClients &) = delete;

    Dns dns;
    Whois whois;

    const RunShared &shared() const { return run; }
    const QString &domain() const { return run.domain; }
    const StopToken &stop() const { return token; }
    bool stopped() const { return token.stopRequested(); }

    // While it lives, out receives the clients' lines and errors, and its
    // events go live to whoever waits for this work.
    class Recording
    {
    public:
        Recording(RunClients &clients, PhaseOutput &out);
        ~Recording();
        Recording(const Recording &) = delete;
        Recording &operator=(const Recording &) = delete;

    private:
        RunClients &clients;
        PhaseOutput *previous;
    };

private:
    RunShared run;
    StopToken token;
    std::shared_ptr<EventChannel> live;
    PhaseOutput *sink = nullptr;
};

// Work that runs beside its caller on the run's pool, with clients of its
// own and a stop of its own that the caller's stop reaches. Its events wait
// until the caller takes them, at the point where it would have made them
// itself, so that the log reads as if everything had run in order.
class Aside
{
public:
    using Work = std::function<void(PhaseOutput &out, RunClients &own)>;

    // Starts work at once (or as soon as the pool has a thread). onNews,
    // when given, is called from the work's thread after each event and
    // when the work ends.
    Aside(const RunShared &shared, const StopToken &parent, Work work, std::function<void()> onNews = {});
    // Work not taken is stopped and waited for; what it found is dropped.
    ~Aside();
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;

    // Waits for the work, appending its events to into as they come; false
    // (at once, without waiting for the work) when it was asked to stop.
    bool takeInto(PhaseOutput &into);
    // The events so far, without waiting; *done once the work has ended.
    QList<RunEvent> takeEvents(bool *done);
    // True once the work has ended (its output is complete).
    bool ended();
    // Asks the work to stop (it ends within its clients' reaction time).
    void stop() { own.requestStop(); }
    bool stopRequested() const { return own.stopRequested(); }

private:
    void execute();

    RunShared shared;
    StopSource own;
    Work work;
    std::function<void()> onNews;
    std::shared_ptr<EventChannel> channel;
    std::unique_ptr<QRunnable> runnable;

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Set while takeInto() runs the work on its own thread.
    PhaseOutput *takerOutput = nullptr;
};

// Items of a list each worked on beside the caller, at most atOnce at a
// time, and taken in the list's order: for each index in turn its events
// are appended to out, then take(index) is called on the caller's thread.
// False once the caller is asked to stop.
bool runInOrder(PhaseOutput &out, RunClients &clients, int count, int atOnce,
                const std::function<void(int index, PhaseOutput &out, RunClients &own)> &work,
                const std::function<void(int index)> &take);

#endif
