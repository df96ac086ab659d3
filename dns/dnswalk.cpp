// The recursive walk: classify each reply, scrub it, then act on its kind.

#include "dnswalk.h"

#include "dnsbatchcache.h"
#include "dnscodec.h"
#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsscrubber.h"
#include "dnsservernames.h"
#include "ipv6connectivity.h"
#include "records.h"

#include <limits>

using DnsScrubber::Kind;

namespace {

QString key(const QString &name)
{
    return DnsNames::key(name);
}

// What a delegated domain's servers that all refuse or are lame give the
// caller: no answers and the walk's question, so that the diagnosis can say
// that the zone gives no answer although the domain is delegated.
DnsResponse *lameAnswer(const DnsResponse &reply, const DnsQuestion &question)
{
    auto *response = new DnsResponse;
    response->questions.append(new DnsQuestion(question));
    response->serverAddress = reply.serverAddress;
    response->serverName = reply.serverName;
    response->id = reply.id;
    response->rcode = reply.rcode;
    return response;
}

const DnsRecord *firstOfType(const QVector<DnsRecord *> &records, quint32 type)
{
    for (const DnsRecord *record : records) {
        if (record->type == type)
            return record;
    }
    return nullptr;
}

} // namespace

// DS records are the parent's side of a delegation (RFC 4035 2.4): a DS
// question goes to the zone above the one it names.
constexpr quint32 typeDs = 43;

DnsWalk::DnsWalk(QUdpSocket *socket, DnsServerNames &n, DnsExchange::LogSink sink, DnsRunCache *cache,
                 const StopToken &stop)
    : exchange(socket,
               [this](const QString &line) {
                   if (holding)
                       held << line;
                   else
                       log(line);
               },
               stop),
      names(n), log(std::move(sink)), runCache(cache)
{
}

DnsWalk::Outcome DnsWalk::run(const DnsQuestion &question, const QStringList &rootServers)
{
    walkName = question.name;
    notes.clear();
    hops.clear();
    exchanges = 0;
    stopped = false;
    deadline = QDeadlineTimer(maxWalkMs);
    known.clear();
    learned.clear();
    referrals.clear();
    rootAddresses = QSet<QString>(rootServers.begin(), rootServers.end());
    rootAsked = rootReplied = false;

    if (runCache) {
        const DnsRunCache::Walks before = runCache->walks();
        known = before.zones;
        learned = before.addresses;
        referrals = before.referrals;
    }
    DelegationPoint root;
    for (const QString &address : rootServers)
        root.servers.append(NameServer{address, {address}, true, {}});
    known.insert(QString(), root);

    Outcome outcome;
    DelegationPoint start = startFor(question);
    if (!aheadZone.isEmpty())
        start = DelegationPoint{aheadZone, {NameServer{aheadAddress, {aheadAddress}, true, {}}}};
    // A known point of the name itself came from a referral that named it:
    // the walk from the root would have seen that referral.
    if (!start.zone.isEmpty() && DnsNames::same(start.zone, question.name))
        outcome.delegated = true;
    Found found = iterate(question, start, 0, &outcome.delegated);
    if (found.response)
        found = followChain(std::move(found), question);
    outcome.notes = notes;
    outcome.path = hops;
    outcome.rootsSilent = rootAsked && !rootReplied && !stopped;
    if (runCache) {
        runCache->addNotes(notes);
        DnsRunCache::Walks walk{known, learned, referrals};
        walk.zones.remove(QString());  // the root is each walk's own
        runCache->learn(walk);
    }
    // Running out of budget or being stopped is no answer, whatever came before.
    if (!stopped) {
        outcome.delegation = delegationOf(found.zone);
        outcome.nonAuthoritative = found.nonAuthoritative;
        outcome.fromRecursion = found.fromRecursion;
        outcome.response = std::move(found.response);
    }
    return outcome;
}

bool DnsWalk::spent()
{
    if (stopped)
        return true;
    if (exchanges >= maxExchanges || deadline.hasExpired()) {
        log(QStringLiteral("dns: Gave up on %1 after %2 exchanges").arg(walkName).arg(exchanges));
        stopped = true;
    }
    return stopped;
}

bool DnsWalk::speaksEdns(const QString &address) const
{
    return !withoutEdns.contains(address) && !(runCache && runCache->noEdns(address));
}

