#ifndef PHASERUNNER_H
#define PHASERUNNER_H

#include "finding.h"
#include "phaseoutput.h"
#include "phaseprogress.h"
#include "runclients.h"
#include "runfacts.h"
#include "stoptoken.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A phase: a function of the facts its row reads, with clients of its own,
// that returns what it found (the facts its row writes among them).
using PhaseFunction = PhaseOutput (*)(const RunFacts &in, RunClients &clients, const StopToken &stop);

// One row of a run's phase table.
struct PhaseRow
{
    const char *id;        // stable: the step signal and the front ends name the phase by it
    PhaseFunction run;
    Facts reads;           // the phase starts once every one of these is written
    Facts writes;          // the only facts it may set
};

// Runs a table of phases: each on the run's pool as soon as the facts it
// reads are written, and each one's output shown in the table's order, so
// that the log, the findings and the progress read as if the phases had
// run one after another. The phase whose turn it is shows its events as
// they come. The caller's thread sleeps until a phase has news.
class PhaseRunner
{
public:
    struct Sinks
    {
        std::function<void(const QString &line)> log;
        std::function<void(const QString &phase, PhaseState state, const QString &text)> step;
        std::function<void(const QString &message)> error;
    };
    // What the run adds when a phase ends it early, before that phase is
    // closed: the finding that says why, a log line, a message.
    using EarlyEnd = std::function<void(PhaseEnd end, const RunFacts &facts, PhaseOutput &out)>;

    struct Outcome
    {
        RunFacts facts;
        PhaseEnd end = PhaseEnd::Continue;
        bool stopped = false;   // asked to stop: nothing after that was shown
    };

    explicit PhaseRunner(Sinks sinks);

    // A line of the run itself, outside any phase.
    void log(const QString &line);
    Outcome run(const PhaseRow *rows, int count, RunFacts facts, const RunShared &shared, const StopToken &stop,
                const EarlyEnd &earlyEnd = {});

    const QList<Finding> &findings() const { return found; }
    const QStringList &logLines() const { return lines; }

private:
    // Shows one event of the phase under way.
    void show(const RunEvent &event, const QString &phase);
    void closePhase(const QString &phase);

    Sinks sinks;
    QList<Finding> found;
    QStringList lines;
    qsizetype phaseFirstFinding = 0;
};

#endif
