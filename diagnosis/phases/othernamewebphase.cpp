#include "phases.h"

#include "dnsdelegation.h"
#include "namepaths.h"
#include "webchain.h"

namespace WebChain {

// The run's other name in the browser: its front page over http, its
// redirects and https, as the run's own name is checked; a redirect to the
// run's own name ends it there (the run's own chain checks that).
QList<Finding> followOtherName(PhaseOutput &out, RunClients &clients, const StopToken &stop, const RunFacts &in)
{
    QList<Finding> found;
    const QString apex = in.nsDelegation ? in.nsDelegation->zone : in.zone;
    const QString other = NamePaths::otherName(in.domain, in.zone, apex);
    if (other.isEmpty())
        return found;
    Options options;
    options.name = other;
    options.tag.insert(NamePaths::otherNameFact(), other);
    options.handOverTo = in.zone;
    options.quietWhenNameMissing = !NamePaths::missingCode(other, apex).isEmpty();
    options.held = &found;
    follow(out, clients, stop, other, options);
    return found;
}

} // namespace WebChain

// The other name's records, then its page (checked by the web phase beside
// the run's own page, the fact OtherNamePage), as one row of the run.
PhaseOutput otherNamePhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out = otherNameRecordsPhase(in, clients, stop);
    if (in.otherNamePage && !stop.stopRequested())
        out.append(*in.otherNamePage);
    return out;
}