void DnsWalk::markNoEdns(const QString &address)
{
    withoutEdns.insert(address);
    if (runCache)
        runCache->markNoEdns(address);
}

void DnsWalk::note(Note::Kind kind, const QString &address, const QString &zone, quint32 type)
{
    notes.append(Note{kind, address, zone, quint16(type & 0xFFFF)});
}

std::unique_ptr<DnsResponse> DnsWalk::ask(const QString &address, const DnsQuestion &question, bool rd, int waitMs,
                                          bool edns, DnsExchange::Failure *failure)
{
    if (spent())
        return nullptr;
    // The server's name for the log line is asked beside the question, not
    // before it: the line comes first all the same, then what the exchange
    // logged, held until the name is known.
    names.lookUpAhead(address);
    ++exchanges;
    const int wait = int(qBound(qint64(1), deadline.remainingTime(), qint64(waitMs)));
    held.clear();
    holding = true;
    DnsExchange::Options options;
    options.edns = edns && speaksEdns(address);
    DnsExchange::Result result = exchange.run(address, question, rd, wait, options);
    holding = false;
    // Waiting for the server's turn under a batch's rate (DnsRateLimit) is
    // not the server's slowness: the walk's own budget does not pay for it.
    if (exchange.queuedMs() > 0)
        deadline = QDeadlineTimer(qMax<qint64>(deadline.remainingTime(), 0) + exchange.queuedMs());
    if (failure)
        *failure = result.failure;
    if (result.failure == DnsExchange::Failure::Interrupted)
        stopped = true;
    if (rootAddresses.contains(address)) {
        rootAsked = true;
        rootReplied = rootReplied || bool(result.reply);
    }
    // A walk told to stop does not wait for a name.
    const int nameWait = stopped ? 0 : int(qMin<qint64>(DnsServerNames::lookupWaitMs, qMax<qint64>(deadline.remainingTime(), 0)));
    const QString name = names.nameOf(address, nameWait);
    log(QStringLiteral("Resolving %1 IN %2 at %3(%4)").arg(question.name, dnsTypeName(question.type), name, address));
    for (const QString &line : std::as_const(held))
        log(line);
    held.clear();
    hops.append({address, name, question.name, question.type, result.failure,
                 result.reply ? result.reply->rcode : quint16(0)});
    if (!result.reply)
        return nullptr;
    result.reply->serverAddress = address;
    result.reply->serverName = name;
    return std::move(result.reply);
}

