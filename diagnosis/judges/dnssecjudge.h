#ifndef DNSSECJUDGE_H
#define DNSSECJUDGE_H

#include "chain.h"
#include "clockcheck.h"
#include "localresolution.h"

#include <QString>

// What the DNSSEC check concludes from a validated chain: log lines and
// findings, a pure function of the chain's result (its own table of cases).
namespace DnssecJudge {

using Note = LocalResolution::Note;
using Verdict = LocalResolution::Verdict;

// A warning this long before the earliest signature runs out: re-signing
// usually runs daily, so three days means it has stopped.
constexpr qint64 expiringWithinSeconds = 3 * 24 * 3600;

struct Input
{
    QString zone;
    bool zoneHasDs = false;  // the parent holds a DS for the zone
    Chain::Result chain;
    qint64 now = 0;          // seconds since 1970, this computer's clock
    // This computer's clock against an exact one (seconds, positive: ahead);
    // clockKnown false when nothing told.
    bool clockKnown = false;
    qint64 clockOffset = 0;
};

// A zone without a DS stays silent (the name-server check says "DNSSEC is
// not enabled") unless its parent is signed and does not prove the DS away.
// A date fault while the clock is off names the clock instead.
Verdict judge(const Input &in);

// True when a verdict depends on this computer's clock: a date fault, or
// an expiration close enough to warn about.
bool datesMatter(const Input &in);

// A moment as the rows give it: DD.MM.YYYY HH:MM in local time.
QString rowDate(qint64 secondsSinceEpoch);

} // namespace DnssecJudge

#endif
