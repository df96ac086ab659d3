#include "nameserverjudges.h"

#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnssec.h"
#include "records.h"

#include <QSet>

#include <algorithm>

namespace NameServerJudges {

namespace {

// Names compare and sort label by label, without regard to case (RFC 4343 3).
QString key(const QString &name)
{
    return DnsNames::key(name);
}

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return key(a) < key(b); });
}

QString joined(const QStringList &list)
{
    return list.join(QStringLiteral(", "));
}

template <typename Record>
QVector<const Record *> recordsOf(const DnsResponse *reply, quint16 type, const QString &owner)
{
    QVector<const Record *> found;
    if (!reply || reply->rcode != DnsCode::rcodeNoError)
        return found;
    for (const DnsRecord *record : reply->answers) {
        if (record->type == type && DnsNames::same(record->name, owner))
            found << static_cast<const Record *>(record);
    }
    return found;
}

QStringList sortedTags(QVector<quint16> tags)
{
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    QStringList text;
    for (quint16 tag : tags)
        text << QString::number(tag);
    return text;
}

// The same tags as numbers, for a finding's facts (plain JSON values).
QVariantList tagNumbers(const QStringList &tags)
{
    QVariantList numbers;
    for (const QString &tag : tags)
        numbers << tag.toInt();
    return numbers;
}

} // namespace

bool speaksFor(const DnsResponse *reply, quint16 type, const QString &zone)
{
    if (!reply || !reply->authoritative || reply->rcode != DnsCode::rcodeNoError)
        return false;
    for (const DnsRecord *record : reply->answers) {
        if (record->type == type && DnsNames::same(record->name, zone))
            return true;
    }
    return false;
}

ReplyKind replyKind(const DnsResponse &reply, quint16 type, const QString &zone)
{
    if (reply.rcode == DnsCode::rcodeNoError && reply.answers.isEmpty() && reply.authority.isEmpty()
        && std::all_of(reply.additional.cbegin(), reply.additional.cend(),
                       [](const DnsRecord *r) { return r->type == DnsCode::typeOpt; }))
        return ReplyKind::Empty;
    if (!reply.authoritative && reply.recursionAvailable && reply.rcode != DnsCode::rcodeRefused)
        return ReplyKind::Recursive;
    if (reply.rcode != DnsCode::rcodeNoError)
        return ReplyKind::NotTheZones;
    bool holds = false;
    for (const DnsRecord *record : reply.answers)
        holds = holds || (record->type == type && DnsNames::same(record->name, zone));
    if (!holds)
        return ReplyKind::NotTheZones;
    return reply.authoritative ? ReplyKind::Authoritative : ReplyKind::WithoutAa;
}