DnsWalk::Found DnsWalk::iterate(DnsQuestion question, DelegationPoint point, int depth, bool *delegated, bool chainTarget)
{
    // How the next exchange goes: as the zone's servers are asked, without
    // EDNS to a server that was silent to it, with RD to a recursion-lame one.
    enum class Mode { Plain, WithoutEdns, Recursion };
    QSet<QString> zonesSeen{key(point.zone)};
    QSet<QString> tried;
    std::unique_ptr<DnsResponse> refusal;  // the last error or lame reply at this point
    std::unique_ptr<DnsResponse> empty;    // the first entirely empty reply at this point
    QStringList recursive;                 // recursion-lame servers at this point
    QStringList ednsSilent;                // servers silent to EDNS at this point
    QString again;                         // the server to ask first after an adjustment
    for (;;) {
        if (spent())
            return {};
        Mode mode = Mode::Plain;
        QString address = again.isEmpty() ? nextAddress(point, tried, depth) : again;
        again.clear();
        int wait = retryWaitMs;
        // A walk made ahead asks the one server it was given, nothing else.
        const bool aheadPoint = !aheadZone.isEmpty() && depth == 0 && DnsNames::same(point.zone, aheadZone);
        if (address.isEmpty()) {
            if (stopped || aheadPoint)
                return {};
            // No server answered as the zone's own: what resolvers would
            // still get, best first.
            if (!ednsSilent.isEmpty()) {
                address = ednsSilent.takeFirst();
                log(QStringLiteral("dns: %1 does not speak EDNS, asking again without it").arg(address));
                mode = Mode::WithoutEdns;
                wait = noEdnsWaitMs;
            } else if (empty) {
                Found found{std::move(empty), point.zone, {}, false, false};
                found.nonAuthoritative = !found.response->authoritative;
                return found;
            } else if (!recursive.isEmpty()) {
                address = recursive.takeFirst();
                mode = Mode::Recursion;
                wait = lastWaitMs;
            } else {
                // Every server of the domain refused or was lame.
                if (*delegated && refusal)
                    return {std::unique_ptr<DnsResponse>(lameAnswer(*refusal, question)), point.zone, {}, false, false};
                return {};
            }
        } else {
            tried.insert(address);
            wait = aheadPoint ? aheadWaitMs : othersRemain(point, tried, depth) ? retryWaitMs : lastWaitMs;
            if (zoneReached && depth == 0 && !chainTarget && !point.zone.isEmpty()
                && DnsNames::same(point.zone, question.name)) {
                const ZoneReached reached = std::move(zoneReached);
                zoneReached = nullptr;
                reached(question, point.zone, address, wait);
            }
        }
        const bool edns = mode != Mode::WithoutEdns && speaksEdns(address);
        // The roots are asked with RD set, as they always were; below them
        // recursion is off so that every answer is the zone's own.
        const bool rd = point.zone.isEmpty() || mode == Mode::Recursion;
        DnsExchange::Failure failure = DnsExchange::Failure::None;
        std::unique_ptr<DnsResponse> reply = ask(address, question, rd, wait, edns, &failure);
        if (!reply) {
            // Silent to EDNS: maybe a server (or a firewall before it) that
            // drops what it does not know; asked again without it at the end.
            if (mode == Mode::Plain && edns && failure == DnsExchange::Failure::DataTimeout
                && !ednsSilent.contains(address))
                ednsSilent << address;
            continue;
        }
        if (mode == Mode::WithoutEdns) {
            markNoEdns(address);
            note(Note::Kind::NoEdns, address, point.zone, question.type);
        }
        // RFC 6891 7: a server that does not know EDNS answers FORMERR or
        // NOTIMP, one that does not know this version BADVERS; ask it plainly.
        if (edns && (reply->rcode == DnsCode::rcodeFormatError || reply->rcode == DnsCode::rcodeNotImplemented
                     || reply->rcode == DnsCode::rcodeBadVersion)) {
            log(QStringLiteral("dns: %1 does not speak EDNS, asking again without it").arg(address));
            markNoEdns(address);
            note(Note::Kind::NoEdns, address, point.zone, question.type);
            again = address;
            continue;
        }
        if (mode == Mode::Recursion) {
            // The recursive server's own resolution: taken as it is, within
            // what the zone may speak for (the chain goes on from there).
            if (reply->rcode != DnsCode::rcodeNoError && reply->rcode != DnsCode::rcodeNameError)
                continue;
            DnsScrubber::scrub(*reply, question, point.zone);
            if (!reply->answers.isEmpty())
                *delegated = true;
            return {std::move(reply), point.zone, {}, true, true};
        }

        // Lameness and emptiness are read off the reply as it came: the
        // scrub below would hide both.
        const bool lame = DnsScrubber::lameAsItCame(*reply, question, point.zone);
        const bool emptyReply = DnsScrubber::entirelyEmpty(*reply);
        QStringList cuts = DnsScrubber::cutsBelow(*reply, point.zone);
        for (const DelegationPoint &deeper : std::as_const(known)) {
            if (DnsNames::below(deeper.zone, point.zone) && !cuts.contains(deeper.zone))
                cuts << deeper.zone;
        }
        int dropped = DnsScrubber::scrub(*reply, question, point.zone);
        dropped += DnsScrubber::dropBelowCuts(*reply, question, cuts);
        if (dropped > 0)
            log(QStringLiteral("dns: Ignored %1 records from %2 outside %3")
                    .arg(dropped).arg(address, DnsNames::shown(point.zone)));
        Kind kind = DnsScrubber::classify(*reply, point.zone);
        if (emptyReply && kind != Kind::RecursionLame) {
            log(QStringLiteral("dns: %1 gave an empty reply").arg(address));
            note(Note::Kind::EmptyReply, address, point.zone, question.type);
            if (!empty)
                empty = std::move(reply);
            continue;
        }
        if (lame && kind != Kind::RecursionLame && kind != Kind::ErrorCode)
            kind = Kind::Lame;
        const bool answered = kind == Kind::Answer || kind == Kind::NoData || kind == Kind::NameError;
        const bool withoutAa = answered && !reply->authoritative && !point.zone.isEmpty();
        if (withoutAa) {
            log(QStringLiteral("dns: %1 answered without AA").arg(address));
            note(Note::Kind::NotAuthoritative, address, point.zone, question.type);
        }
        switch (kind) {
        case Kind::ErrorCode:
            log(QStringLiteral("dns: %1 answered %2").arg(address, QLatin1String(DnsCode::rcodeName(reply->rcode))));
            refusal = std::move(reply);
            continue;
        case Kind::Lame:
            log(QStringLiteral("dns: %1 is lame for %2").arg(address, DnsNames::shown(point.zone)));
            note(Note::Kind::Lame, address, point.zone, question.type);
            refusal = std::move(reply);
            continue;
        case Kind::RecursionLame:
            log(QStringLiteral("dns: %1 is recursion-lame for %2").arg(address, DnsNames::shown(point.zone)));
            note(Note::Kind::RecursionLame, address, point.zone, question.type);
            if (!recursive.contains(address))
                recursive << address;
            refusal = std::move(reply);
            continue;
        case Kind::NameError:
            return {std::move(reply), point.zone, cuts, withoutAa, false};
        case Kind::Answer:
            *delegated = true;
            return {std::move(reply), point.zone, cuts, withoutAa, false};
        case Kind::NoData: {
            // A root speaks for the root zone alone: for any name below it
            // (but a top-level domain's DS, the parent's side) it refers.
            // Its authoritative "no such records" is a broken or false
            // root's, and taken for a lame answer: the next root is asked.
            const int labels = DnsNames::labelCount(question.name);
            const bool rootsOwn = labels == 0 || (labels == 1 && (question.type & 0xffff) == typeDs);
            if (point.zone.isEmpty() && !rootsOwn) {
                log(QStringLiteral("dns: %1 is lame for %2").arg(address, DnsNames::shown(point.zone)));
                refusal = std::move(reply);
                continue;
            }
            // NS questions move to the zone that holds the name: the diagnosis
            // finds the zone this way. Other types get the zone's NODATA.
            const DnsRecord *soa = firstOfType(reply->authority, DnsCode::typeSoa);
            if (question.type == DnsCode::typeNs && !chainTarget && soa && !DnsNames::same(soa->name, question.name)) {
                log(question.name + QStringLiteral(" belongs to ") + soa->name + QStringLiteral(", adjusting query"));
                question.name = soa->name;
                again = address;
                continue;
            }
            return {std::move(reply), point.zone, cuts, withoutAa, false};
        }
        case Kind::Referral: {
            const QString zone = DnsScrubber::referralZone(*reply, point.zone);
            if (zonesSeen.contains(key(zone))) {
                log(QStringLiteral("dns: %1 is lame for %2").arg(address, DnsNames::shown(point.zone)));
                note(Note::Kind::Lame, address, point.zone, question.type);
                refusal = std::move(reply);
                continue;
            }
            // The parent names the domain itself as the owner of its NS records.
            if (DnsNames::same(zone, question.name))
                *delegated = true;
            const DelegationPoint parent = point;
            point = pointFrom(*reply, zone);
            known.insert(key(zone), point);
            DnsDelegation referral{zone, parent.zone, address, address, {}, {}};
            for (const NameServer &server : std::as_const(parent.servers)) {
                referral.parentAddresses += server.addresses;
                if (server.addresses.contains(address))
                    referral.referredByName = server.name;
            }
            for (const NameServer &server : std::as_const(point.servers))
                referral.servers.append({server.name, server.glue, server.addresses});
            referrals.insert(key(zone), referral);
            // Looking up a name server's address (depth > 0): a referral that
            // carries the name's own glue has given what the walk needs to
            // reach that server, as a resolver's iterator takes it; asking
            // the server for its own address would cost a round trip more.
            if (depth > 0 && (question.type == DnsCode::typeA || question.type == DnsCode::typeAaaa)
                && learned.contains(key(question.name)))
                return {};
            zonesSeen.insert(key(zone));
            tried.clear();
            refusal.reset();
            empty.reset();
            recursive.clear();
            ednsSilent.clear();
            continue;
        }
        }
    }
}

