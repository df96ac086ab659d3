#ifndef CACHEEXPIRY_H
#define CACHEEXPIRY_H

#include "finding.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

class DnsResponse;
class PhaseOutput;

// How long the ISP's resolver will go on handing out the copy it holds: a
// caching resolver answers with the time its copy has left, counted down
// (RFC 1035 section 7.4; for a cached "no such records", RFC 2308 section 5).
namespace CacheExpiry {

struct Remaining
{
    bool known = false;     // false: the answer carries nothing to tell by
    bool negative = false;  // a cached NXDOMAIN or NODATA
    quint32 seconds = 0;
};

// From the ISP's answer: with answer records, the smallest of their TTLs
// (the first of them to expire ends the old view); without, the first SOA
// record of the authority section gives min(its TTL, its MINIMUM field).
Remaining fromProviderAnswer(const DnsResponse &answer);

// The time left as the report says it: whole minutes, rounded up, at least
// one; "4 мин", "1 ч 5 мин", "2 ч".
QString durationText(qint64 seconds);

// The moment `seconds` after `now`, for the report: local time "HH:mm",
// rounded up to the next whole minute so that it is never too early.
QString localClockText(const QDateTime &now, qint64 seconds);

// The same moment for the log: UTC, "yyyy-MM-ddTHH:mm:ss" (the log's stamps).
QString utcText(const QDateTime &now, qint64 seconds);

// The cache warning of code for a view the ISP still holds: when its answer
// tells how long the copy lives, logs "- ISP DNS will keep the old <type>
// records for N s more (until ... UTC)" (type "negative" for a cached
// NXDOMAIN or NODATA) and appends the catalogue's "cache-expiry" sentence
// to the advice, with the time left among the facts.
Finding staleFinding(PhaseOutput &out, const QString &code, QVariantMap facts,
                     const DnsResponse &provider, const QString &typeName);

} // namespace CacheExpiry

#endif
