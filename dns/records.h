#ifndef RECORDS_H
#define RECORDS_H

#include "dnsrecord.h"

#include <QVector>

// The record types the system understands, one class each.
namespace record {

class A : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString address;
};

class NS : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString nsdname;
};

class CNAME : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString cname;
};

class SOA : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString mname;
    QString rname;
    quint32 serial = 0;
    quint32 refresh = 0;
    quint32 retry = 0;
    quint32 expire = 0;
    quint32 minimum = 0;
};

class PTR : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString ptrdname;
};

class MX : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString exchange;
    quint16 preference = 0;
};

class TXT : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString text;
};

class AAAA : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString address;
};

class SRV : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint32 priority = 0;
    quint32 weight = 0;
    quint32 port = 0;
    QString target;
};

// SPF (type 99) carries TXT data under its own type name.
class SPF : public TXT
{
public:
    QString typeName() const override;
};

// The hash of a zone's key, held by the parent (RFC 4034 5.1).
class DS : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint16 keyTag = 0;
    quint8 algorithm = 0;
    quint8 digestType = 0;
    QByteArray digest;
};

// A zone's public key (RFC 4034 2.1).
class DNSKEY : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    // The record data as it travels: what key tags and DS digests cover.
    QByteArray rdata() const;
    quint16 flags = 0;
    quint8 protocol = 0;
    quint8 algorithm = 0;
    QByteArray publicKey;
};

// A signature over one record set (RFC 4034 3.1).
class RRSIG : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint16 typeCovered = 0;
    quint8 algorithm = 0;
    quint8 labels = 0;
    quint32 originalTtl = 0;
    // Seconds since 1970 modulo 2^32, compared by serial arithmetic
    // (RFC 4034 3.1.5).
    quint32 expiration = 0;
    quint32 inception = 0;
    quint16 keyTag = 0;
    QString signerName;
    QByteArray signature;
};

// The next owner of a zone and the types at this one (RFC 4034 4.1).
class NSEC : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    QString nextName;
    QByteArray typeBitmaps;  // the windows as they travel (RFC 4034 4.1.2)
};

// The next hashed owner of a zone and the types at this one (RFC 5155 3.2).
class NSEC3 : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint8 hashAlgorithm = 0;
    quint8 flags = 0;  // bit 0: opt-out (RFC 5155 3.1.2.1)
    quint16 iterations = 0;
    QByteArray salt;
    QByteArray nextHashedOwner;  // the raw hash, not its base32hex text
    QByteArray typeBitmaps;
};

// The hash parameters a zone's NSEC3 records use (RFC 5155 4.2).
class NSEC3PARAM : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint8 hashAlgorithm = 0;
    quint8 flags = 0;
    quint16 iterations = 0;
    QByteArray salt;
};

// The types an NSEC or NSEC3 type bitmap names, in ascending order
// (RFC 4034 4.1.2); a malformed window ends the list.
QVector<quint16> bitmapTypes(const QByteArray &typeBitmaps);
// Base32 with the extended hex alphabet, without padding (RFC 4648 7), as
// NSEC3 owner labels are written: upper case, as dig prints them.
QString base32Hex(const QByteArray &bytes);

// Which certificate authorities may issue for a name (RFC 8659 4.1).
class CAA : public DnsRecord
{
public:
    QString valueText() const override;
    QString typeName() const override;
    quint8 flags = 0;
    QString tag;     // "issue", "issuewild", "iodef", ...
    QString value;   // as the record holds it, without quotes
};

} // namespace record

#endif
