#ifndef CANONICAL_H
#define CANONICAL_H

#include <QByteArray>
#include <QString>
#include <QVector>

class DnsRecord;
namespace record {
class RRSIG;
}

// The canonical forms signatures are made over (RFC 4034 6).
namespace Canonical {

// A dotted name in wire form, each label after its length, then the root's
// zero; lowerCase folds ASCII letters only (RFC 4034 6.2, RFC 4343 3).
QByteArray nameWire(const QString &name, bool lowerCase = true);

// The labels an RRSIG counts for owner: the root and a leading "*" do not
// count (RFC 4034 3.1.3).
int labelCount(const QString &owner);

// -1, 0 or 1 as a sorts before, equals or after b in canonical DNS name
// order (RFC 4034 6.1): label by label from the right, each label as
// lower-case octets, a missing label first.
int compareNames(const QString &a, const QString &b);

// A record's data in canonical form (RFC 4034 6.2): the names inside the
// data of the types 6.2 lists lower-cased, no compression. Types without a
// record class give the data bytes as they came (RFC 3597 7). *ok is false
// for data that cannot be rebuilt from its fields (an unparsable address).
QByteArray rdata(const DnsRecord &record, bool *ok = nullptr);

// The octets an RRSIG signs (RFC 4034 3.1.8.1): its own data up to the
// signature, then each record of the set in canonical form and order
// (RFC 4034 6.3: sorted by data, duplicates once), with the RRSIG's
// original TTL and, for a wildcard expansion, the owner "*." + the
// rightmost labels the RRSIG counts (RFC 4035 5.3.2). Empty when a record's
// data cannot be rebuilt.
QByteArray signedData(const record::RRSIG &signature, const QVector<const DnsRecord *> &rrset);

// The owner the signature was made for: owner itself, or the wildcard it was
// expanded from when the RRSIG counts fewer labels (RFC 4035 5.3.2); a null
// string when the RRSIG counts more labels than owner has.
QString signedOwner(const QString &owner, int rrsigLabels);

} // namespace Canonical

#endif
