#ifndef TESTSIGNER_H
#define TESTSIGNER_H

#include <QString>
#include <QVector>

#include <memory>

class DnsRecord;
namespace record {
class DNSKEY;
class DS;
class RRSIG;
}

// A zone's Ed25519 key made for one test, and the signatures it makes over
// record sets (through OpenSSL, over Canonical::signedData()), so that a
// chain of trust can be built in memory and then damaged on purpose.
class TestZoneKey
{
public:
    TestZoneKey(const QString &zone, quint16 flags = 257);
    ~TestZoneKey();
    TestZoneKey(const TestZoneKey &) = delete;
    TestZoneKey &operator=(const TestZoneKey &) = delete;

    // A new DNSKEY record of the key (owned by the caller).
    record::DNSKEY *dnskey() const;
    // A new DS record for it with the digest type (owned by the caller).
    record::DS *ds(quint8 digestType = 2) const;
    // "tag 15 2 HEX": the DS as a trust anchor line.
    QString anchorLine() const;
    quint16 tag() const;
    // A new RRSIG over the set, valid from inception to expiration (seconds
    // since 1970); labels -1: the owner's own count.
    record::RRSIG *sign(const QVector<const DnsRecord *> &rrset, qint64 inception, qint64 expiration,
                        int labels = -1) const;

private:
    QString zone;
    quint16 flags;
    struct Key;
    std::unique_ptr<Key> key;
};

#endif
