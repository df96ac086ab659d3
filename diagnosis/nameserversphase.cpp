#include "nameserversphase.h"

#include "dns.h"
#include "dnsbatch.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "dnssec.h"
#include "hostaddresses.h"
#include "records.h"
#include "runcontext.h"
#include "runtask.h"

#include <QMap>

#include <algorithm>

namespace {

// Name server names looked up side by side, at most this many at once.
constexpr int maxLookupsAtOnce = 8;

// Names compare and sort label by label, without regard to case (RFC 4343 3).
QString key(const QString &name)
{
    return DnsNames::key(name);
}

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return key(a) < key(b); });
}

QString joined(const QStringList &list)
{
    return list.join(QStringLiteral(", "));
}

// One name server with its IPv4 addresses and the glue the parent gave.
struct Server
{
    QString name;
    QStringList glue;
    QStringList addresses;
};

// What one address said to the SOA and NS questions.
struct Answer
{
    QString name;
    QString address;
    enum class Kind { Silent, NotAuthoritative, Authoritative } kind = Kind::Silent;
    quint32 serial = 0;
};

template <typename Record>
QVector<const Record *> recordsOf(const DnsResponse *reply, quint32 type, const QString &owner)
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

// Authoritative for the zone: NOERROR, AA, and an answer of the asked type
// for the zone itself. A referral back to the parent or a cached answer
// has no AA; a server that does not serve the zone answers REFUSED.
bool speaksFor(const DnsResponse *reply, quint32 type, const QString &zone)
{
    if (!reply || !reply->authoritative || reply->rcode != DnsCode::rcodeNoError)
        return false;
    for (const DnsRecord *record : reply->answers) {
        if (record->type == type && DnsNames::same(record->name, zone))
            return true;
    }
    return false;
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

void logAll(RunContext &context, const std::vector<DnsBatch::Job> &jobs)
{
    for (const DnsBatch::Job &job : jobs) {
        for (const QString &line : job.lines)
            context.log(line);
    }
}

} // namespace

