#include "phaserunner.h"

#include "advice.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

PhaseRunner::PhaseRunner(Sinks sinks)
    : sinks(std::move(sinks))
{
}

void PhaseRunner::log(const QString &line)
{
    lines << line;
    if (sinks.log)
        sinks.log(line);
}

void PhaseRunner::show(const RunEvent &event, const QString &phase)
{
    switch (event.kind) {
    case RunEvent::Kind::Log:
        log(event.text);
        break;
    case RunEvent::Kind::Step:
        if (sinks.step)
            sinks.step(phase, PhaseState::Running, Advice::text(event.text, event.args));
        break;
    case RunEvent::Kind::Error:
        if (sinks.error)
            sinks.error(event.text);
        break;
    case RunEvent::Kind::Finding:
        found << event.finding;
        break;
    }
}

void PhaseRunner::closePhase(const QString &phase)
{
    // A phase takes the state of the worst finding it added.
    PhaseState state = PhaseState::Passed;
    for (qsizetype i = phaseFirstFinding; i < found.size(); ++i) {
        if (found.at(i).severity == Finding::Severity::Error)
            state = PhaseState::Error;
        else if (found.at(i).severity == Finding::Severity::Warning && state != PhaseState::Error)
            state = PhaseState::Warning;
    }
    phaseFirstFinding = found.size();
    if (sinks.step)
        sinks.step(phase, state, QString());
}

PhaseRunner::Outcome PhaseRunner::run(const PhaseRow *rows, int count, RunFacts facts, const RunShared &shared,
                                      const StopToken &stop, const EarlyEnd &earlyEnd)
{
    Outcome outcome;
    // Woken by every event of every phase, by each phase's end and by a stop.
    std::mutex mutex;
    std::condition_variable changed;
    quint64 news = 0;
    auto wake = [&] {
        {
            std::lock_guard lock(mutex);
            ++news;
        }
        changed.notify_all();
    };
    const StopToken::Callback wakeOnStop = stop.onStop(wake);

    struct Slot
    {
        PhaseOutput result;   // written by the phase's thread before it ends
        bool learned = false; // its facts are the run's
        qsizetype shown = 0;  // its events shown so far
    };
    std::vector<Slot> outputs(count);
    Facts written;
    // Last, so that phases still running are stopped and waited for before
    // what they write to goes.
    std::vector<std::unique_ptr<Aside>> tasks(count);

    auto startReady = [&] {
        for (int i = 0; i < count; ++i) {
            if (tasks[i] || (rows[i].reads & ~written))
                continue;
            tasks[i] = std::make_unique<Aside>(
                shared, stop,
                [&outputs, row = rows[i], i, in = facts](PhaseOutput &, RunClients &own) {
                    outputs[i].result = row.run(in, own, own.stop());
                },
                wake);
        }
    };
    auto learn = [&](int i) {
        Slot &slot = outputs[i];
        if (slot.learned)
            return;
        slot.learned = true;
        Q_ASSERT_X(!(slot.result.facts.held() & ~rows[i].writes), rows[i].id,
                   "a phase set a fact its row does not write");
        if (slot.result.end != PhaseEnd::Continue)
            return;
        facts.take(slot.result.facts, rows[i].writes);
        written |= rows[i].writes;
    };

    int next = 0;
    bool begun = false;
    quint64 seen = 0;
    startReady();
    while (next < count) {
        if (stop.stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        const QString id = QLatin1String(rows[next].id);
        if (!begun) {
            if (sinks.step)
                sinks.step(id, PhaseState::Running, QString());
            begun = true;
        }
        // Phases that ended out of turn hand on their facts at once, so
        // that those that read them can start.
        for (int i = 0; i < count; ++i) {
            if (tasks[i] && !outputs[i].learned && tasks[i]->ended())
                learn(i);
        }
        startReady();
        Q_ASSERT_X(tasks[next], rows[next].id, "a phase reads a fact that no row above it writes");

        bool done = false;
        for (const RunEvent &event : tasks[next]->takeEvents(&done)) {
            show(event, id);
            ++outputs[next].shown;
        }
        if (done) {
            learn(next);
            // What the phase did not pass on as it went (it kept no channel).
            const QList<RunEvent> &all = outputs[next].result.events;
            for (qsizetype e = outputs[next].shown; e < all.size(); ++e)
                show(all.at(e), id);
            const PhaseEnd end = outputs[next].result.end;
            if (end != PhaseEnd::Continue) {
                facts.take(outputs[next].result.facts, rows[next].writes);
                PhaseOutput last;
                if (earlyEnd)
                    earlyEnd(end, facts, last);
                for (const RunEvent &event : std::as_const(last.events))
                    show(event, id);
                closePhase(id);
                outcome.facts = facts;
                outcome.end = end;
                return outcome;
            }
            closePhase(id);
            ++next;
            begun = false;
            continue;
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return news != seen || stop.stopRequested(); });
        seen = news;
    }
    outcome.facts = facts;
    return outcome;
}
