#ifndef SIGNATURE_H
#define SIGNATURE_H

#include <QByteArray>
#include <QString>

// Public-key checks of RRSIGs (RFC 4034 3.1.8), done by OpenSSL's libcrypto.
namespace Signature {

// DNSSEC algorithm numbers (IANA "DNS Security Algorithm Numbers").
constexpr quint8 rsaSha1 = 5;
constexpr quint8 rsaSha1Nsec3 = 7;
constexpr quint8 rsaSha256 = 8;
constexpr quint8 rsaSha512 = 10;
constexpr quint8 ecdsaP256Sha256 = 13;
constexpr quint8 ecdsaP384Sha384 = 14;
constexpr quint8 ed25519 = 15;
constexpr quint8 ed448 = 16;

enum class Result {
    Valid,
    Invalid,      // the signature does not verify with the key
    BadKey,       // the key's data is not a key of its algorithm
    Unsupported,  // an algorithm this system does not check
    NoCrypto,     // built without libcrypto: nothing can be checked
};

// The algorithm's mnemonic as IANA's table and dig write it
// ("ECDSAP256SHA256"), empty for a number without one. Known whether or
// not this build checks it.
QString algorithmName(quint8 algorithm);

// True when algorithm is one of those above (and libcrypto is there).
bool supported(quint8 algorithm);
// True when the build checks signatures at all.
bool available();

// Verifies signature (as an RRSIG carries it) over data with a DNSKEY's
// public key field of the given algorithm: RSA keys as RFC 3110 2 writes
// them (exponent length, exponent, modulus), ECDSA keys and signatures as
// RFC 6605 4 (Q = x | y, signature = r | s), EdDSA as RFC 8080 3.
Result verify(quint8 algorithm, const QByteArray &publicKey, const QByteArray &data, const QByteArray &signature);

} // namespace Signature

#endif
