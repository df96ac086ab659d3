#ifndef DNSSCRUBBER_H
#define DNSSCRUBBER_H

#include <QString>

struct DnsQuestion;
class DnsResponse;

// What a walk makes of one reply from a server it asked as the server of one
// zone (after Unbound's iter_scrub.c and iter_resptype.h): first scrub()
// drops what that server may not speak for, then classify() names the kind
// of reply left, and the walk acts on the kind alone.
namespace DnsScrubber {

// A reply of the zone's server is its answer whether or not it carries AA,
// as resolvers take it, as long as the server does not recurse (RA clear)
// and does not refer below: the walk marks a non-AA one for the checks.
enum class Kind {
    Answer,         // records for the question (or the CNAME chain from it)
    NoData,         // the name exists, no record of this type (AA, or the zone's SOA)
    NameError,      // the name does not exist (AA, or the zone's SOA)
    Referral,       // NS records for a zone strictly below the one asked, at or above the name
    Lame,           // the server does not serve the zone: sideways, upward or self referral, no SOA
    RecursionLame,  // RA set, AA clear, no referral down: a recursive server's view, not the zone's
    ErrorCode,      // FORMERR, SERVFAIL, NOTIMP, REFUSED and the rest
};

// Decided on the reply as it came, before scrub(): an empty answer whose
// authority NS set names a zone that is not on the way down from zone to
// the name (sideways), zone's parent or above (upward), or zone itself
// without AA (self), and no SOA: the server does not serve the zone, even
// with AA set. scrub() would drop those NS records and leave what looks
// like an authoritative "no data".
bool lameAsItCame(const DnsResponse &reply, const DnsQuestion &question, const QString &zone);

// NOERROR with no record in any section: not a proper negative answer
// (RFC 2308 2.2 wants the SOA), taken only when no other server answers.
bool entirelyEmpty(const DnsResponse &reply);

// The zones strictly below zone that the reply's authority section names
// in NS records (before scrub(): a cut below a CNAME's target is not on
// the way to the question's name and would be dropped).
QStringList cutsBelow(const DnsResponse &reply, const QString &zone);

// Drops the asked type's records of CNAME targets at or below one of cuts:
// the server of the zone above a cut does not speak for them (its copy is
// glue or stale), a server of the target's own zone is asked instead.
// Returns how many went.
int dropBelowCuts(DnsResponse &reply, const DnsQuestion &question, const QStringList &cuts);

// Removes records of other classes than IN, answer records outside the
// question's name and CNAME chain and type, authority records other than
// NS and SOA for zones below zone and at or above the name, and additional
// records outside zone. Returns how many went.
int scrub(DnsResponse &reply, const DnsQuestion &question, const QString &zone);

Kind classify(const DnsResponse &reply, const QString &zone);

// Where the CNAME chain of an answer ends without a record of the asked
// type: the name to ask next, or a null string when the answer is whole.
// *loop tells that the chain leads back into itself.
QString chainTarget(const DnsResponse &answer, const DnsQuestion &question, bool *loop);

// The zone a referral from zone's server points to: the owner of its first
// NS record below zone.
QString referralZone(const DnsResponse &referral, const QString &zone);

} // namespace DnsScrubber

#endif
