#ifndef DNSSEC_H
#define DNSSEC_H

#include <QByteArray>
#include <QString>

namespace record {
class DNSKEY;
class DS;
}

// What ties a parent's DS record to a zone's DNSKEY (RFC 4034): the key tag
// and the digest. Signatures are not checked here.
namespace Dnssec {

// DS digest types this system computes (RFC 4034 5.1.4, RFC 4509 2.1,
// RFC 6605 2).
constexpr quint8 digestSha1 = 1;
constexpr quint8 digestSha256 = 2;
constexpr quint8 digestSha384 = 4;

// The key tag of a DNSKEY's record data (RFC 4034 appendix B; B.1 for
// algorithm 1).
quint16 keyTag(const QByteArray &dnskeyRdata);
quint16 keyTag(const record::DNSKEY &key);

// A name in canonical wire form: lower-case labels, each after its length,
// then the root's zero (RFC 4034 6.2).
QByteArray canonicalName(const QString &name);

// The DS digest of owner's key (RFC 4034 5.1.4): the hash of the owner name
// in canonical wire form followed by the DNSKEY record data. Empty for a
// digest type this system does not compute.
QByteArray digest(const QString &owner, const QByteArray &dnskeyRdata, quint8 digestType);

// The digest type's name (IANA "DS RR Type Digest Algorithms"): "SHA-256",
// empty for a number without one.
QString digestName(quint8 digestType);

// True for a digest type digest() computes.
bool digestSupported(quint8 digestType);

// The DS owner's key would have at its parent, as dig prints a DS:
// "owner. TTL IN DS tag algorithm type DIGEST".
QString dsLine(const record::DNSKEY &key, quint8 digestType = digestSha256);

// True when ds names key: the same key tag and algorithm, and the digest
// over key's owner and data equals the DS digest.
bool matches(const record::DS &ds, const record::DNSKEY &key);

// Long hex or base64 text cut into pieces of 56 characters with a space
// between them, as dig prints DS digests and DNSKEY keys.
QString chunked(const QString &text);

} // namespace Dnssec

#endif
