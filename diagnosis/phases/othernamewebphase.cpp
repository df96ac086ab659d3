#include "phases.h"

#include "dnsdelegation.h"
#include "namepaths.h"
#include "webchain.h"

// The run's other name in the browser: its front page over http, its
// redirects and https, as the run's own name is checked. A problem both
// names share is one row, the run's own; one of this name alone names it.
PhaseOutput otherNameWebPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    const QString apex = in.nsDelegation ? in.nsDelegation->zone : in.zone;
    const QString other = NamePaths::otherName(in.domain, in.zone, apex);
    if (other.isEmpty())
        return out;
    WebChain::Options options;
    options.name = other;
    options.tag.insert(NamePaths::otherNameFact(), other);
    options.handOverTo = in.zone;
    options.quietWhenNameMissing = !NamePaths::missingCode(other, apex).isEmpty();
    QList<Finding> found;
    options.held = &found;
    WebChain::follow(out, clients, stop, other, options);
    if (found.isEmpty())
        return out;
    // A problem both names share (one web server, one certificate) is the
    // run's own row; this name's row says what only it meets.
    for (const Finding &f : NamePaths::notIn(found, in.webFindings))
        out.add(f);
    return out;
}

// The other name's records and its page side by side, as one row of the
// run: the records' lines first.
PhaseOutput otherNamePhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    const RunClients::Recording recording(clients, out);
    // Each part's events go to its own channel as they come (its clients'
    // recording), and from there into this phase's output in order.
    Aside records(clients.shared(), stop,
                  [in](PhaseOutput &, RunClients &own) { otherNameRecordsPhase(in, own, own.stop()); });
    Aside web(clients.shared(), stop, [in](PhaseOutput &, RunClients &own) { otherNameWebPhase(in, own, own.stop()); });
    if (records.takeInto(out))
        web.takeInto(out);
    return out;
}
