#ifndef RECORDS_H
#define RECORDS_H

#include "dnsrecord.h"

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
