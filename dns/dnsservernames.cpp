#include "dnsservernames.h"

#include "dns.h"
#include "dnsbatchcache.h"
#include "dnscodes.h"
#include "dnsexchange.h"
#include "dnsnames.h"
#include "dnsresponse.h"
#include "dnsruncache.h"
#include "records.h"

#include <QHostAddress>
#include <QStringList>
#include <QThreadPool>
#include <QUdpSocket>

namespace {

// d.c.b.a.in-addr.arpa for a.b.c.d (RFC 1035 3.5), or "" for other texts.
QString reverseName(const QString &address)
{
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    const quint32 v4 = parsed.toIPv4Address();
    return QStringLiteral("%1.%2.%3.%4.in-addr.arpa")
        .arg(v4 & 0xff).arg(v4 >> 8 & 0xff).arg(v4 >> 16 & 0xff).arg(v4 >> 24);
}

} // namespace

DnsServerNames::DnsServerNames() : socket(new QUdpSocket) {}

DnsServerNames::~DnsServerNames() = default;

void DnsServerNames::lookUpAhead(const QString &address)
{
    if (!run || !run->pool() || address.isEmpty() || known.contains(address) || askedAhead.contains(address))
        return;
    askedAhead.insert(address);
    // The pool's thread makes its own socket; the run waits for its pool
    // before the cache and the stop go.
    run->pool()->start([cache = run, token = stop, to = recorder, address] {
        DnsServerNames names;
        names.setRunCache(cache);
        names.setRecorder(to);
        names.setStopToken(token);
        names.nameOf(address);
    });
}

std::optional<QString> DnsServerNames::ask(const QString &address, int waitMs)
{
    QString name = address;
    const QString question = reverseName(address);
    const QString system = Dns::systemDnsServer();
    if (question.isEmpty() || system.isEmpty())
        return name;
    // The resolver let one of this run's reverse lookups go unanswered:
    // the rest would only wait as long again.
    if (run && run->reverseSilent())
        return name;
    // Another run of the batch has asked already.
    DnsBatchCache *batch = run ? run->batchCache() : nullptr;
    if (batch) {
        if (const std::optional<QString> known = batch->serverName(address))
            return *known;
    }
    // Silent: these queries are not part of what the log reports.
    DnsExchange exchange(socket.get(), nullptr);
    exchange.setStopToken(stop);
    exchange.setRecorder(recorder);
    exchange.setRecordKind(QStringLiteral("ptr"));
    const DnsExchange::Result result =
        exchange.run(system, DnsQuestion{question, DnsCode::typePtr, DnsCode::classIn}, true, waitMs);
    // Stopped, not unanswered: whoever asks next looks it up.
    if (result.failure == DnsExchange::Failure::Interrupted)
        return std::nullopt;
    if (run && waitMs >= lookupWaitMs && (result.failure == DnsExchange::Failure::ConnectTimeout
                || result.failure == DnsExchange::Failure::DataTimeout))
        run->markReverseSilent();
    if (result.reply && result.reply->rcode == DnsCode::rcodeNoError) {
        for (const DnsRecord *record : std::as_const(result.reply->answers)) {
            if (record->type == DnsCode::typePtr && DnsNames::same(record->name, question)) {
                name = static_cast<const record::PTR *>(record)->ptrdname;
                break;
            }
        }
    }
    // What the resolver answered (a name, or none) holds for the batch; a
    // lookup left unanswered does not.
    if (batch && result.reply)
        batch->keepServerName(address, name);
    return name;
}

QString DnsServerNames::nameOf(const QString &address, int waitMs)
{
    if (address.isEmpty())
        return QString();
    const auto found = known.constFind(address);
    if (found != known.constEnd())
        return *found;

    const int wait = qMin(waitMs, lookupWaitMs);
    // No time left to look (a walk told to stop): the address stands, and
    // nothing is recorded for the others.
    if (wait <= 0 || stop.stopRequested())
        return address;
    if (!run) {
        const std::optional<QString> name = ask(address, wait);
        if (!name)
            return address;
        known.insert(address, *name);
        return *name;
    }
    const QString name = run->serverName(address, [&] { return ask(address, wait); }, wait, stop);
    // Kept here only once the run knows it: a wait cut short is no answer.
    if (run->knownServerName(address))
        known.insert(address, name);
    return name;
}

void DnsServerNames::setRunCache(std::shared_ptr<DnsRunCache> cache)
{
    run = std::move(cache);
}
