#include "testsigner.h"

#include "canonical.h"
#include "dnscodes.h"
#include "dnssec.h"
#include "records.h"

#include <openssl/evp.h>

struct TestZoneKey::Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TestZoneKey::TestZoneKey(const QString &z, quint16 f) : zone(z), flags(f), key(new Key)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key->pkey);
    EVP_PKEY_CTX_free(ctx);
}

TestZoneKey::~TestZoneKey() = default;

record::DNSKEY *TestZoneKey::dnskey() const
{
    auto *k = new record::DNSKEY;
    k->name = zone;
    k->type = DnsCode::typeDnskey;
    k->dnsClass = DnsCode::classIn;
    k->ttl = 3600;
    k->flags = flags;
    k->protocol = 3;
    k->algorithm = 15;
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key->pkey, raw, &size);
    k->publicKey = QByteArray(reinterpret_cast<const char *>(raw), int(size));
    return k;
}

quint16 TestZoneKey::tag() const
{
    std::unique_ptr<record::DNSKEY> k(dnskey());
    return Dnssec::keyTag(*k);
}

record::DS *TestZoneKey::ds(quint8 digestType) const
{
    std::unique_ptr<record::DNSKEY> k(dnskey());
    auto *d = new record::DS;
    d->name = zone;
    d->type = DnsCode::typeDs;
    d->dnsClass = DnsCode::classIn;
    d->ttl = 3600;
    d->keyTag = Dnssec::keyTag(*k);
    d->algorithm = 15;
    d->digestType = digestType;
    d->digest = Dnssec::digest(zone, k->rdata(), digestType);
    return d;
}

QString TestZoneKey::anchorLine() const
{
    std::unique_ptr<record::DS> d(ds(2));
    return d->valueText();
}

record::RRSIG *TestZoneKey::sign(const QVector<const DnsRecord *> &rrset, qint64 inception, qint64 expiration,
                                 int labels) const
{
    auto *s = new record::RRSIG;
    const DnsRecord *first = rrset.first();
    s->name = first->name;
    s->type = DnsCode::typeRrsig;
    s->dnsClass = DnsCode::classIn;
    s->ttl = first->ttl;
    s->typeCovered = quint16(first->type);
    s->algorithm = 15;
    s->labels = quint8(labels < 0 ? Canonical::labelCount(first->name) : labels);
    s->originalTtl = first->ttl;
    s->inception = quint32(inception);
    s->expiration = quint32(expiration);
    s->keyTag = tag();
    s->signerName = zone;
    const QByteArray data = Canonical::signedData(*s, rrset);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key->pkey);
    EVP_DigestSign(ctx, signature, &size, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    s->signature = QByteArray(reinterpret_cast<const char *>(signature), int(size));
    return s;
}
