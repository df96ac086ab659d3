#ifndef CHAIN_H
#define CHAIN_H

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class DnsResponse;

// The chain of trust from the root's key down to one zone's records, as a
// validating resolver walks it (RFC 4035 5): at each cut the parent's
// signed DS (or its signed proof that there is none), the child's DNSKEY
// set signed by a key a DS names, then the zone's record sets signed by
// the zone's keys. Pure: it judges replies gathered elsewhere.
namespace Chain {

// One zone of the chain: the parent's reply to "zone DS" (null for the root,
// or when no parent server answered) and the zone's own reply to "zone
// DNSKEY", each asked with DO set.
struct Cut
{
    QString zone;  // "" for the root
    std::shared_ptr<const DnsResponse> ds;
    std::shared_ptr<const DnsResponse> dnskey;
};

struct Input
{
    QVector<Cut> cuts;  // from the root down; the last is the zone checked
    // Other replies of the zone's servers (SOA, NS, A, AAAA, CNAME of the
    // zone and its www, negative ones with their NSEC or NSEC3), with DO.
    QVector<std::shared_ptr<const DnsResponse>> zoneReplies;
    QStringList anchor;  // the root's DS records ("20326 8 2 E06D...")
    qint64 now = 0;      // seconds since 1970
};

enum class State { Secure, Insecure, Bogus, Indeterminate };

// Why a chain is bogus: the first fault met, from the root down.
enum class Fault {
    None,
    Expired,           // a signature's expiration has passed
    NotYetValid,       // a signature's inception is still to come
    KeyNotSigning,     // no key a DS names signs the DNSKEY set
    BadSignature,      // the signatures of a set do not verify
    MissingSignature,  // a set of a signed zone without a signature
    NoDenial,          // no DS, and nothing proves there is none
};

// Why a chain is insecure.
enum class Insecurity {
    None,
    NoDs,                  // the parent proves there is no DS
    UnsupportedAlgorithm,  // every DS names an algorithm not checked here
    UnsupportedDigest,     // every DS has a digest type not computed here
};

struct Result
{
    State state = State::Indeterminate;
    Insecurity insecurity = Insecurity::None;
    quint8 unsupported = 0;  // the algorithm or digest type of an insecure chain
    // The log line's reason: "no DS at ru", "algorithm 12 not supported",
    // "signature of good.ru A expired on 2026-12-01 00:00 UTC", ...
    QString reason;
    Fault fault = Fault::None;
    QString subject;   // the owner and type at fault, "good.ru A"
    QString zoneAt;    // the zone whose data is at fault ("" the root)
    qint64 when = 0;   // the expiration or inception for Expired, NotYetValid
    quint16 dsTag = 0; // the DS of KeyNotSigning
    bool dsKeyInZone = false;  // KeyNotSigning: the DS's key is in the DNSKEY set
    // Insecure or bogus at the last cut only: the zone's own delegation.
    bool atZone = false;
    // The zones validated, ". > ru > good.ru".
    QString chain;
    // The earliest moment a signature the chain relies on runs out (0: none).
    qint64 earliestExpiration = 0;
    QString earliestSubject;
};

Result validate(const Input &input);

// A date as the log lines give it: "2026-12-01 00:00 UTC".
QString logDate(qint64 secondsSinceEpoch);

} // namespace Chain

#endif
