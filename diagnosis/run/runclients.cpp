#include "runclients.h"

#include "advice.h"
#include "dnsruncache.h"

#include <QRunnable>
#include <QThreadPool>

#include <deque>

RunClients::RunClients(RunShared shared, StopToken stop, std::shared_ptr<EventChannel> live)
    : run(std::move(shared)), token(std::move(stop)), live(std::move(live))
{
    if (run.cache)
        dns.setRunCache(run.cache);
    dns.setStopToken(token);
    whois.setStopToken(token);
    dns.setRecorder(run.recorder);
    whois.setRecorder(run.recorder);
    whois.setRanges(run.whoisRanges);
    // The clients live on this thread and report synchronously, so their
    // lines keep their place among the work's own.
    QObject::connect(&dns, &Dns::log, [this](const QString &line) {
        if (sink)
            sink->log(line);
    });
    // The clients report failures as catalogue codes; the user reads the text.
    QObject::connect(&dns, &Dns::error, [this](const QString &code, const QStringList &args) {
        if (sink)
            sink->error(Advice::text(code, args));
    });
    QObject::connect(&whois, &Whois::log, [this](const QString &line) {
        if (sink)
            sink->log(line);
    });
    QObject::connect(&whois, &Whois::error, [this](const QString &code, const QStringList &args) {
        if (sink)
            sink->error(Advice::text(code, args));
    });
}

RunClients::~RunClients() = default;

RunClients::Recording::Recording(RunClients &clients, PhaseOutput &out)
    : clients(clients), previous(clients.sink)
{
    clients.sink = &out;
    out.setLive(clients.live);
}

RunClients::Recording::~Recording()
{
    clients.sink = previous;
}

Aside::Aside(const RunShared &shared, const StopToken &parent, Work work, std::function<void()> onNews)
    : shared(shared), own(parent), work(std::move(work)), onNews(std::move(onNews))
{
    // Each event wakes the waiter; the lock makes sure a waiter that has
    // just found nothing new is already asleep when it is woken.
    channel = std::make_shared<EventChannel>([this] {
        // Run here by its taker (no pool thread was free): each event goes
        // on to the taker's output at once, as it would from the pool, so
        // that what the part waits for shows while it waits.
        if (takerOutput)
            takerOutput->append(channel->takeEvents());
        {
            std::lock_guard lock(mutex);
        }
        changed.notify_all();
        if (this->onNews)
            this->onNews();
    });
    runnable.reset(QRunnable::create([this] { execute(); }));
    runnable->setAutoDelete(false);
    shared.pool->start(runnable.get());
}

Aside::~Aside()
{
    // Never started: nothing to wait for.
    if (shared.pool->tryTake(runnable.get()))
        return;
    own.requestStop();
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return done; });
}

void Aside::execute()
{
    {
        RunClients clients(shared, own.token(), channel);
        PhaseOutput out;
        const RunClients::Recording recording(clients, out);
        work(out, clients);
    }
    channel->close();
    // The last touch of this object: the destructor may go on at once.
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

bool Aside::ended()
{
    std::lock_guard lock(mutex);
    return done;
}

QList<RunEvent> Aside::takeEvents(bool *isDone)
{
    bool closed = false;
    QList<RunEvent> fresh = channel->takeEvents(&closed);
    *isDone = closed;
    return fresh;
}

bool Aside::takeInto(PhaseOutput &into)
{
    // A pool that has no thread free for it would leave us waiting for a
    // thread that may be ours: the work then runs here and now.
    if (shared.pool->tryTake(runnable.get())) {
        // No pool thread will touch it now: only this one reads takerOutput.
        takerOutput = &into;
        execute();
        takerOutput = nullptr;
    }
    const StopToken stop = own.token();
    const StopToken::Callback wake = stop.wakeOnStop(mutex, changed);
    for (;;) {
        bool closed = false;
        into.append(channel->takeEvents(&closed));
        if (closed)
            return !stop.stopRequested();
        if (stop.stopRequested())
            return false;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return channel->hasNews() || stop.stopRequested(); });
    }
}

bool runInOrder(PhaseOutput &out, RunClients &clients, int count, int atOnce,
                const std::function<void(int, PhaseOutput &, RunClients &)> &work,
                const std::function<void(int)> &take)
{
    std::deque<std::unique_ptr<Aside>> running;
    int started = 0;
    for (int next = 0; next < count; ++next) {
        while (started < count && int(running.size()) < atOnce) {
            const int index = started++;
            running.push_back(std::make_unique<Aside>(
                clients.shared(), clients.stop(),
                [&work, index](PhaseOutput &own, RunClients &ownClients) { work(index, own, ownClients); }));
        }
        const std::unique_ptr<Aside> item = std::move(running.front());
        running.pop_front();
        if (!item->takeInto(out))
            return false;
        take(next);
    }
    return true;
}