QString DnsWalk::nextAddress(DelegationPoint &point, const QSet<QString> &tried, int depth)
{
    // Servers whose addresses are known first, in the referral's order
    // (an IPv6 address only when this computer reaches IPv6 at all)...
    for (const NameServer &server : std::as_const(point.servers)) {
        for (const QString &address : server.addresses) {
            if (!tried.contains(address) && reachable(address))
                return address;
        }
    }
    // ...then the next name without glue, looked up by a walk of its own.
    if (depth >= maxGluelessDepth)
        return QString();
    for (NameServer &server : point.servers) {
        if (server.lookedUp)
            continue;
        server.lookedUp = true;
        const QString name = server.name;
        const QStringList found = lookUpAddresses(name, depth);
        if (stopped)
            return QString();
        for (NameServer &same : point.servers) {
            if (DnsNames::same(same.name, name))
                same.addresses = found;
        }
        fillFromLearned(point);
        if (known.contains(key(point.zone)))
            known.insert(key(point.zone), point);
        return nextAddress(point, tried, depth);
    }
    return QString();
}

bool DnsWalk::othersRemain(const DelegationPoint &point, const QSet<QString> &tried, int depth) const
{
    for (const NameServer &server : point.servers) {
        if (!server.lookedUp && depth < maxGluelessDepth)
            return true;
        for (const QString &address : server.addresses) {
            if (!tried.contains(address) && reachable(address))
                return true;
        }
    }
    return false;
}