PhaseEnd NameServersPhase::run(RunContext &context)
{
    const QString zone = context.zone;
    context.step(QStringLiteral("step-name-servers"), {zone});
    DnsDelegation delegation = context.nsDelegation ? *context.nsDelegation : DnsDelegation();
    if (!DnsNames::same(delegation.zone, zone))
        delegation = DnsDelegation();
    const auto interrupted = [&context] { return context.interrupted(); };

    // The NS names of the parent's referral and of the zone's own answer.
    QStringList parentNames;
    QMap<QString, Server> servers;  // by lower-case name: sorted by name
    for (const DnsDelegation::Server &s : std::as_const(delegation.servers)) {
        parentNames << s.name;
        servers.insert(key(s.name), Server{s.name, s.glue, s.addresses});
    }
    QStringList zoneNames;
    for (const record::NS *ns : recordsOf<record::NS>(context.recursiveNs.get(), DnsCode::typeNs, zone)) {
        if (std::any_of(zoneNames.cbegin(), zoneNames.cend(),
                        [ns](const QString &known) { return DnsNames::same(known, ns->nsdname); }))
            continue;
        zoneNames << ns->nsdname;
        if (!servers.contains(key(ns->nsdname)))
            servers.insert(key(ns->nsdname), Server{ns->nsdname, {}, {}});
    }

    // Names without an address are looked up as the walk does, all at once
    // (and once per run: the name-server hosting phase asks for them too).
    QStringList unknown;
    for (const Server &server : std::as_const(servers)) {
        if (server.addresses.isEmpty())
            unknown << server.name;
    }
    QVector<DnsRunCache::HostLookup> found(unknown.size());
    const bool lookedUp = runInOrder(
        context, int(unknown.size()), maxLookupsAtOnce,
        [&](int i, RunContext &own) { found[i] = HostAddresses::lookup(own, unknown.at(i)); },
        [&](int i) {
            for (const QString &line : std::as_const(found.at(i).lines))
                context.log(line);
            Server &server = servers[key(unknown.at(i))];
            for (const QString &address : std::as_const(found.at(i).addresses)) {
                if (!server.addresses.contains(address))
                    server.addresses << address;
            }
        });
    if (!lookedUp)
        return PhaseEnd::Continue;

    // Every address: SOA, NS and DNSKEY at once; the DS at the parent's
    // server that referred (then the parent's other servers).
    std::vector<DnsBatch::Job> jobs;
    QVector<Answer> answers;
    for (const Server &server : std::as_const(servers)) {
        QStringList addresses = server.addresses;
        addresses.sort();
        for (const QString &address : std::as_const(addresses)) {
            answers.append(Answer{server.name, address, Answer::Kind::Silent, 0});
            for (quint32 type : {DnsCode::typeSoa, DnsCode::typeNs, DnsCode::typeDnskey})
                jobs.push_back({DnsQuestion{zone, type, DnsCode::classIn}, {address}, server.name, {}, {}, {}});
        }
    }
    const bool askParent = !delegation.isNull() && !delegation.referredBy.isEmpty();
    if (askParent) {
        QStringList parentAddresses{delegation.referredBy};
        for (const QString &address : std::as_const(delegation.parentAddresses)) {
            if (!parentAddresses.contains(address))
                parentAddresses << address;
        }
        jobs.push_back({DnsQuestion{zone, DnsCode::typeDs, DnsCode::classIn}, parentAddresses,
                        delegation.referredByName, {}, {}, {}});
    }
    // The walk's last exchange was the NS question at one of these addresses:
    // its reply stands for that job, so that no question goes twice.
    const DnsResponse *walkNs = context.recursiveNs.get();
    const bool walkAsked = walkNs && !walkNs->questions.isEmpty() && DnsNames::same(walkNs->questions.first()->name, zone)
                           && walkNs->questions.first()->type == DnsCode::typeNs;
    std::vector<bool> fromWalk(jobs.size(), false);
    std::vector<DnsBatch::Job> asked;
    std::vector<size_t> askedIndex;
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (walkAsked && jobs[k].question.type == DnsCode::typeNs && jobs[k].addresses.size() == 1
            && jobs[k].addresses.first() == walkNs->serverAddress) {
            fromWalk[k] = true;
            continue;
        }
        askedIndex.push_back(k);
        asked.push_back(std::move(jobs[k]));
    }
    if (!DnsBatch::run(asked, waitMs, interrupted))
        return PhaseEnd::Continue;
    for (size_t j = 0; j < asked.size(); ++j)
        jobs[askedIndex[j]] = std::move(asked[j]);
    logAll(context, jobs);
    auto replyOf = [&](size_t k) -> const DnsResponse * { return fromWalk[k] ? walkNs : jobs[k].reply.get(); };

    const DnsResponse *dnskeyReply = nullptr;
    Answer authoritative;  // the first address that speaks for the zone
    // Three jobs per address, in the order they were added: SOA, NS, DNSKEY.
    for (int i = 0; i < answers.size(); ++i) {
        Answer &answer = answers[i];
        const DnsResponse *soa = replyOf(3 * i);
        const DnsResponse *ns = replyOf(3 * i + 1);
        const DnsResponse *dnskey = replyOf(3 * i + 2);
        if (!soa || !ns)
            answer.kind = Answer::Kind::Silent;
        else if (!speaksFor(soa, DnsCode::typeSoa, zone) || !speaksFor(ns, DnsCode::typeNs, zone))
            answer.kind = Answer::Kind::NotAuthoritative;
        else {
            answer.kind = Answer::Kind::Authoritative;
            answer.serial = recordsOf<record::SOA>(soa, DnsCode::typeSoa, zone).first()->serial;
            if (authoritative.address.isEmpty())
                authoritative = answer;
            if (!dnskeyReply && dnskey && dnskey->authoritative && dnskey->rcode == DnsCode::rcodeNoError)
                dnskeyReply = dnskey;
        }
    }

    // Each address that fails, then the serials.
    bool allWell = !answers.isEmpty();
    QStringList pairs;
    QSet<quint32> serials;
    for (const Answer &answer : std::as_const(answers)) {
        const QVariantMap facts{{QStringLiteral("server"), answer.name}, {QStringLiteral("address"), answer.address},
                                {QStringLiteral("zone"), zone}};
        switch (answer.kind) {
        case Answer::Kind::Silent:
            context.log(QStringLiteral("- %1(%2) does not answer").arg(answer.name, answer.address));
            context.add(QStringLiteral("ns-no-answer"), facts, {answer.name, answer.address});
            allWell = false;
            break;
        case Answer::Kind::NotAuthoritative:
            context.log(QStringLiteral("- %1(%2) is not authoritative for %3").arg(answer.name, answer.address, zone));
            context.add(QStringLiteral("ns-not-authoritative"), facts, {answer.name, answer.address, zone});
            allWell = false;
            break;
        case Answer::Kind::Authoritative: {
            serials.insert(answer.serial);
            const QString pair = answer.name + QLatin1Char('=') + QString::number(answer.serial);
            if (!pairs.contains(pair))
                pairs << pair;
            break;
        }
        }
    }
    if (serials.size() > 1) {
        QVariantMap bySerial;
        for (const QString &pair : std::as_const(pairs))
            bySerial.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        context.log(QStringLiteral("- SOA serial differs: ") + joined(pairs));
        context.add(QStringLiteral("soa-serial-differs"), {{QStringLiteral("serials"), bySerial}}, {joined(pairs)});
    } else if (allWell) {
        context.log(QStringLiteral("+ All %1 name server addresses answer with serial %2")
                        .arg(answers.size()).arg(*serials.cbegin()));
    }

    // The parent's NS set against the zone's.
    if (!parentNames.isEmpty() && !zoneNames.isEmpty()) {
        QSet<QString> parentSet, zoneSet;
        for (const QString &name : std::as_const(parentNames))
            parentSet.insert(key(name));
        for (const QString &name : std::as_const(zoneNames))
            zoneSet.insert(key(name));
        if (parentSet != zoneSet) {
            sortNames(parentNames);
            sortNames(zoneNames);
            context.log(QStringLiteral("- NS at parent (%1) differ from NS in zone (%2)")
                            .arg(joined(parentNames), joined(zoneNames)));
            context.add(QStringLiteral("ns-parent-differs"),
                        {{QStringLiteral("parent"), parentNames}, {QStringLiteral("zone"), zoneNames}},
                        {joined(parentNames), joined(zoneNames)});
        }
    }

    // Glue against the server's own A record, asked at a server that
    // speaks for the zone (only names inside the zone carry glue here).
    std::vector<DnsBatch::Job> glueJobs;
    if (!authoritative.address.isEmpty()) {
        for (const Server &server : std::as_const(servers)) {
            if (!server.glue.isEmpty() && DnsNames::atOrBelow(server.name, zone))
                glueJobs.push_back({DnsQuestion{server.name, DnsCode::typeA, DnsCode::classIn},
                                    {authoritative.address}, authoritative.name, {}, {}, {}});
        }
    }
    if (!DnsBatch::run(glueJobs, waitMs, interrupted))
        return PhaseEnd::Continue;
    logAll(context, glueJobs);
    for (const DnsBatch::Job &job : glueJobs) {
        if (!job.reply || !job.reply->authoritative)
            continue;
        QStringList own;
        for (const record::A *a : recordsOf<record::A>(job.reply.get(), DnsCode::typeA, job.question.name))
            own << a->address;
        if (own.isEmpty())
            continue;
        QStringList glue = servers.value(key(job.question.name)).glue;
        own.sort();
        glue.sort();
        if (own != glue) {
            context.log(QStringLiteral("- Glue for %1 is %2 but the zone says %3")
                            .arg(job.question.name, joined(glue), joined(own)));
            context.add(QStringLiteral("glue-differs"),
                        {{QStringLiteral("server"), job.question.name}, {QStringLiteral("glue"), glue},
                         {QStringLiteral("zone"), own}},
                        {job.question.name, joined(glue), joined(own)});
        }
    }

    // DNSSEC: the parent's DS against the zone's keys (no signatures checked).
    if (!askParent)
        return PhaseEnd::Continue;
    const DnsResponse *dsReply = jobs.back().reply.get();
    if (!dsReply) {
        context.log(QStringLiteral("- DS of %1 not checked: the parent's servers do not answer").arg(zone));
        return PhaseEnd::Continue;
    }
    const QVector<const record::DS *> ds = recordsOf<record::DS>(dsReply, DnsCode::typeDs, zone);
    if (ds.isEmpty()) {
        context.log(QStringLiteral("DNSSEC is not enabled"));
        return PhaseEnd::Continue;
    }
    // No server that speaks for the zone answered the DNSKEY question:
    // nothing to compare the DS with (the failures are reported above).
    if (!dnskeyReply) {
        context.log(QStringLiteral("- DNSKEY of %1 not checked: no name server answers for the zone").arg(zone));
        return PhaseEnd::Continue;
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
    const QVariantMap facts{{QStringLiteral("zone"), zone}, {QStringLiteral("ds"), sortedTags(dsTags)},
                            {QStringLiteral("dnskey"), sortedTags(keyTags)}};
    if (keys.isEmpty()) {
        context.log(QStringLiteral("- DS at parent but no DNSKEY in zone"));
        context.add(QStringLiteral("ds-without-dnskey"), facts);
    } else if (matched.isEmpty()) {
        context.log(QStringLiteral("- DS at parent matches no DNSKEY (DS key tags %1, DNSKEY key tags %2)")
                        .arg(joined(sortedTags(dsTags)), joined(sortedTags(keyTags))));
        context.add(QStringLiteral("ds-no-match"), facts);
    } else {
        context.log(QStringLiteral("+ DNSSEC: DS matches DNSKEY ") + joined(sortedTags(matched)));
    }
    return PhaseEnd::Continue;
}
