#include "dnsquerythread.h"

#include "advice.h"
#include "buildconfig.h"
#include "chainfetch.h"
#include "clock.h"
#include "dns.h"
#include "dnscodes.h"
#include "dnsresponse.h"
#include "trustanchor.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>

#include <memory>

namespace {

// Google Public DNS, the outside view offered beside the provider's.
const QString googleDnsServer = QStringLiteral("8.8.8.8");

} // namespace

DnsQueryThread::DnsQueryThread(QObject *parent)
    : QThread(parent)
{
}

DnsQueryThread::~DnsQueryThread()
{
    stop();
    wait();
}

void DnsQueryThread::stop()
{
    QMutexLocker lock(&stopMutex);
    stopSource->requestStop();
}

QString DnsQueryThread::hostingNameServer()
{
    return QStringLiteral(ORVENA_HOSTING_NAME_SERVER);
}

bool DnsQueryThread::ask(Server which, const DnsQuestion &asked)
{
    if (isRunning())
        return false;
    server = which;
    question = asked;
    {
        QMutexLocker lock(&stopMutex);
        stopSource = std::make_shared<StopSource>();
    }
    start();
    return true;
}

void DnsQueryThread::run()
{
    // The resolver lives in this thread; its lines leave by this object's
    // signals (queued to the dialog), the last ones kept for a failure's reason.
    std::shared_ptr<StopSource> own;
    {
        QMutexLocker lock(&stopMutex);
        own = stopSource;
    }
    Dns dns;
    dns.setStopToken(own->token());
    QString lastLine;
    QString lastError;
    connect(&dns, &Dns::log, this, [&](const QString &line) {
        lastLine = line;
        emit log(line);
    }, Qt::DirectConnection);
    connect(&dns, &Dns::error, this, [&](const QString &code, const QStringList &args) {
        lastError = Advice::text(code, args);
    }, Qt::DirectConnection);
    // The dialog shows a server's error code instead of an empty tree.
    dns.returnErrorReplies = true;

    QString address;
    switch (server) {
    case Server::Provider:
        address = Dns::systemDnsServer();
        if (address.isEmpty()) {
            emit resolved(DnsQueryResult::failed(Advice::text(QStringLiteral("dialog-no-provider-server"))));
            return;
        }
        break;
    case Server::Hosting: {
        const QList<QHostAddress> addresses = QHostInfo::fromName(hostingNameServer()).addresses();
        if (addresses.isEmpty()) {
            // An empty server would make the resolver ask the system's server
            // instead: the ISP's answer would pass for the provider's.
            emit resolved(DnsQueryResult::failed(
                Advice::text(QStringLiteral("dialog-no-hosting-server"), {hostingNameServer()})));
            return;
        }
        address = addresses.first().toString();
        break;
    }
    case Server::Google:
        address = googleDnsServer;
        break;
    case Server::Recursive:
        dns.recursive = true;
        break;
    }
    dns.setServer(address);

    // Walked from the root, the answer comes with its signatures, which the
    // chain of trust then checks.
    DnsQuestion asked = question;
    asked.dnssecOk = server == Server::Recursive;
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<DnsResponse> response;
    DnsExchange::Failure failure = DnsExchange::Failure::None;
    if (server == Server::Recursive) {
        response.reset(dns.resolve(asked, true));
    } else {
        DnsReply reply = dns.ask(address, asked, true);
        response = std::move(reply.response);
        failure = reply.failure;
    }
    const qint64 waitedMs = waited.elapsed();
    if (response) {
        DnsQueryResult result = DnsQueryResult::fromResponse(*response);
        result.elapsedMs = waitedMs;
        if (server == Server::Recursive)
            result.path = DnsQueryResult::pathRows(dns.walkPath);
        result.receivedAt = QDateTime::currentDateTime();
        if (server == Server::Recursive
            && (response->rcode == DnsCode::rcodeNoError || response->rcode == DnsCode::rcodeNameError))
            validate(dns, std::move(response), own->token(), &result);
        emit resolved(result);
        return;
    }
    if (own->stopRequested()) {
        DnsQueryResult result = DnsQueryResult::failed(Advice::text(QStringLiteral("dialog-stopped")), lastLine);
        result.stopped = true;
        emit resolved(result);
        return;
    }
    // Whom the dialog asked and how long it waited: the name of the
    // hosting's server is known, the others go by their address.
    const QString whom = server == Server::Hosting ? QStringLiteral("%1 (%2)").arg(hostingNameServer(), address) : address;
    const QString seconds = DnsQueryResult::secondsText(waitedMs);
    QString reason;
    switch (failure) {
    case DnsExchange::Failure::DataTimeout:
        reason = Advice::text(QStringLiteral("dialog-server-silent"), {whom, seconds});
        break;
    // No way to the server (the network unreachable, a refused connection):
    // it was not waited for, and "did not answer" would mislead.
    case DnsExchange::Failure::ConnectTimeout:
    case DnsExchange::Failure::Refused:
        reason = Advice::text(QStringLiteral("dialog-server-unreachable"), {whom, seconds});
        break;
    case DnsExchange::Failure::Malformed:
        reason = Advice::text(QStringLiteral("dialog-server-malformed"), {whom, seconds});
        break;
    case DnsExchange::Failure::Interrupted:
    case DnsExchange::Failure::None:
        reason = lastError;
        break;
    }
    if (server == Server::Recursive && !dns.walkPath.isEmpty()) {
        // The walk's path stays in view, and the line names its last server.
        const DnsWalk::Hop &last = dns.walkPath.constLast();
        DnsQueryResult result = DnsQueryResult::failed(
            Advice::text(QStringLiteral("dialog-walk-failed-at"),
                         {DnsQueryResult::serverText(last.name, last.address), seconds}),
            lastLine);
        result.path = DnsQueryResult::pathRows(dns.walkPath);
        emit resolved(result);
        return;
    }
    if (reason.isEmpty()) {
        reason = server == Server::Recursive
            ? Advice::text(QStringLiteral("dialog-walk-failed"))
            : Advice::text(QStringLiteral("dialog-server-failed"), {address});
    }
    emit resolved(DnsQueryResult::failed(reason, lastLine));
}

