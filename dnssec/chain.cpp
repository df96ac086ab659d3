#include "chain.h"

#include "canonical.h"
#include "denial.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssec.h"
#include "records.h"
#include "serialtime.h"
#include "signature.h"
#include "trustanchor.h"

#include <QDateTime>
#include <QHash>

#include <memory>
#include <vector>

namespace {

using Chain::Fault;
using Chain::Result;
using Chain::State;

// DNSKEY flags: a zone key (RFC 4034 2.1.1); the protocol is always 3 (2.1.2).
constexpr quint16 flagZoneKey = 0x0100;
constexpr quint8 dnskeyProtocol = 3;

// One record set of a section and the signatures over it.
struct RRset
{
    QString owner;
    quint16 type = 0;
    QVector<const DnsRecord *> records;
    QVector<const record::RRSIG *> signatures;
};

QVector<RRset> rrsets(const QVector<DnsRecord *> &section)
{
    QVector<RRset> sets;
    QHash<QPair<QString, quint16>, int> index;
    auto setFor = [&](const QString &owner, quint16 type) -> RRset & {
        const QPair<QString, quint16> key{owner.toLower(), type};
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, int(sets.size()));
            sets.append(RRset{owner, type, {}, {}});
        }
        return sets[*it];
    };
    for (const DnsRecord *r : section) {
        if (r->type == DnsCode::typeOpt || r->dnsClass != DnsCode::classIn)
            continue;
        if (r->type == DnsCode::typeRrsig) {
            const auto *sig = static_cast<const record::RRSIG *>(r);
            setFor(r->name, sig->typeCovered).signatures << sig;
        } else {
            setFor(r->name, quint16(r->type)).records << r;
        }
    }
    // Signatures over nothing in the section stay out.
    QVector<RRset> withRecords;
    for (const RRset &set : std::as_const(sets)) {
        if (!set.records.isEmpty())
            withRecords << set;
    }
    return withRecords;
}

QString subjectOf(const QString &owner, quint16 type)
{
    return DnsNames::shown(owner) + QLatin1Char(' ') + dnsTypeName(type);
}

// What the signatures over one set come to with the keys trusted for it.
struct SetCheck
{
    Fault fault = Fault::None;
    qint64 when = 0;        // Expired, NotYetValid
    qint64 validUntil = 0;  // the last expiration among the signatures that hold
    bool noCrypto = false;
};

SetCheck check(const RRset &set, const QVector<const record::DNSKEY *> &keys, const QString &signer, qint64 now)
{
    SetCheck out;
    Fault first = Fault::None;
    qint64 firstWhen = 0;
    bool tried = false;
    for (const record::RRSIG *sig : set.signatures) {
        // Made by the zone's own keys, of an algorithm checked here (RFC 4035 5.3.1).
        if (!DnsNames::same(sig->signerName, signer) || !Signature::supported(sig->algorithm))
            continue;
        for (const record::DNSKEY *key : keys) {
            if (key->algorithm != sig->algorithm || Dnssec::keyTag(*key) != sig->keyTag
                || !(key->flags & flagZoneKey) || key->protocol != dnskeyProtocol)
                continue;
            tried = true;
            const QByteArray data = Canonical::signedData(*sig, set.records);
            const Signature::Result verified =
                data.isEmpty() ? Signature::Result::Invalid
                               : Signature::verify(sig->algorithm, key->publicKey, data, sig->signature);
            if (verified == Signature::Result::NoCrypto) {
                out.noCrypto = true;
                return out;
            }
            if (verified != Signature::Result::Valid) {
                if (first == Fault::None)
                    first = Fault::BadSignature;
                continue;
            }
            switch (SerialTime::window(sig->inception, sig->expiration, now)) {
            case SerialTime::Window::Valid:
                out.validUntil = qMax(out.validUntil, SerialTime::nearNow(sig->expiration, now));
                break;
            case SerialTime::Window::Expired:
                // A signature that verifies but is out of date says more
                // than another one that does not verify.
                if (first == Fault::None || first == Fault::BadSignature) {
                    first = Fault::Expired;
                    firstWhen = SerialTime::nearNow(sig->expiration, now);
                }
                break;
            case SerialTime::Window::NotYetValid:
                if (first == Fault::None || first == Fault::BadSignature) {
                    first = Fault::NotYetValid;
                    firstWhen = SerialTime::nearNow(sig->inception, now);
                }
                break;
            }
        }
    }
    if (out.validUntil > 0)
        return out;
    if (!Signature::available()) {
        out.noCrypto = true;
        return out;
    }
    out.fault = tried ? first : Fault::MissingSignature;
    out.when = firstWhen;
    return out;
}

