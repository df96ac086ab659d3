// The facade: direct exchanges here, recursive walks in DnsWalk.

#include "dns.h"

#include "dnscodes.h"
#include "dnsnames.h"
#include "dnsexchange.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsruncache.h"
#include "dnsservernames.h"
#include "dnswalk.h"

#include "buildconfig.h"

#include <QThreadPool>
#include <QUdpSocket>

#include <chrono>

namespace {

// How much of a refused name a log line shows.
constexpr int shownNameChars = 64;

QStringList &rootTable()
{
    // Compiled in: the resolver never reads its root hints at run time.
    static QStringList table =
        QString::fromLatin1(ORVENA_ROOT_SERVERS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return table;
}

} // namespace

Dns::Dns(QObject *parent)
    : QObject(parent), socket(new QUdpSocket(this)), names(new DnsServerNames)
{
}

Dns::~Dns() = default;

void Dns::setServer(const QString &s) { server = s; }

void Dns::setRunCache(std::shared_ptr<DnsRunCache> cache)
{
    runCache = std::move(cache);
    names->setRunCache(runCache);
}

void Dns::setRecorder(std::shared_ptr<ExchangeRecorder> to)
{
    recorder = std::move(to);
    // The reverse lookups that name the servers in log lines go in as well.
    names->setRecorder(recorder);
}

void Dns::setStopToken(const StopToken &token)
{
    stop = token;
    names->setStopToken(token);
}

DnsResponse *Dns::resolve(DnsQuestion question, bool recursionDesired)
{
    if (!recursive) {
        DnsReply reply = ask(server, question, recursionDesired);
        // The server found for an empty one stays set for the next query.
        if (server.isEmpty())
            server = systemDnsServer();
        return reply.response.release();
    }
    DnsWalk::Outcome outcome = walk(question);
    delegated = outcome.delegated;
    delegation = outcome.delegation;
    walkPath = outcome.path;
    return outcome.response.release();
}

QStringList Dns::rootServers() { return rootTable(); }

void Dns::setRootServers(const QStringList &servers) { rootTable() = servers; }

bool Dns::speaksEdns(const QString &address) const
{
    return !withoutEdns.contains(address) && !(runCache && runCache->noEdns(address));
}

void Dns::markNoEdns(const QString &address)
{
    withoutEdns.insert(address);
    if (runCache)
        runCache->markNoEdns(address);
}

bool Dns::ednsRefused(const DnsExchange::Result &result, bool recursionDesired)
{
    // RFC 6891 7: FORMERR or NOTIMP from a server that does not know EDNS,
    // BADVERS from one that does not know this version.
    if (result.reply)
        return result.reply->rcode == DnsCode::rcodeFormatError || result.reply->rcode == DnsCode::rcodeNotImplemented
               || result.reply->rcode == DnsCode::rcodeBadVersion;
    // Silent: a server (or a firewall before it) that drops what it does
    // not know. Only a name server asked for its own data is given the
    // second chance: a resolver asked to recurse that stays silent is down
    // (the run then asks it nothing more), and its second wait would double
    // that of every check behind it.
    return !recursionDesired && result.failure == DnsExchange::Failure::DataTimeout;
}

bool Dns::nameFits(const QString &name)
{
    if (DnsCodec::nameFits(name))
        return true;
    emit log(QStringLiteral("dns: Name too long: %1…").arg(name.left(shownNameChars)));
    return false;
}

DnsReply Dns::ask(const QString &asked, const DnsQuestion &question, bool recursionDesired)
{
    DnsReply none;
    none.failure = DnsExchange::Failure::Malformed;
    if (!nameFits(question.name))
        return none;
    QString server = asked;
    auto logAsking = [&](int nameWaitMs) {
        emit log(QStringLiteral("Resolving %1 IN %2 at %3(%4)")
                     .arg(question.name, dnsTypeName(question.type), names->nameOf(server, nameWaitMs), server));
    };
    // No server set: the line names none, as it always did.
    const bool logged = server.isEmpty();
    if (logged) {
        logAsking(DnsServerNames::lookupWaitMs);
        server = systemDnsServer();
        if (server.isEmpty())
            return none;
    }

    // The server's name is asked beside the question (DnsWalk::ask() does
    // the same); the exchange's lines wait for the line that names it.
    if (!logged)
        names->lookUpAhead(server);
    QStringList held;
    DnsExchange exchange(socket, [&held](const QString &line) { held << line; }, stop);
    exchange.setRecorder(recorder);
    DnsExchange::Options options;
    options.edns = speaksEdns(server);
    DnsExchange::Result result = exchange.run(server, question, recursionDesired, directWaitMs, options);
    if (options.edns && ednsRefused(result, recursionDesired)) {
        // The walk's fallback (DnsWalk::iterate): once more without EDNS,
        // and never with it again in this run once that is answered.
        held << QStringLiteral("dns: %1 does not speak EDNS, asking again without it").arg(server);
        options.edns = false;
        DnsExchange::Result plain = exchange.run(server, question, recursionDesired, DnsWalk::noEdnsWaitMs, options);
        if (plain.failure == DnsExchange::Failure::None) {
            markNoEdns(server);
            result = std::move(plain);
        } else if (plain.failure == DnsExchange::Failure::Interrupted) {
            result = std::move(plain);
        }
    }
    if (!logged)
        logAsking(result.failure == DnsExchange::Failure::Interrupted ? 0 : DnsServerNames::lookupWaitMs);
    for (const QString &line : std::as_const(held))
        emit log(line);
    switch (result.failure) {
    case DnsExchange::Failure::ConnectTimeout:
    case DnsExchange::Failure::DataTimeout:
    case DnsExchange::Failure::Refused:
        emit error(QString::fromLatin1(timeoutError), {});
        [[fallthrough]];
    case DnsExchange::Failure::Malformed:
    case DnsExchange::Failure::Interrupted:
        return DnsReply{nullptr, result.failure};
    case DnsExchange::Failure::None:
        break;
    }
    // Only NOERROR and NXDOMAIN are answers for direct callers, unless the
    // caller shows replies as they came.
    if (!returnErrorReplies && result.reply->rcode != DnsCode::rcodeNoError
        && result.reply->rcode != DnsCode::rcodeNameError)
        return DnsReply{nullptr, DnsExchange::Failure::None};
    result.reply->serverAddress = server;
    result.reply->serverName = names->nameOf(server);
    return DnsReply{std::move(result.reply), DnsExchange::Failure::None};
}

DnsWalk::Outcome Dns::walk(const DnsQuestion &question, const QVector<quint16> &aheadTypes)
{
    if (!nameFits(question.name))
        return {};
    if (std::optional<DnsWalk::Outcome> ahead = takeAhead(question))
        return std::move(*ahead);
    // The walk's lines are ours; its time-outs reach no user message (the
    // caller reports a failed walk itself).
    DnsWalk walker(socket, *names, [this](const QString &line) { emit log(line); }, runCache.get(), stop);
    walker.setRecorder(recorder);
    if (runCache && runCache->pool() && !aheadTypes.isEmpty()) {
        walker.setZoneReached([this, aheadTypes](const DnsQuestion &asked, const QString &zone, const QString &address,
                                                 int waitMs) {
            for (quint16 type : aheadTypes)
                walkAhead(DnsQuestion{asked.name, type, DnsCode::classIn}, zone, address, waitMs);
        });
    }
    return walker.run(question, rootServers());
}

namespace {

QString aheadKey(const DnsQuestion &question)
{
    return QStringLiteral("%1 %2 %3%4")
        .arg(DnsNames::key(question.name))
        .arg(question.type)
        .arg(question.dnsClass)
        .arg(question.dnssecOk ? QStringLiteral(" do") : QString());
}

} // namespace

void Dns::walkAhead(const DnsQuestion &question, const QString &zone, const QString &address, int waitMs)
{
    auto ahead = std::make_shared<DnsWalkAhead>();
    const QString key = aheadKey(question);
    runCache->putWalkAhead(key, ahead);
    // The pool's thread makes its own socket and names; the run waits for
    // its pool before the cache and the stop go.
    const bool started = runCache->pool()->tryStart(
        [ahead, cache = runCache, token = stop, to = recorder, roots = rootServers(), question, zone, address, waitMs] {
            QUdpSocket ownSocket;
            DnsServerNames ownNames;
            ownNames.setRunCache(cache);
            ownNames.setStopToken(token);
            DnsWalk walker(&ownSocket, ownNames, [&ahead](const QString &line) { ahead->lines << line; }, cache.get(),
                           token);
            walker.setRecorder(to);
            walker.startAt(zone, address, waitMs);
            DnsWalk::Outcome outcome = walker.run(question, roots);
            {
                std::lock_guard lock(ahead->mutex);
                ahead->outcome = std::move(outcome);
                ahead->finished = true;
            }
            ahead->ended.notify_all();
        });
    if (!started)
        runCache->takeWalkAhead(key);
}

std::optional<DnsWalk::Outcome> Dns::takeAhead(const DnsQuestion &question)
{
    const std::shared_ptr<DnsWalkAhead> ahead = runCache ? runCache->takeWalkAhead(aheadKey(question)) : nullptr;
    if (!ahead)
        return std::nullopt;
    // It began with the walk that reached the zone: at most a walk's time.
    const StopToken::Callback wake = stop.onStop([&ahead] {
        {
            std::lock_guard lock(ahead->mutex);
        }
        ahead->ended.notify_all();
    });
    std::unique_lock lock(ahead->mutex);
    if (!ahead->ended.wait_for(lock, std::chrono::milliseconds(DnsWalk::maxWalkMs),
                               [&] { return ahead->finished || stop.stopRequested(); })
        || !ahead->finished || !ahead->outcome.response)
        return std::nullopt;
    DnsWalk::Outcome outcome = std::move(ahead->outcome);
    const QStringList lines = ahead->lines;
    lock.unlock();
    for (const QString &line : lines)
        emit log(line);
    return outcome;
}