bool DnsWalk::reachable(const QString &address) const
{
    auto found = reach.constFind(address);
    if (found == reach.constEnd())
        found = reach.insert(address, Ipv6Connectivity::reaches(address));
    return *found;
}

DnsWalk::DelegationPoint DnsWalk::pointFrom(const DnsResponse &referral, const QString &zone)
{
    DelegationPoint point{zone, {}};
    // The point lasts as long as the shortest TTL of what it is made of
    // (RFC 2181 5.2: one TTL per RRset; a resolver keeps glue no longer).
    quint32 ttl = std::numeric_limits<quint32>::max();
    for (const DnsRecord *record : referral.authority) {
        if (record->type != DnsCode::typeNs || !DnsNames::same(record->name, zone))
            continue;
        ttl = qMin(ttl, record->ttl);
        NameServer server{static_cast<const record::NS *>(record)->nsdname, {}, false, {}};
        bool repeated = false;
        for (const NameServer &other : std::as_const(point.servers))
            repeated = repeated || DnsNames::same(other.name, server.name);
        if (repeated)
            continue;
        // Glue counts only for the referral's own NS names (the scrubber has
        // already dropped what lies outside the zone that referred).
        // IPv4 first, then IPv6 (RFC 3596): the order servers are tried in.
        for (const quint32 family : {DnsCode::typeA, DnsCode::typeAaaa}) {
            for (const DnsRecord *glue : referral.additional) {
                if (glue->type != family || !DnsNames::same(glue->name, server.name))
                    continue;
                const QString address = family == DnsCode::typeA ? static_cast<const record::A *>(glue)->address
                                                                 : static_cast<const record::AAAA *>(glue)->address;
                if (!server.addresses.contains(address))
                    server.addresses << address;
                ttl = qMin(ttl, glue->ttl);
            }
        }
        server.glue = server.addresses;
        if (!server.addresses.isEmpty()) {
            server.lookedUp = true;
            learned.insert(key(server.name), server.addresses);
        }
        point.servers.append(server);
    }
    if (!point.servers.isEmpty() && ttl > 0 && ttl != std::numeric_limits<quint32>::max())
        point.expiresMs = DnsBatchCache::nowMs() + qint64(ttl) * 1000;
    fillFromLearned(point);
    return point;
}

void DnsWalk::fillFromLearned(DelegationPoint &point) const
{
    for (NameServer &server : point.servers) {
        if (server.lookedUp)
            continue;
        const auto found = learned.constFind(key(server.name));
        if (found != learned.constEnd()) {
            server.addresses = *found;
            server.lookedUp = true;
        }
    }
}

DnsDelegation DnsWalk::delegationOf(const QString &zone) const
{
    if (zone.isEmpty())
        return {};
    DnsDelegation delegation = referrals.value(key(zone));
    for (DnsDelegation::Server &server : delegation.servers) {
        if (server.addresses.isEmpty())
            server.addresses = learned.value(key(server.name));
    }
    return delegation;
}