QString faultReason(Fault fault, const QString &subject, qint64 when, quint16 dsTag)
{
    switch (fault) {
    case Fault::Expired:
        return QStringLiteral("signature of %1 expired on %2").arg(subject, Chain::logDate(when));
    case Fault::NotYetValid:
        return QStringLiteral("signature of %1 not valid before %2").arg(subject, Chain::logDate(when));
    case Fault::KeyNotSigning:
        return QStringLiteral("DNSKEY not signed by the key of DS %1").arg(dsTag);
    case Fault::BadSignature:
        return QStringLiteral("bad signature over %1").arg(subject);
    case Fault::MissingSignature:
        return QStringLiteral("no signature over %1").arg(subject);
    case Fault::NoDenial:
        return QStringLiteral("no proof that %1 has no DS").arg(subject);
    case Fault::None:
        break;
    }
    return QString();
}

// The run of one validation: what it has found so far.
class Walk
{
public:
    explicit Walk(const Chain::Input &in) : in(in) {}

    Result run();

private:
    // False once the set's check ended the chain (the result says why).
    bool trust(const RRset &set, const QVector<const record::DNSKEY *> &keys, const QString &signer);
    Result &end(State state, const QString &reason)
    {
        result.state = state;
        result.reason = reason;
        return result;
    }
    Result &bogus(Fault fault, const QString &zone, const QString &subject, qint64 when = 0, quint16 tag = 0)
    {
        result.fault = fault;
        result.subject = subject;
        result.zoneAt = zone;
        result.when = when;
        result.dsTag = tag;
        return end(State::Bogus, faultReason(fault, subject, when, tag));
    }

    const Chain::Input &in;
    Result result;
    QStringList chain;
};

bool Walk::trust(const RRset &set, const QVector<const record::DNSKEY *> &keys, const QString &signer)
{
    const SetCheck c = check(set, keys, signer, in.now);
    if (c.noCrypto) {
        end(State::Indeterminate, QStringLiteral("no crypto"));
        return false;
    }
    if (c.fault != Fault::None) {
        bogus(c.fault, signer, subjectOf(set.owner, set.type), c.when);
        return false;
    }
    if (result.earliestExpiration == 0 || c.validUntil < result.earliestExpiration) {
        result.earliestExpiration = c.validUntil;
        result.earliestSubject = subjectOf(set.owner, set.type);
    }
    return true;
}

