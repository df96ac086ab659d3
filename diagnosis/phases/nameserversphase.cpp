#include "phases.h"

#include "advice.h"

#include "dnsbatchcache.h"
#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsnames.h"
#include "dnsquestion.h"
#include "dnsresponse.h"
#include "dnstypes.h"
#include "hostaddresses.h"
#include "ipv6connectivity.h"
#include "nameserverjudges.h"
#include "records.h"
#include "sharedreply.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace {

// The wait for each direct exchange: the same bound as any direct one.
constexpr int waitMs = 5000;
// A server silent to EDNS asked again without it: one that only drops EDNS
// answers a plain query at once (DnsWalk asks the same way).
constexpr int noEdnsWaitMs = 2000;
// Name server names looked up side by side, at most this many at once.
constexpr int maxLookupsAtOnce = 8;
// Questions asked side by side: every address of a zone's servers at once
// (three questions each), so that asking them costs one round trip.
constexpr int maxQuestionsAtOnce = 32;

// Names compare and sort label by label, without regard to case (RFC 4343 3).
QString key(const QString &name)
{
    return DnsNames::key(name);
}

// One name server with its IPv4 addresses and the glue the parent gave.
struct Server
{
    QString name;
    QStringList glue;
    QStringList addresses;
};

// One question to one server, at its addresses in turn until one replies
// (recursion off), with the lines the exchange logged.
struct Question
{
    DnsQuestion question;
    QStringList addresses;
    QString serverName;
    std::shared_ptr<const DnsResponse> reply;  // null: no address replied
    DnsExchange::Options options = {};          // UDP with EDNS unless told otherwise
    int waitMs = ::waitMs;
    DnsExchange::Failure failure = DnsExchange::Failure::None;  // the last address's
};

void ask(Question &q, PhaseOutput &out, RunClients &clients)
{
    QUdpSocket socket;
    DnsExchange exchange(&socket, [&out](const QString &line) { out.log(line); });
    exchange.setStopToken(clients.stop());
    exchange.setRecorder(clients.shared().recorder);
    for (const QString &address : std::as_const(q.addresses)) {
        out.step(QStringLiteral("step-ns-wait"), {q.serverName, address, QString::number(waitMs / 1000)});
        out.log(QStringLiteral("Resolving %1 IN %2 at %3(%4)")
                    .arg(q.question.name, dnsTypeName(q.question.type), q.serverName, address));
        DnsExchange::Result result = exchange.run(address, q.question, false, q.waitMs, q.options);
        q.failure = result.failure;
        if (result.failure == DnsExchange::Failure::Interrupted)
            return;
        if (result.reply) {
            result.reply->serverAddress = address;
            result.reply->serverName = q.serverName;
            q.reply = std::move(result.reply);
            return;
        }
    }
}

// Asks every question side by side; their lines in the list's order.
bool askAll(QVector<Question> &questions, PhaseOutput &out, RunClients &clients)
{
    return runInOrder(
        out, clients, int(questions.size()), maxQuestionsAtOnce,
        [&](int i, PhaseOutput &own, RunClients &ownClients) { ask(questions[i], own, ownClients); },
        [](int) {});
}

void report(PhaseOutput &out, const NameServerJudges::Verdict &verdict)
{
    for (const QString &line : verdict.logLines)
        out.log(line);
    for (const NameServerJudges::Note &note : verdict.notes) {
        Finding finding = Advice::finding(note.code, note.facts, note.args);
        if (note.asError)
            finding.severity = Finding::Severity::Error;
        out.add(finding);
    }
}

// The replies by address and question type.
using Replies = QHash<QPair<QString, quint16>, std::shared_ptr<const DnsResponse>>;

// What a server that does not know EDNS answers an EDNS query (RFC 6891 7).
bool ednsRefused(const DnsResponse *reply)
{
    return reply
           && (reply->rcode == DnsCode::rcodeFormatError || reply->rcode == DnsCode::rcodeNotImplemented
               || reply->rcode == DnsCode::rcodeBadVersion);
}

// The questions every address is asked over UDP.
constexpr quint16 udpTypes[] = {DnsCode::typeSoa, DnsCode::typeNs, DnsCode::typeDnskey};

} // namespace

