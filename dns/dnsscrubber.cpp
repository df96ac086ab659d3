#include "dnsscrubber.h"

#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "records.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

// A chain longer than this within one reply is a loop or a maze; the walk
// follows at most as many links across zones (see DnsWalk).
constexpr int maxChainInReply = 16;

int dropUnless(QVector<DnsRecord *> &records, const std::function<bool(const DnsRecord &)> &keep)
{
    int dropped = 0;
    for (int i = 0; i < records.size();) {
        if (records.at(i)->dnsClass == DnsCode::classIn && keep(*records.at(i))) {
            ++i;
            continue;
        }
        delete records.takeAt(i);
        ++dropped;
    }
    return dropped;
}

// The names of the CNAME chain that starts at the question's name, as far
// as this reply's records lead, within what the zone's server speaks for.
QStringList chainNames(const QVector<DnsRecord *> &answers, const DnsQuestion &question, const QString &zone,
                       bool *loop = nullptr)
{
    QStringList names{question.name};
    if (question.type == DnsCode::typeCname)
        return names;
    for (int link = 0; link < maxChainInReply; ++link) {
        const QString &at = names.last();
        if (!DnsNames::atOrBelow(at, zone))
            break;
        const DnsRecord *alias = nullptr;
        for (const DnsRecord *r : answers) {
            if (r->type == DnsCode::typeCname && r->dnsClass == DnsCode::classIn && DnsNames::same(r->name, at)) {
                alias = r;
                break;
            }
        }
        if (!alias)
            break;
        const QString target = static_cast<const record::CNAME *>(alias)->cname;
        bool seen = false;
        for (const QString &n : names)
            seen = seen || DnsNames::same(n, target);
        if (seen) {
            if (loop)
                *loop = true;
            break;
        }
        names << target;
    }
    return names;
}

bool inList(const QStringList &names, const QString &name)
{
    for (const QString &n : names) {
        if (DnsNames::same(n, name))
            return true;
    }
    return false;
}

} // namespace