Result Walk::run()
{
    // Records are pool-allocated, one at a time: no vector of values.
    std::vector<std::unique_ptr<record::DS>> anchor;
    for (const QString &line : in.anchor) {
        auto ds = std::make_unique<record::DS>();
        if (TrustAnchor::parse(line, ds.get()))
            anchor.push_back(std::move(ds));
    }
    if (anchor.empty())
        return end(State::Indeterminate, QStringLiteral("no trust anchor"));
    if (in.cuts.isEmpty() || !in.cuts.first().zone.isEmpty())
        return end(State::Indeterminate, QStringLiteral("no chain from the root"));

    QVector<const record::DS *> trusted;
    for (const std::unique_ptr<record::DS> &ds : anchor)
        trusted << ds.get();
    QVector<const record::DNSKEY *> zoneKeys;
    for (int i = 0; i < in.cuts.size(); ++i) {
        const Chain::Cut &cut = in.cuts.at(i);
        const QString &zone = cut.zone;
        result.atZone = i == in.cuts.size() - 1;
        if (i > 0) {
            const QString &parent = in.cuts.at(i - 1).zone;
            if (!cut.ds)
                return end(State::Indeterminate, QStringLiteral("no answer to %1 DS").arg(zone));
            const QVector<RRset> answer = rrsets(cut.ds->answers);
            const RRset *dsSet = nullptr;
            for (const RRset &set : answer) {
                if (set.type == DnsCode::typeDs && DnsNames::same(set.owner, zone))
                    dsSet = &set;
            }
            if (dsSet) {
                if (!trust(*dsSet, zoneKeys, parent))
                    return result;
                trusted.clear();
                for (const DnsRecord *r : dsSet->records)
                    trusted << static_cast<const record::DS *>(r);
            } else {
                if (cut.ds->rcode != DnsCode::rcodeNoError && cut.ds->rcode != DnsCode::rcodeNameError)
                    return end(State::Indeterminate, QStringLiteral("no answer to %1 DS").arg(zone));
                // Only the parent's signed NSEC and NSEC3 records count.
                QVector<const record::NSEC *> nsecs;
                QVector<const record::NSEC3 *> nsec3s;
                for (const RRset &set : rrsets(cut.ds->authority)) {
                    if ((set.type != DnsCode::typeNsec && set.type != DnsCode::typeNsec3)
                        || !DnsNames::atOrBelow(set.owner, parent))
                        continue;
                    if (!trust(set, zoneKeys, parent))
                        return result;
                    for (const DnsRecord *r : set.records) {
                        if (r->type == DnsCode::typeNsec)
                            nsecs << static_cast<const record::NSEC *>(r);
                        else
                            nsec3s << static_cast<const record::NSEC3 *>(r);
                    }
                }
                if (Denial::dsAbsence(zone, parent, nsecs, nsec3s) == Denial::NoDs::NotProven)
                    return bogus(Fault::NoDenial, parent, DnsNames::shown(zone));
                result.chain = chain.join(QLatin1String(" > "));
                result.insecurity = Chain::Insecurity::NoDs;
                return end(State::Insecure, QStringLiteral("no DS at %1").arg(DnsNames::shown(parent)));
            }
        }

        // The DS records this system can follow (RFC 4035 5.2: the others
        // are as good as none).
        QVector<const record::DS *> usable;
        for (const record::DS *ds : std::as_const(trusted)) {
            if (Dnssec::digestSupported(ds->digestType) && Signature::supported(ds->algorithm))
                usable << ds;
        }
        if (usable.isEmpty()) {
            if (!Signature::available())
                return end(State::Indeterminate, QStringLiteral("no crypto"));
            result.chain = (chain + QStringList{DnsNames::shown(zone)}).join(QLatin1String(" > "));
            for (const record::DS *ds : std::as_const(trusted)) {
                if (!Signature::supported(ds->algorithm)) {
                    result.insecurity = Chain::Insecurity::UnsupportedAlgorithm;
                    result.unsupported = ds->algorithm;
                    return end(State::Insecure, QStringLiteral("algorithm %1 not supported").arg(ds->algorithm));
                }
            }
            result.insecurity = Chain::Insecurity::UnsupportedDigest;
            result.unsupported = trusted.isEmpty() ? 0 : trusted.first()->digestType;
            return end(State::Insecure, QStringLiteral("digest type %1 not supported").arg(result.unsupported));
        }

        if (!cut.dnskey)
            return end(State::Indeterminate, QStringLiteral("no answer to %1 DNSKEY").arg(DnsNames::shown(zone)));
        RRset keySet;
        for (const RRset &set : rrsets(cut.dnskey->answers)) {
            if (set.type == DnsCode::typeDnskey && DnsNames::same(set.owner, zone))
                keySet = set;
        }
        QVector<const record::DNSKEY *> keys, dsKeys;
        for (const DnsRecord *r : std::as_const(keySet.records)) {
            const auto *key = static_cast<const record::DNSKEY *>(r);
            keys << key;
            for (const record::DS *ds : std::as_const(usable)) {
                if (Dnssec::matches(*ds, *key) && !dsKeys.contains(key))
                    dsKeys << key;
            }
        }
        const QString keySubject = subjectOf(zone, DnsCode::typeDnskey);
        if (dsKeys.isEmpty())
            return bogus(Fault::KeyNotSigning, zone, keySubject, 0, usable.first()->keyTag);
        const SetCheck c = check(keySet, dsKeys, zone, in.now);
        if (c.noCrypto)
            return end(State::Indeterminate, QStringLiteral("no crypto"));
        if (c.fault == Fault::MissingSignature) {
            result.dsKeyInZone = true;
            return bogus(Fault::KeyNotSigning, zone, keySubject, 0, Dnssec::keyTag(*dsKeys.first()));
        }
        if (c.fault != Fault::None)
            return bogus(c.fault, zone, keySubject, c.when);
        if (result.earliestExpiration == 0 || c.validUntil < result.earliestExpiration) {
            result.earliestExpiration = c.validUntil;
            result.earliestSubject = keySubject;
        }
        zoneKeys.clear();
        for (const record::DNSKEY *key : std::as_const(keys)) {
            if (key->flags & flagZoneKey)
                zoneKeys << key;
        }
        chain << DnsNames::shown(zone);
    }

    // The zone's own records, each set signed by its keys.
    const QString zone = in.cuts.last().zone;
    for (const std::shared_ptr<const DnsResponse> &reply : in.zoneReplies) {
        if (!reply)
            continue;
        QVector<RRset> sets = rrsets(reply->answers);
        for (const RRset &set : rrsets(reply->authority)) {
            // A negative answer's SOA and proofs; NS there are a referral's.
            if (set.type == DnsCode::typeSoa || set.type == DnsCode::typeNsec || set.type == DnsCode::typeNsec3)
                sets << set;
        }
        for (const RRset &set : std::as_const(sets)) {
            if (!DnsNames::atOrBelow(set.owner, zone))
                continue;
            if (!trust(set, zoneKeys, zone))
                return result;
        }
    }
    result.chain = chain.join(QLatin1String(" > "));
    result.atZone = false;
    return end(State::Secure, QString());
}

} // namespace

namespace Chain {

Result validate(const Input &input)
{
    return Walk(input).run();
}

QString logDate(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
           + QStringLiteral(" UTC");
}

} // namespace Chain
