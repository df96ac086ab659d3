// The facade: direct exchanges here, recursive walks in DnsWalk.

#include "dns.h"

#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "dnsruncache.h"
#include "dnsservernames.h"
#include "dnswalk.h"

#include "buildconfig.h"

#include <QUdpSocket>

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

DnsResponse *Dns::resolve(DnsQuestion question, bool recursionDesired)
{
    return recursive ? resolveRecursive(question) : resolveDirect(question, recursionDesired);
}

QStringList Dns::rootServers() { return rootTable(); }

void Dns::setRootServers(const QStringList &servers) { rootTable() = servers; }

bool Dns::nameFits(const QString &name)
{
    if (DnsCodec::nameFits(name))
        return true;
    emit log(QStringLiteral("dns: Name too long: %1…").arg(name.left(shownNameChars)));
    return false;
}

DnsResponse *Dns::resolveDirect(const DnsQuestion &question, bool recursionDesired)
{
    if (!nameFits(question.name))
        return nullptr;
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
            return nullptr;
    }

    // The server's name is asked beside the question (DnsWalk::ask() does
    // the same); the exchange's lines wait for the line that names it.
    if (!logged)
        names->lookUpAhead(server);
    QStringList held;
    DnsExchange exchange(socket, [&held](const QString &line) { held << line; });
    DnsExchange::Result result = exchange.run(server, question, recursionDesired, directWaitMs);
    if (!logged)
        logAsking(result.failure == DnsExchange::Failure::Interrupted ? 0 : DnsServerNames::lookupWaitMs);
    for (const QString &line : std::as_const(held))
        emit log(line);
    switch (result.failure) {
    case DnsExchange::Failure::ConnectTimeout:
    case DnsExchange::Failure::DataTimeout:
    case DnsExchange::Failure::Refused:
        emit error(QString::fromLatin1(timeoutError), {});
        return nullptr;
    case DnsExchange::Failure::Malformed:
    case DnsExchange::Failure::Interrupted:
        return nullptr;
    case DnsExchange::Failure::None:
        break;
    }
    // Only NOERROR and NXDOMAIN are answers for direct callers, unless the
    // caller shows replies as they came.
    if (!returnErrorReplies && result.reply->rcode != DnsCode::rcodeNoError
        && result.reply->rcode != DnsCode::rcodeNameError)
        return nullptr;
    result.reply->serverAddress = server;
    result.reply->serverName = names->nameOf(server);
    return result.reply.release();
}

DnsResponse *Dns::resolveRecursive(const DnsQuestion &question)
{
    delegated = false;
    delegation = DnsDelegation();
    if (!nameFits(question.name))
        return nullptr;
    // The walk's lines are ours; its time-outs reach no user message (the
    // caller reports a failed walk itself).
    DnsWalk walk(socket, *names, [this](const QString &line) { emit log(line); }, runCache.get());
    DnsWalk::Outcome outcome = walk.run(question, rootServers());
    delegated = outcome.delegated;
    delegation = outcome.delegation;
    return outcome.response.release();
}