// Every name server of the zone, each address, asked directly (recursion
// off): the parent's NS names and the zone's own, whether each answers for
// the zone and with which SOA serial, whether parent and zone agree on the
// NS set and the glue, and whether the parent's DS matches a key of the
// zone and the zone validates from the root (DNSSEC). Its findings never
// end the run.
PhaseOutput nameServersPhase(const RunFacts &in, RunClients &clients, const StopToken &stop)
{
    PhaseOutput out;
    // The zone's servers (and DNSSEC from the root) cannot be asked from a
    // network that lets no question out to them.
    if (!in.resolverOnly.isEmpty()) {
        out.log(QStringLiteral("- Name servers and DNSSEC not checked: the root servers do not answer from this network"));
        return out;
    }
    const RunClients::Recording recording(clients, out);
    const QString zone = in.zone;
    out.step(QStringLiteral("step-name-servers"), {zone});
    // DNSSEC from the root goes beside the servers' questions; its lines
    // follow theirs. The parent's DS is asked once for both (with DO, so
    // that its proofs and signatures come with it).
    const auto zoneDs = std::make_shared<SharedReply>();
    Aside dnssec(clients.shared(), stop, [&in, zoneDs](PhaseOutput &own, RunClients &ownClients) {
        dnssecCheck(in, ownClients, ownClients.stop(), own, zoneDs);
    });
    DnsDelegation delegation = in.nsDelegation ? *in.nsDelegation : DnsDelegation();
    if (!DnsNames::same(delegation.zone, zone))
        delegation = DnsDelegation();
    // The DS at the parent's server that referred (then the parent's other
    // servers) needs nothing of what follows: asked at once, its lines
    // taken where the servers' questions end.
    const bool askParent = !delegation.isNull() && !delegation.referredBy.isEmpty();
    auto dsQuestion = std::make_shared<Question>();
    std::unique_ptr<Aside> dsAside;
    if (askParent) {
        QStringList parentAddresses{delegation.referredBy};
        for (const QString &address : std::as_const(delegation.parentAddresses)) {
            if (!parentAddresses.contains(address))
                parentAddresses << address;
        }
        *dsQuestion = Question{DnsQuestion{zone, DnsCode::typeDs, DnsCode::classIn}, parentAddresses,
                               delegation.referredByName, {}};
        dsQuestion->question.dnssecOk = true;
        dsAside = std::make_unique<Aside>(clients.shared(), stop,
                                          [dsQuestion, zoneDs](PhaseOutput &own, RunClients &ownClients) {
                                              ask(*dsQuestion, own, ownClients);
                                              zoneDs->set(dsQuestion->reply);
                                          });
    } else {
        zoneDs->set(nullptr);
    }

    // The NS names of the parent's referral and of the zone's own answer.
    QStringList parentNames;
    QMap<QString, Server> servers;  // by lower-case name: sorted by name
    for (const DnsDelegation::Server &s : std::as_const(delegation.servers)) {
        parentNames << s.name;
        servers.insert(key(s.name), Server{s.name, s.glue, s.addresses});
    }
    QStringList zoneNames;
    if (in.recursiveNs && in.recursiveNs->rcode == DnsCode::rcodeNoError) {
        for (const DnsRecord *record : in.recursiveNs->answers) {
            if (record->type != DnsCode::typeNs || !DnsNames::same(record->name, zone))
                continue;
            const QString &name = static_cast<const record::NS *>(record)->nsdname;
            if (std::any_of(zoneNames.cbegin(), zoneNames.cend(),
                            [&name](const QString &known) { return DnsNames::same(known, name); }))
                continue;
            zoneNames << name;
            if (!servers.contains(key(name)))
                servers.insert(key(name), Server{name, {}, {}});
        }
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
        out, clients, int(unknown.size()), maxLookupsAtOnce,
        [&](int i, PhaseOutput &, RunClients &own) { found[i] = HostAddresses::lookup(own, unknown.at(i)); },
        [&](int i) {
            for (const QString &line : std::as_const(found.at(i).lines))
                out.log(line);
            Server &server = servers[key(unknown.at(i))];
            for (const QString &address : std::as_const(found.at(i).addresses)) {
                if (!server.addresses.contains(address))
                    server.addresses << address;
            }
        });
    if (!lookedUp)
        return out;

    // Every address of both families; an IPv6 one only when this computer
    // reaches IPv6 at all.
    QStringList allAddresses;
    QVector<QPair<const Server *, QString>> asked;  // (server, address), sorted by name, then address
    for (const Server &server : std::as_const(servers)) {
        QStringList addresses = server.addresses;
        addresses.sort();
        for (const QString &address : std::as_const(addresses)) {
            allAddresses << address;
            if (!Ipv6Connectivity::reaches(address)) {
                out.log(QStringLiteral("- %1(%2) not checked over IPv6: this computer has no IPv6 connectivity")
                            .arg(server.name, address));
                continue;
            }
            asked.append({&server, address});
        }
    }

    // Every address: SOA, NS and DNSKEY at once over UDP with EDNS (without
    // it at a server the run found not to speak it), and the SOA over TCP
    // (RFC 7766: every server must answer over TCP). The walk's
    // last exchange was the NS question at one of these addresses: its
    // reply stands for that question, so that none goes twice.
    const DnsResponse *walkNs = in.recursiveNs.get();
    const bool walkAsked = walkNs && !walkNs->questions.isEmpty()
                           && DnsNames::same(walkNs->questions.first()->name, zone)
                           && walkNs->questions.first()->type == DnsCode::typeNs;
    DnsRunCache *cache = clients.shared().cache.get();
    auto knownNoEdns = [cache](const QString &address) { return cache && cache->noEdns(address); };
    // A batch asks each address over TCP until it answers once, for any
    // zone. Sound because whether an address answers over TCP is its
    // listener's doing, not a zone's (a server serves TCP on a socket, for
    // every zone it holds), and ns-no-tcp judges only that a reply came
    // (REFUSED counts too), never what it holds. Only a clean answer is
    // shared, with or without EDNS as it was asked: a silent address (or
    // one silent to EDNS) is asked again for every zone, so each zone's
    // ns-no-tcp, and every line but the skipped question's own, stand as
    // they would alone.
    DnsBatchCache *batch = cache ? cache->batchCache() : nullptr;
    const auto answeredOverTcp = std::make_shared<const DnsResponse>();
    Replies replies;
    Replies tcpReplies;
    QVector<Question> questions;
    QVector<NameServerJudges::AddressReplies> byAddress;
    for (const auto &[server, address] : std::as_const(asked)) {
        NameServerJudges::AddressReplies r{server->name, address, nullptr, nullptr, nullptr};
        r.noEdns = knownNoEdns(address);
        r.tcpAsked = true;
        byAddress.append(r);
        for (quint16 type : udpTypes) {
            if (walkAsked && type == DnsCode::typeNs && address == walkNs->serverAddress) {
                replies.insert({address, type}, in.recursiveNs);
                continue;
            }
            Question q{DnsQuestion{zone, type, DnsCode::classIn}, {address}, server->name, {}};
            q.options.edns = !r.noEdns;
            questions.append(q);
        }
        if (batch && batch->tcpAnswered(address, !r.noEdns)) {
            tcpReplies.insert({address, DnsCode::typeSoa}, answeredOverTcp);
            continue;
        }
        Question tcp{DnsQuestion{zone, DnsCode::typeSoa, DnsCode::classIn}, {address}, server->name, {}};
        tcp.options.transport = DnsExchange::Transport::Tcp;
        tcp.options.edns = !r.noEdns;
        questions.append(tcp);
    }
    if (!askAll(questions, out, clients))
        return out;
    if (dsAside && !dsAside->takeInto(out))
        return out;
    const std::shared_ptr<const DnsResponse> dsReply = dsQuestion->reply;
    QSet<QString> silentSoa;  // silent to the SOA over UDP with EDNS
    auto keepTcp = [batch](const Question &q) {
        if (batch && q.reply && q.failure == DnsExchange::Failure::None)
            batch->keepTcpAnswered(q.addresses.first(), q.options.edns);
    };
    for (const Question &q : std::as_const(questions)) {
        if (q.options.transport == DnsExchange::Transport::Tcp) {
            tcpReplies.insert({q.addresses.first(), q.question.type}, q.reply);
            keepTcp(q);
        } else {
            replies.insert({q.addresses.first(), q.question.type}, q.reply);
            if (q.question.type == DnsCode::typeSoa && q.options.edns && !q.reply
                && q.failure == DnsExchange::Failure::DataTimeout)
                silentSoa.insert(q.addresses.first());
        }
    }

    // A server that refuses EDNS, or is silent to it, asked the same once
    // more without it: if it answers so, it does not speak EDNS.
    QVector<Question> plainQuestions;
    for (const NameServerJudges::AddressReplies &r : std::as_const(byAddress)) {
        if (r.noEdns)
            continue;
        bool refused = silentSoa.contains(r.address);
        for (quint16 type : udpTypes)
            refused = refused || ednsRefused(replies.value({r.address, type}).get());
        if (!refused)
            continue;
        out.log(QStringLiteral("dns: %1 does not speak EDNS, asking again without it").arg(r.address));
        for (quint16 type : udpTypes) {
            Question q{DnsQuestion{zone, type, DnsCode::classIn}, {r.address}, r.name, {}};
            q.options.edns = false;
            q.waitMs = noEdnsWaitMs;
            plainQuestions.append(q);
        }
        // What drops EDNS over UDP drops it over TCP too: the SOA over TCP
        // is asked plainly as well, so that TCP is judged on its own.
        if (batch && !tcpReplies.value({r.address, DnsCode::typeSoa}) && batch->tcpAnswered(r.address, false))
            tcpReplies.insert({r.address, DnsCode::typeSoa}, answeredOverTcp);
        if (!tcpReplies.value({r.address, DnsCode::typeSoa})) {
            Question tcp{DnsQuestion{zone, DnsCode::typeSoa, DnsCode::classIn}, {r.address}, r.name, {}};
            tcp.options.transport = DnsExchange::Transport::Tcp;
            tcp.options.edns = false;
            tcp.waitMs = noEdnsWaitMs;
            plainQuestions.append(tcp);
        }
    }
    if (!askAll(plainQuestions, out, clients))
        return out;
    for (const Question &q : std::as_const(plainQuestions)) {
        if (q.options.transport == DnsExchange::Transport::Tcp) {
            if (q.reply)
                tcpReplies.insert({q.addresses.first(), q.question.type}, q.reply);
            keepTcp(q);
            continue;
        }
        if (q.question.type != DnsCode::typeSoa || !q.reply)
            continue;
        const QString &address = q.addresses.first();
        if (cache)
            cache->markNoEdns(address);
        for (NameServerJudges::AddressReplies &r : byAddress) {
            if (r.address == address)
                r.noEdns = true;
        }
        for (const Question &same : std::as_const(plainQuestions)) {
            if (same.addresses.first() == address && same.options.transport == DnsExchange::Transport::Udp)
                replies.insert({address, same.question.type}, same.reply);
        }
    }
    for (NameServerJudges::AddressReplies &r : byAddress) {
        r.soa = replies.value({r.address, DnsCode::typeSoa}).get();
        r.ns = replies.value({r.address, DnsCode::typeNs}).get();
        r.dnskey = replies.value({r.address, DnsCode::typeDnskey}).get();
        r.tcpSoa = tcpReplies.value({r.address, DnsCode::typeSoa}).get();
    }

    const NameServerJudges::AnswersVerdict answers = NameServerJudges::answers(zone, byAddress);
    report(out, answers);
    report(out, NameServerJudges::ipv4(zone, allAddresses));
    report(out, NameServerJudges::nsSets(parentNames, zoneNames));

    // Glue against the server's own A record, asked at a server that
    // speaks for the zone (only names inside the zone carry glue here).
    QVector<Question> glueQuestions;
    if (!answers.authoritativeAddress.isEmpty()) {
        for (const Server &server : std::as_const(servers)) {
            if (!server.glue.isEmpty() && DnsNames::atOrBelow(server.name, zone))
                glueQuestions.append({DnsQuestion{server.name, DnsCode::typeA, DnsCode::classIn},
                                      {answers.authoritativeAddress}, answers.authoritativeName, {}});
        }
    }
    if (!askAll(glueQuestions, out, clients))
        return out;
    for (const Question &q : std::as_const(glueQuestions)) {
        if (!q.reply || !q.reply->authoritative || q.reply->rcode != DnsCode::rcodeNoError)
            continue;
        QStringList own;
        for (const DnsRecord *record : q.reply->answers) {
            if (record->type == DnsCode::typeA && DnsNames::same(record->name, q.question.name))
                own << static_cast<const record::A *>(record)->address;
        }
        // The A record against the IPv4 glue (IPv6 glue has its AAAA).
        QStringList glue;
        for (const QString &address : servers.value(key(q.question.name)).glue) {
            if (!address.contains(QLatin1Char(':')))
                glue << address;
        }
        report(out, NameServerJudges::glue(q.question.name, glue, own));
    }

    // DNSSEC: the parent's DS against the zone's keys, then the chain of
    // trust from the root.
    if (stop.stopRequested())
        return out;
    if (askParent && !dsReply)
        out.log(QStringLiteral("- DS of %1 not checked: the parent's servers do not answer").arg(zone));
    else if (askParent)
        report(out, NameServerJudges::ds(zone, *dsReply, answers.dnskey));
    dnssec.takeInto(out);
    return out;
}
