#include "denial.h"

#include "canonical.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "records.h"

#ifdef ORVENA_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#else
#include <QCryptographicHash>
#endif

#include <QStringList>

namespace {

// NSEC3 flags: opt-out (RFC 5155 3.1.2.1).
constexpr quint8 flagOptOut = 0x01;

QByteArray sha1(const QByteArray &data)
{
#ifdef ORVENA_HAVE_LIBCRYPTO
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), out, &size, EVP_sha1(), nullptr) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(out), int(size));
#else
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
#endif
}

bool hasType(const QByteArray &bitmaps, quint16 type)
{
    return record::bitmapTypes(bitmaps).contains(type);
}

QString firstLabel(const QString &name)
{
    return name.section(QLatin1Char('.'), 0, 0);
}

QString parentOf(const QString &name)
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The NSEC3 of zone whose owner is hash's, if any.
const record::NSEC3 *matching(const QVector<const record::NSEC3 *> &nsec3s, const QString &name)
{
    for (const record::NSEC3 *n : nsec3s) {
        if (n->hashAlgorithm != Denial::nsec3Sha1)
            continue;
        if (Denial::ownerHash(n->name) == Denial::nsec3Hash(name, n->salt, n->iterations))
            return n;
    }
    return nullptr;
}

const record::NSEC3 *covering(const QVector<const record::NSEC3 *> &nsec3s, const QString &name)
{
    for (const record::NSEC3 *n : nsec3s) {
        if (n->hashAlgorithm != Denial::nsec3Sha1)
            continue;
        if (Denial::hashCovers(Denial::ownerHash(n->name), n->nextHashedOwner,
                               Denial::nsec3Hash(name, n->salt, n->iterations)))
            return n;
    }
    return nullptr;
}

} // namespace

namespace Denial {

QByteArray nsec3Hash(const QString &name, const QByteArray &salt, quint16 iterations)
{
    QByteArray hash = sha1(Canonical::nameWire(name) + salt);
    for (int i = 0; i < iterations; ++i)
        hash = sha1(hash + salt);
    return hash;
}

QByteArray ownerHash(const QString &nsec3Owner)
{
    const QByteArray label = firstLabel(nsec3Owner).toLatin1().toUpper();
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : label) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'V')
            v = c - 'A' + 10;
        else
            return QByteArray();
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

bool nsecCovers(const QString &owner, const QString &next, const QString &name)
{
    const bool afterOwner = Canonical::compareNames(owner, name) < 0;
    const bool beforeNext = Canonical::compareNames(name, next) < 0;
    if (Canonical::compareNames(owner, next) < 0)
        return afterOwner && beforeNext;
    return afterOwner || beforeNext;  // the last NSEC: next is the apex
}

bool hashCovers(const QByteArray &owner, const QByteArray &next, const QByteArray &hash)
{
    if (owner.isEmpty() || hash.isEmpty())
        return false;
    const bool afterOwner = owner.compare(hash) < 0;
    const bool beforeNext = hash.compare(next) < 0;
    if (owner.compare(next) < 0)
        return afterOwner && beforeNext;
    return afterOwner || beforeNext;
}

NoDs dsAbsence(const QString &child, const QString &parentZone, const QVector<const record::NSEC *> &nsecs,
               const QVector<const record::NSEC3 *> &nsec3s)
{
    for (const record::NSEC *n : nsecs) {
        if (!DnsNames::atOrBelow(n->name, parentZone))
            continue;
        // The parent's side of the cut: NS without SOA, and no DS (RFC 4035 5.2).
        if (DnsNames::same(n->name, child)) {
            if (!hasType(n->typeBitmaps, DnsCode::typeDs) && !hasType(n->typeBitmaps, DnsCode::typeSoa))
                return NoDs::Proven;
            continue;
        }
        // No such name, so no DS either.
        if (nsecCovers(n->name, n->nextName, child))
            return NoDs::Proven;
    }
    QVector<const record::NSEC3 *> inZone;
    for (const record::NSEC3 *n : nsec3s) {
        if (DnsNames::same(parentOf(n->name), parentZone))
            inZone << n;
    }
    if (const record::NSEC3 *n = matching(inZone, child)) {
        return !hasType(n->typeBitmaps, DnsCode::typeDs) && !hasType(n->typeBitmaps, DnsCode::typeSoa)
                   ? NoDs::Proven
                   : NoDs::NotProven;
    }
    // The closest encloser proof (RFC 5155 7.2.1): the nearest ancestor of
    // child with an NSEC3 of its own, and an NSEC3 covering the name one
    // label below it; covered by an opt-out NSEC3, child may be an unsigned
    // delegation (RFC 5155 8.6).
    QString nextCloser = child;
    for (QString encloser = parentOf(child); DnsNames::atOrBelow(encloser, parentZone);
         nextCloser = encloser, encloser = parentOf(encloser)) {
        if (!matching(inZone, encloser)) {
            if (encloser.isEmpty())
                break;
            continue;
        }
        const record::NSEC3 *cover = covering(inZone, nextCloser);
        if (cover && (cover->flags & flagOptOut))
            return NoDs::OptOut;
        break;
    }
    return NoDs::NotProven;
}

} // namespace Denial