DnsWalk::DelegationPoint DnsWalk::closestKnown(const QString &name) const
{
    DelegationPoint best = known.value(QString());
    for (const DelegationPoint &point : known) {
        if (DnsNames::labelCount(point.zone) > DnsNames::labelCount(best.zone) && DnsNames::atOrBelow(name, point.zone))
            best = point;
    }
    return best;
}

DnsWalk::DelegationPoint DnsWalk::startFor(const DnsQuestion &question) const
{
    if (!runCache)
        return known.value(QString());
    if ((question.type & 0xffff) != typeDs)
        return closestKnown(question.name);
    DelegationPoint best = known.value(QString());
    for (const DelegationPoint &point : known) {
        if (DnsNames::labelCount(point.zone) > DnsNames::labelCount(best.zone)
            && DnsNames::below(question.name, point.zone))
            best = point;
    }
    return best;
}

QStringList DnsWalk::lookUpAddresses(const QString &nsName, int depth)
{
    bool ignored = false;
    Found found = iterate(DnsQuestion{nsName, DnsCode::typeA, DnsCode::classIn}, closestKnown(nsName),
                          depth + 1, &ignored);
    QStringList addresses;
    if (found.response && found.response->rcode == DnsCode::rcodeNoError) {
        for (const DnsRecord *record : std::as_const(found.response->answers)) {
            if (record->type == DnsCode::typeA)
                addresses << static_cast<const record::A *>(record)->address;
        }
        // A name with no IPv4 address: its IPv6 ones (a name that has both
        // costs no exchange more than before).
        if (addresses.isEmpty() && !stopped && !learned.contains(key(nsName))) {
            Found v6 = iterate(DnsQuestion{nsName, DnsCode::typeAaaa, DnsCode::classIn}, closestKnown(nsName),
                               depth + 1, &ignored);
            if (v6.response && v6.response->rcode == DnsCode::rcodeNoError) {
                for (const DnsRecord *record : std::as_const(v6.response->answers)) {
                    if (record->type == DnsCode::typeAaaa)
                        addresses << static_cast<const record::AAAA *>(record)->address;
                }
            }
        }
    }
    if (addresses.isEmpty() && !stopped)
        addresses = learned.value(key(nsName));  // the glue of the last referral
    if (!addresses.isEmpty())
        learned.insert(key(nsName), addresses);
    return addresses;
}

DnsWalk::Found DnsWalk::followChain(Found found, const DnsQuestion &question)
{
    for (int links = 0;; ++links) {
        bool loop = false;
        const QString target = DnsScrubber::chainTarget(*found.response, question, &loop);
        if (loop) {
            log(QStringLiteral("dns: CNAME loop at %1").arg(target));
            return found;
        }
        if (target.isEmpty())
            return found;
        // A target inside the answering zone: the zone has had the last
        // word when the reply says the target has no such data (its SOA),
        // or when nothing shows a cut above the target; below a cut
        // (lb.<domain> delegated elsewhere) the target's own zone is asked.
        const bool inZone = DnsNames::atOrBelow(target, found.zone);
        bool delegatedTarget = false;
        for (const QString &cut : std::as_const(found.cuts))
            delegatedTarget = delegatedTarget || DnsNames::atOrBelow(target, cut);
        if (inZone && (!delegatedTarget || firstOfType(found.response->authority, DnsCode::typeSoa)))
            return found;
        if (links == maxCnameLinks) {
            log(QStringLiteral("dns: CNAME chain from %1 is longer than %2 links").arg(question.name).arg(maxCnameLinks));
            return found;
        }
        if (inZone)
            log(QStringLiteral("dns: CNAME target %1 is delegated, following it").arg(target));
        bool ignored = false;
        DnsQuestion next{target, question.type, DnsCode::classIn};
        next.dnssecOk = question.dnssecOk;
        Found further = iterate(next, closestKnown(target), 0, &ignored, true);
        if (!further.response)
            return found;
        // The chain so far, then what the target's zone said; the question
        // stays the caller's.
        further.response->answers = found.response->answers + further.response->answers;
        found.response->answers.clear();
        qDeleteAll(further.response->questions);
        further.response->questions = found.response->questions;
        found.response->questions.clear();
        further.nonAuthoritative = further.nonAuthoritative || found.nonAuthoritative;
        further.fromRecursion = further.fromRecursion || found.fromRecursion;
        found = std::move(further);
    }
}