AnswersVerdict answers(const QString &zone, const QVector<AddressReplies> &replies)
{
    AnswersVerdict verdict;
    bool allWell = !replies.isEmpty();
    bool anyUsable = false;
    QStringList pairs;
    QSet<quint32> serials;
    // Findings that become errors when no address is usable, by index.
    QVector<int> escalated;
    for (const AddressReplies &r : replies) {
        const QVariantMap facts{{QStringLiteral("server"), r.name}, {QStringLiteral("address"), r.address},
                                {QStringLiteral("zone"), zone}};
        if (!r.soa || !r.ns) {
            verdict.logLines << QStringLiteral("- %1(%2) does not answer").arg(r.name, r.address);
            verdict.notes << Note{QStringLiteral("ns-no-answer"), {r.name, r.address}, facts};
            allWell = false;
            continue;
        }
        if (r.noEdns) {
            verdict.logLines << QStringLiteral("- %1(%2) does not speak EDNS").arg(r.name, r.address);
            escalated << int(verdict.notes.size());
            verdict.notes << Note{QStringLiteral("ns-no-edns"), {r.name, r.address}, facts};
            allWell = false;
        }
        const ReplyKind soaKind = replyKind(*r.soa, DnsCode::typeSoa, zone);
        const ReplyKind nsKind = replyKind(*r.ns, DnsCode::typeNs, zone);
        auto either = [&](ReplyKind kind) { return soaKind == kind || nsKind == kind; };
        if (either(ReplyKind::Recursive)) {
            verdict.logLines << QStringLiteral("- %1(%2) is a recursive server, not a server of %3").arg(r.name, r.address, zone);
            escalated << int(verdict.notes.size());
            verdict.notes << Note{QStringLiteral("ns-recursive"), {r.name, r.address, zone}, facts};
            allWell = false;
            continue;
        }
        if (either(ReplyKind::Empty)) {
            verdict.logLines << QStringLiteral("- %1(%2) gives empty replies").arg(r.name, r.address);
            verdict.notes << Note{QStringLiteral("ns-empty-reply"), {r.name, r.address}, facts};
            allWell = false;
            continue;
        }
        if (either(ReplyKind::NotTheZones)) {
            verdict.logLines << QStringLiteral("- %1(%2) is not authoritative for %3").arg(r.name, r.address, zone);
            verdict.notes << Note{QStringLiteral("ns-not-authoritative"), {r.name, r.address, zone}, facts};
            allWell = false;
            continue;
        }
        if (either(ReplyKind::WithoutAa)) {
            verdict.logLines << QStringLiteral("- %1(%2) answers for %3 without AA").arg(r.name, r.address, zone);
            verdict.notes << Note{QStringLiteral("ns-not-aa"), {r.name, r.address, zone}, facts};
            allWell = false;
        }
        if (r.tcpAsked && !r.tcpSoa) {
            verdict.logLines << QStringLiteral("- %1(%2) does not answer over TCP").arg(r.name, r.address);
            verdict.notes << Note{QStringLiteral("ns-no-tcp"), {r.name, r.address}, facts};
            allWell = false;
        }
        anyUsable = anyUsable || !r.noEdns;
        const quint32 serial = recordsOf<record::SOA>(r.soa, DnsCode::typeSoa, zone).first()->serial;
        if (verdict.authoritativeAddress.isEmpty() && soaKind == ReplyKind::Authoritative
            && nsKind == ReplyKind::Authoritative) {
            verdict.authoritativeName = r.name;
            verdict.authoritativeAddress = r.address;
        }
        if (!verdict.dnskey && r.dnskey && r.dnskey->authoritative && r.dnskey->rcode == DnsCode::rcodeNoError)
            verdict.dnskey = r.dnskey;
        serials.insert(serial);
        const QString pair = r.name + QLatin1Char('=') + QString::number(serial);
        if (!pairs.contains(pair))
            pairs << pair;
    }
    // Resolvers give up on a zone none of whose servers answers them as
    // its own (Unbound: SERVFAIL for a recursion-lame one, no retry without EDNS).
    if (!anyUsable && !replies.isEmpty()) {
        for (int i : std::as_const(escalated))
            verdict.notes[i].asError = true;
        verdict.logLines << QStringLiteral("- No name server of %1 answers as resolvers ask").arg(zone);
        verdict.notes << Note{QStringLiteral("zone-unusable"), {zone}, {{QStringLiteral("zone"), zone}}};
    }
    if (serials.size() > 1) {
        QVariantMap bySerial;
        for (const QString &pair : std::as_const(pairs))
            bySerial.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toLongLong());
        verdict.logLines << QStringLiteral("- SOA serial differs: ") + joined(pairs);
        verdict.notes << Note{QStringLiteral("soa-serial-differs"), {joined(pairs)},
                              {{QStringLiteral("serials"), bySerial}}};
    } else if (allWell) {
        verdict.logLines << QStringLiteral("+ All %1 name server addresses answer with serial %2")
                                .arg(replies.size())
                                .arg(*serials.cbegin());
    }
    return verdict;
}

Verdict ipv4(const QString &zone, const QStringList &addresses)
{
    Verdict verdict;
    if (addresses.isEmpty())
        return verdict;
    for (const QString &address : addresses) {
        if (!address.contains(QLatin1Char(':')))
            return verdict;
    }
    verdict.logLines << QStringLiteral("- Name servers of %1 have no IPv4 address").arg(zone);
    verdict.notes << Note{QStringLiteral("ns-no-ipv4"), {zone},
                          {{QStringLiteral("zone"), zone}, {QStringLiteral("addresses"), addresses}}};
    return verdict;
}

Verdict typeLameness(const QString &zone, quint16 type, const QVector<DnsRunCache::ServerNote> &runNotes,
                     const DnsDelegation &delegation)
{
    using Kind = DnsRunCache::ServerNote::Kind;
    Verdict verdict;
    const auto lameFor = [&](const DnsRunCache::ServerNote &note) {
        return note.kind == Kind::Lame && key(note.zone) == key(zone);
    };
    QSet<QString> wholly;  // lame for the zone's own questions too
    for (const DnsRunCache::ServerNote &note : runNotes) {
        if (lameFor(note) && (note.type == DnsCode::typeSoa || note.type == DnsCode::typeNs))
            wholly.insert(note.address);
    }
    QSet<QString> reported;
    for (const DnsRunCache::ServerNote &note : runNotes) {
        if (!lameFor(note) || note.type != type || wholly.contains(note.address) || reported.contains(note.address))
            continue;
        reported.insert(note.address);
        QString name = note.address;
        for (const DnsDelegation::Server &server : delegation.servers) {
            if (server.addresses.contains(note.address) || server.glue.contains(note.address))
                name = server.name;
        }
        const QString typeName = dnsTypeName(type);
        verdict.logLines << QStringLiteral("- %1(%2) is lame for %3 IN %4").arg(name, note.address, zone, typeName);
        verdict.notes << Note{QStringLiteral("ns-lame-for-type"), {name, note.address, zone, typeName},
                              {{QStringLiteral("server"), name}, {QStringLiteral("address"), note.address},
                               {QStringLiteral("zone"), zone}, {QStringLiteral("type"), typeName}}};
    }
    return verdict;
}

