#ifndef NAMESERVERJUDGES_H
#define NAMESERVERJUDGES_H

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
};

// Authoritative for the zone: NOERROR, AA, and an answer of the asked type
// for the zone itself. A referral back to the parent or a cached answer
// has no AA; a server that does not serve the zone answers REFUSED.
bool speaksFor(const DnsResponse *reply, quint16 type, const QString &zone);

struct AnswersVerdict : Verdict
{
    // The first address that speaks for the zone ("" when none), and its
    // DNSKEY reply when it gave one.
    QString authoritativeName;
    QString authoritativeAddress;
    const DnsResponse *dnskey = nullptr;
};
// Each address that does not answer or does not serve the zone, then the
// serials: one, or which server has which.
AnswersVerdict answers(const QString &zone, const QVector<AddressReplies> &replies);

// The parent's NS set against the zone's (either may be empty: nothing to say).
Verdict nsSets(QStringList parentNames, QStringList zoneNames);

// A name server's glue at the parent against its own A record in the zone.
Verdict glue(const QString &server, QStringList glue, QStringList own);

// The parent's DS (dsReply) against the zone's keys (dnskeyReply, from a
// server that speaks for the zone; null when none does).
Verdict ds(const QString &zone, const DnsResponse &dsReply, const DnsResponse *dnskeyReply);

} // namespace NameServerJudges

#endif
