#ifndef NAMESERVERJUDGES_H
#define NAMESERVERJUDGES_H

#include "dnsdelegation.h"
#include "dnsruncache.h"
#include "localresolution.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class DnsResponse;

// What the name-server check concludes from the replies it gathered: pure
// functions of the replies, each with its own table of cases.
namespace NameServerJudges {

using Note = LocalResolution::Note;
using Verdict = LocalResolution::Verdict;

// What one address of one name server said to the SOA, NS and DNSKEY
// questions about the zone (null: no reply).
struct AddressReplies
{
    QString name;
    QString address;
    const DnsResponse *soa = nullptr;
    const DnsResponse *ns = nullptr;
    const DnsResponse *dnskey = nullptr;
    // The replies came only once asked without EDNS (FORMERR, NOTIMP,
    // BADVERS or silence to it).
    bool noEdns = false;
    // The SOA asked over TCP (RFC 7766): whether it was asked, and its reply.
    bool tcpAsked = false;
    const DnsResponse *tcpSoa = nullptr;
};

// Authoritative for the zone: NOERROR, AA, and an answer of the asked type
// for the zone itself. A referral back to the parent or a cached answer
// has no AA; a server that does not serve the zone answers REFUSED.
bool speaksFor(const DnsResponse *reply, quint16 type, const QString &zone);

// How a server's reply to a question about the zone's apex reads, as
// resolvers take it: the zone's answer (with AA, or without it from a
// server that does not recurse), a recursive server's (RA set, AA clear),
// nothing at all (no record in any section), or none of the zone's.
enum class ReplyKind { Authoritative, WithoutAa, Recursive, Empty, NotTheZones };
ReplyKind replyKind(const DnsResponse &reply, quint16 type, const QString &zone);

struct AnswersVerdict : Verdict
{
    // The first address that speaks for the zone ("" when none), and its
    // DNSKEY reply when it gave one.
    QString authoritativeName;
    QString authoritativeAddress;
    const DnsResponse *dnskey = nullptr;
};
// Each address that does not answer or does not serve the zone, answers
// without AA, is a recursive server, gives empty replies, does not speak
// EDNS or not TCP; then the serials: one, or which server has which. When
// no address answers the way resolvers ask (the zone's answer, over EDNS),
// the recursive and EDNS findings are errors and zone-unusable is added.
AnswersVerdict answers(const QString &zone, const QVector<AddressReplies> &replies);

// A zone whose name servers have addresses, none of them IPv4
// (addresses: every address of every server, both families).
Verdict ipv4(const QString &zone, const QStringList &addresses);

// The parent's NS set against the zone's (either may be empty: nothing to say).
Verdict nsSets(QStringList parentNames, QStringList zoneNames);

// A name server's glue at the parent against its own A record in the zone.
Verdict glue(const QString &server, QStringList glue, QStringList own);

// The parent's DS (dsReply) against the zone's keys (dnskeyReply, from a
// server that speaks for the zone; null when none does).
Verdict ds(const QString &zone, const DnsResponse &dsReply, const DnsResponse *dnskeyReply);

// Servers of the zone that the walk for type (A or AAAA) found lame (a
// referral sideways, upward or to themselves instead of the answer), from
// the run's walk notes: each once, named as the delegation names it. A
// server the run also found lame for the zone's SOA or NS does not serve
// the zone at all, which the name-server check reports; it is left out.
Verdict typeLameness(const QString &zone, quint16 type, const QVector<DnsRunCache::ServerNote> &runNotes,
                     const DnsDelegation &delegation);

} // namespace NameServerJudges

#endif