Verdict nsSets(QStringList parentNames, QStringList zoneNames)
{
    Verdict verdict;
    if (parentNames.isEmpty() || zoneNames.isEmpty())
        return verdict;
    QSet<QString> parentSet, zoneSet;
    for (const QString &name : std::as_const(parentNames))
        parentSet.insert(key(name));
    for (const QString &name : std::as_const(zoneNames))
        zoneSet.insert(key(name));
    if (parentSet == zoneSet)
        return verdict;
    sortNames(parentNames);
    sortNames(zoneNames);
    verdict.logLines << QStringLiteral("- NS at parent (%1) differ from NS in zone (%2)")
                            .arg(joined(parentNames), joined(zoneNames));
    verdict.notes << Note{QStringLiteral("ns-parent-differs"),
                          {joined(parentNames), joined(zoneNames)},
                          {{QStringLiteral("parent"), parentNames}, {QStringLiteral("zone"), zoneNames}}};
    return verdict;
}

Verdict glue(const QString &server, QStringList glue, QStringList own)
{
    Verdict verdict;
    if (own.isEmpty())
        return verdict;
    own.sort();
    glue.sort();
    if (own == glue)
        return verdict;
    verdict.logLines << QStringLiteral("- Glue for %1 is %2 but the zone says %3").arg(server, joined(glue), joined(own));
    verdict.notes << Note{QStringLiteral("glue-differs"),
                          {server, joined(glue), joined(own)},
                          {{QStringLiteral("server"), server}, {QStringLiteral("glue"), glue},
                           {QStringLiteral("zone"), own}}};
    return verdict;
}

Verdict ds(const QString &zone, const DnsResponse &dsReply, const DnsResponse *dnskeyReply)
{
    // The secure entry point flag of a key signing key (RFC 4034 2.1.1).
    constexpr quint16 dnskeySep = 0x0001;
    Verdict verdict;
    const QVector<const record::DS *> ds = recordsOf<record::DS>(&dsReply, DnsCode::typeDs, zone);
    if (ds.isEmpty()) {
        verdict.logLines << QStringLiteral("DNSSEC is not enabled");
        return verdict;
    }
    // No server that speaks for the zone answered the DNSKEY question:
    // nothing to compare the DS with (the failures are reported already).
    if (!dnskeyReply) {
        verdict.logLines << QStringLiteral("- DNSKEY of %1 not checked: no name server answers for the zone").arg(zone);
        return verdict;
    }
    const QVector<const record::DNSKEY *> keys = recordsOf<record::DNSKEY>(dnskeyReply, DnsCode::typeDnskey, zone);
    QVector<quint16> dsTags, keyTags, matched;
    for (const record::DS *d : ds)
        dsTags << d->keyTag;
    for (const record::DNSKEY *k : keys) {
        keyTags << Dnssec::keyTag(*k);
        for (const record::DS *d : ds) {
            if (Dnssec::matches(*d, *k))
                matched << Dnssec::keyTag(*k);
        }
    }
    const QVariantMap facts{{QStringLiteral("zone"), zone}, {QStringLiteral("ds"), tagNumbers(sortedTags(dsTags))},
                            {QStringLiteral("dnskey"), tagNumbers(sortedTags(keyTags))}};
    if (keys.isEmpty()) {
        verdict.logLines << QStringLiteral("- DS at parent but no DNSKEY in zone");
        verdict.notes << Note{QStringLiteral("ds-without-dnskey"), {}, facts};
    } else if (matched.isEmpty()) {
        verdict.logLines << QStringLiteral("- DS at parent matches no DNSKEY (DS key tags %1, DNSKEY key tags %2)")
                                .arg(joined(sortedTags(dsTags)), joined(sortedTags(keyTags)));
        // The DS of the zone's key signing key (else its first key), as the
        // registrar should have it.
        const record::DNSKEY *wanted = keys.first();
        for (const record::DNSKEY *k : keys) {
            if (k->flags & dnskeySep) {
                wanted = k;
                break;
            }
        }
        const QString dsLine = Dnssec::dsLine(*wanted);
        QVariantMap withDs = facts;
        withDs.insert(QStringLiteral("wantedDs"), dsLine);
        verdict.notes << Note{QStringLiteral("ds-no-match"), {zone, dsLine}, withDs};
    } else {
        verdict.logLines << QStringLiteral("+ DNSSEC: DS matches DNSKEY ") + joined(sortedTags(matched));
    }
    return verdict;
}

} // namespace NameServerJudges