namespace DnsScrubber {

int scrub(DnsResponse &reply, const DnsQuestion &question, const QString &zone)
{
    const QStringList chain = chainNames(reply.answers, question, zone);
    // Asked with DO, the signatures over what is kept stay with it (RFC 4035
    // 3.1.1), and so do the zone's proofs of what is not there (3.1.3) and
    // a referral's DS (3.1.4): what a validator of the answer needs.
    const bool dnssec = question.dnssecOk;
    const auto covered = [](const DnsRecord &r) {
        return r.type == DnsCode::typeRrsig ? quint32(static_cast<const record::RRSIG &>(r).typeCovered) : r.type;
    };
    int dropped = dropUnless(reply.answers, [&](const DnsRecord &r) {
        if (!DnsNames::atOrBelow(r.name, zone) || !inList(chain, r.name))
            return false;
        if (r.type == question.type)
            return true;
        if (r.type == DnsCode::typeRrsig && !dnssec)
            return false;
        return covered(r) == question.type || covered(r) == DnsCode::typeCname;
    });
    // NS and SOA only, for the zone itself or a zone on the way from it down
    // to the name: anything else is not this server's to say.
    dropped += dropUnless(reply.authority, [&](const DnsRecord &r) {
        if (r.type == DnsCode::typeRrsig && !dnssec)
            return false;
        const quint32 type = covered(r);
        if (dnssec && (type == DnsCode::typeNsec || type == DnsCode::typeNsec3))
            return DnsNames::atOrBelow(r.name, zone);
        if (type != DnsCode::typeNs && type != DnsCode::typeSoa && !(dnssec && type == DnsCode::typeDs))
            return false;
        return DnsNames::atOrBelow(r.name, zone) && DnsNames::atOrBelow(question.name, r.name);
    });
    // The OPT pseudo-record describes the message (RFC 6891 6.1.1): no
    // zone's data, nothing to drop.
    for (int i = 0; i < reply.additional.size();) {
        const DnsRecord *r = reply.additional.at(i);
        if (r->type == DnsCode::typeOpt || (r->dnsClass == DnsCode::classIn && DnsNames::atOrBelow(r->name, zone))) {
            ++i;
            continue;
        }
        delete reply.additional.takeAt(i);
        ++dropped;
    }
    return dropped;
}

Kind classify(const DnsResponse &reply, const QString &zone)
{
    if (reply.rcode != DnsCode::rcodeNoError && reply.rcode != DnsCode::rcodeNameError)
        return Kind::ErrorCode;
    bool referral = false;
    bool soa = false;
    for (const DnsRecord *r : reply.authority) {
        referral = referral || (r->type == DnsCode::typeNs && DnsNames::below(r->name, zone));
        soa = soa || r->type == DnsCode::typeSoa;
    }
    // RA without AA: the server answers from its own resolution (a cache),
    // unless it refers down as the zone's server would (RFC 1035 4.1.1).
    if (!reply.authoritative && reply.recursionAvailable && !referral)
        return Kind::RecursionLame;
    // Without AA a negative answer needs the zone's SOA (RFC 2308 3) to be
    // the zone's own.
    if (reply.rcode == DnsCode::rcodeNameError)
        return reply.authoritative || soa ? Kind::NameError : Kind::Lame;
    if (!reply.answers.isEmpty())
        return reply.authoritative || !referral ? Kind::Answer : Kind::Referral;
    if (referral)
        return Kind::Referral;
    return reply.authoritative || soa ? Kind::NoData : Kind::Lame;
}

bool lameAsItCame(const DnsResponse &reply, const DnsQuestion &question, const QString &zone)
{
    if (reply.rcode != DnsCode::rcodeNoError || !reply.answers.isEmpty())
        return false;
    bool ns = false;
    bool elsewhere = false;  // sideways or upward
    for (const DnsRecord *r : reply.authority) {
        if (r->type == DnsCode::typeSoa)
            return false;
        if (r->type != DnsCode::typeNs)
            continue;
        ns = true;
        // A referral on the way down is no lameness.
        if (DnsNames::below(r->name, zone) && DnsNames::atOrBelow(question.name, r->name))
            return false;
        elsewhere = elsewhere || !DnsNames::same(r->name, zone);
    }
    return ns && (elsewhere || !reply.authoritative);
}

bool entirelyEmpty(const DnsResponse &reply)
{
    if (reply.rcode != DnsCode::rcodeNoError || !reply.answers.isEmpty() || !reply.authority.isEmpty())
        return false;
    return std::all_of(reply.additional.cbegin(), reply.additional.cend(),
                       [](const DnsRecord *r) { return r->type == DnsCode::typeOpt; });
}

QStringList cutsBelow(const DnsResponse &reply, const QString &zone)
{
    QStringList cuts;
    for (const DnsRecord *r : reply.authority) {
        if (r->type == DnsCode::typeNs && r->dnsClass == DnsCode::classIn && DnsNames::below(r->name, zone)
            && !inList(cuts, r->name))
            cuts << r->name;
    }
    return cuts;
}

int dropBelowCuts(DnsResponse &reply, const DnsQuestion &question, const QStringList &cuts)
{
    if (cuts.isEmpty())
        return 0;
    return dropUnless(reply.answers, [&](const DnsRecord &r) {
        if (r.type == DnsCode::typeCname || DnsNames::same(r.name, question.name))
            return true;
        for (const QString &cut : cuts) {
            if (DnsNames::atOrBelow(r.name, cut))
                return false;
        }
        return true;
    });
}

QString chainTarget(const DnsResponse &answer, const DnsQuestion &question, bool *loop)
{
    *loop = false;
    if (question.type == DnsCode::typeCname)
        return QString();
    const QStringList chain = chainNames(answer.answers, question, QString(), loop);
    if (*loop)
        return chain.last();
    for (const DnsRecord *r : answer.answers) {
        if (r->type == question.type && DnsNames::same(r->name, chain.last()))
            return QString();
    }
    return chain.size() > 1 ? chain.last() : QString();
}

QString referralZone(const DnsResponse &referral, const QString &zone)
{
    for (const DnsRecord *r : referral.authority) {
        if (r->type == DnsCode::typeNs && DnsNames::below(r->name, zone))
            return r->name;
    }
    return QString();
}

} // namespace DnsScrubber