void DnsQueryThread::validate(Dns &dns, std::unique_ptr<DnsResponse> response, const StopToken &stop,
                              DnsQueryResult *result)
{
    // The servers of the zone that answered: the referral's, or the one
    // that gave the answer.
    QStringList zoneServers = ChainFetch::addressesOf(dns.delegation);
    if (zoneServers.isEmpty())
        zoneServers << response->serverAddress;
    ChainFetch::Plan plan = ChainFetch::plan(dns.delegation, dns, zoneServers, {}, stop);
    // In turn: a handful of questions, each to a server the walk just reached.
    for (ChainFetch::Question &q : plan.questions) {
        if (!plan.ok || stop.stopRequested())
            break;
        ChainFetch::ask(q, stop);
    }
    if (stop.stopRequested()) {
        result->dnssecLine = Advice::text(QStringLiteral("dialog-dnssec-stopped"));
        return;
    }
    if (!plan.ok) {
        result->dnssecLine = Advice::text(QStringLiteral("dialog-dnssec-indeterminate"));
        result->dnssecDetail = QStringLiteral("the parent zone's delegation is unknown");
        return;
    }
    const std::shared_ptr<const DnsResponse> answer(std::move(response));
    const Chain::Result chain = Chain::validate(ChainFetch::input(plan, TrustAnchor::rootDs(), Clock::nowSecs(), {answer}));
    result->dnssecLine = DnsQueryResult::dnssecText(chain);
    QString detail;
    switch (chain.state) {
    case Chain::State::Secure:
        detail = QStringLiteral("+ DNSSEC validates from the root (%1)").arg(chain.chain);
        break;
    case Chain::State::Insecure:
        detail = QStringLiteral("DNSSEC is insecure: %1").arg(chain.reason);
        break;
    case Chain::State::Bogus:
        detail = QStringLiteral("- DNSSEC is bogus: %1").arg(chain.reason);
        break;
    case Chain::State::Indeterminate:
        detail = QStringLiteral("DNSSEC is indeterminate: %1").arg(chain.reason);
        break;
    }
    result->dnssecDetail = detail;
    emit log(detail);
}
