#ifndef DENIAL_H
#define DENIAL_H

#include <QByteArray>
#include <QString>
#include <QVector>

namespace record {
class NSEC;
class NSEC3;
}

// Authenticated denial of existence (RFC 4035 5.4, RFC 5155 8): what the
// NSEC and NSEC3 records of a negative answer prove. The records handed in
// must already be checked against the zone's keys.
namespace Denial {

// The only NSEC3 hash algorithm there is: SHA-1 (RFC 5155 11).
constexpr quint8 nsec3Sha1 = 1;

// The NSEC3 hash of name: SHA-1 over the name's canonical wire form and the
// salt, then over the result and the salt again, iterations more times
// (RFC 5155 5).
QByteArray nsec3Hash(const QString &name, const QByteArray &salt, quint16 iterations);

// The hash an NSEC3 owner's first label carries (base32hex, RFC 4648 7);
// empty when the label is not one.
QByteArray ownerHash(const QString &nsec3Owner);

// True when an NSEC with owner and next covers name: it lies strictly
// between them in canonical order, the last NSEC of the zone reaching
// round to the apex (RFC 4034 4.1.1).
bool nsecCovers(const QString &owner, const QString &next, const QString &name);
// The same for NSEC3 hashes (RFC 5155 7.2.1).
bool hashCovers(const QByteArray &ownerHash, const QByteArray &nextHash, const QByteArray &hash);

// What the records say about a DS at child, a delegation in parentZone.
enum class NoDs {
    Proven,     // an NSEC or NSEC3 for child without DS (RFC 4035 5.2, RFC 5155 8.6)
    OptOut,     // an opt-out NSEC3 covers child: it may be unsigned (RFC 5155 6)
    NotProven,  // nothing proves it
};
NoDs dsAbsence(const QString &child, const QString &parentZone, const QVector<const record::NSEC *> &nsecs,
               const QVector<const record::NSEC3 *> &nsec3s);

} // namespace Denial

#endif
