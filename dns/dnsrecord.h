#ifndef DNSRECORD_H
#define DNSRECORD_H

#include <QByteArray>
#include <QString>

// Name of a record type code, "?" for codes the system has no class for.
QString dnsTypeName(quint32 type);

// A resource record. Type codes without a subclass in namespace record are
// kept as a plain DnsRecord with their data bytes in rawData.
class DnsRecord
{
public:
    // The record data as text.
    virtual QString valueText() const;
    // The type mnemonic.
    virtual QString typeName() const;
    // One zone-file-like line: owner, TTL, type, value in fixed-width columns.
    virtual QString recordLine() const;
    // Owner, type and value (no TTL, no class): equal for the "same" record.
    virtual QString identityKey() const;
    // Declared after the four operations so that they keep the first vtable
    // slots; records are destroyed through DnsRecord pointers.
    virtual ~DnsRecord() = default;

    QString name;
    quint32 type = 0;
    quint32 dnsClass = 0;
    quint32 ttl = 0;
    QByteArray rawData;
};

#endif
