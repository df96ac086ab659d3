#ifndef RUNCONTEXT_H
#define RUNCONTEXT_H

#include "finding.h"
#include "phaseprogress.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class Dns;
struct DnsDelegation;
class DnsResponse;
class DnsRunCache;
class RunTask;
class Whois;

// What the phases of a run learn for the later ones. Each field is set by
// one phase; the responses are shared read-only, so that phases going ahead
// on threads of their own (RunTask) can each hold a copy of the facts.
struct RunFacts
{
    // The name the checks ask about: the requested domain until the
    // delegation phase settles on the zone that holds it.
    QString zone;

    // The authoritative and the ISP's answers, for the later phases.
    std::shared_ptr<const DnsResponse> recursiveNs;
    std::shared_ptr<const DnsResponse> providerNs;
    std::shared_ptr<const DnsResponse> recursiveA;
    std::shared_ptr<const DnsResponse> providerA;
    // The same for AAAA; null when that lookup got no answer.
    std::shared_ptr<const DnsResponse> recursiveAaaa;
    std::shared_ptr<const DnsResponse> providerAaaa;
    // The referral into the zone that the NS walk followed; null when the
    // root's servers answered or no walk ran.
    std::shared_ptr<const DnsDelegation> nsDelegation;

    // The message of an early end that leaves no diagnosis (not delegated,
    // a zone without an answer); empty otherwise.
    QString fatalMessage;

    // Takes every fact that `after` holds and `before` did not: what one
    // phase, started with `before`, found out.
    void takeNew(const RunFacts &before, const RunFacts &after);
};

// What every phase of one diagnosis run works over: the domain, the run's
// clients, the log sink, the interruption check, the findings so far and
// what earlier phases left for later ones. No widget is involved; a run
// can be driven by the window's worker or by any other caller.
class RunContext : public RunFacts
{
public:
    using LogSink = std::function<void(const QString &)>;
    using Interruption = std::function<bool()>;
    // Receives each step of the run: the phase's id, its state and, while it
    // runs, what it does now (Russian, from the catalogue).
    using StepSink = std::function<void(const QString &phase, PhaseState state, const QString &text)>;
    // Receives each error message of the run's clients, for a box.
    using ErrorSink = std::function<void(const QString &)>;

    RunContext(const QString &domain, Dns &dns, Whois &whois, LogSink logSink,
               Interruption interruption);
    ~RunContext();
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    // The domain as handed to the run; never changes.
    const QString requestedDomain;

    Dns &dns;
    Whois &whois;
    // What the run's DNS clients learn; every Dns object a phase makes for
    // the run gets it too (Dns::setRunCache()).
    std::shared_ptr<DnsRunCache> dnsCache;

    // One English line for the technical log (also kept for the result).
    void log(const QString &line);
    // An error message for the user (the run's clients send theirs here).
    void setErrorSink(ErrorSink sink) { errorSink = std::move(sink); }
    void error(const QString &message);
    // True once the run has been asked to stop.
    bool interrupted() const;

    // Progress. Whoever runs the phases names the one under way; the phase
    // reports what it does now (the catalogue's step code, %1... from args)
    // at its start and before each wait that may take long.
    void setStepSink(StepSink sink) { stepSink = std::move(sink); }
    void beginPhase(const QString &id);
    void step(const QString &code, const QStringList &args = {});
    // Ends the phase under way; its state follows from the findings added
    // since beginPhase().
    PhaseState endPhase();

    void add(const Finding &finding);
    // A finding of the catalogue's code, its advice filled from args.
    void add(const QString &code, const QVariantMap &facts = {}, const QStringList &args = {});
    const QList<Finding> &findings() const { return found; }
    const QStringList &logLines() const { return lines; }

private:
    friend class RunTask;
    // The context of a part of a run that goes ahead on a thread of its own
    // (RunTask): it starts from the run's facts as they stood, and what it
    // logs, its errors and its steps go to the task, which hands them on in
    // order; it stops when its thread or the run is asked to.
    RunContext(const QString &domain, const RunFacts &facts, std::shared_ptr<DnsRunCache> cache,
               Interruption runInterruption, Dns &dns, Whois &whois, RunTask *task);

    RunTask *task = nullptr;
    LogSink logSink;
    ErrorSink errorSink;
    Interruption interruption;
    StepSink stepSink;
    QString currentPhase;
    qsizetype phaseFirstFinding = 0;
    QList<Finding> found;
    QStringList lines;
};

#endif
