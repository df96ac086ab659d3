#include "dnsquerythread.h"

#include "advice.h"
#include "buildconfig.h"
#include "dns.h"
#include "dnsresponse.h"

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

    std::unique_ptr<DnsResponse> response(dns.resolve(question, true));
    if (response) {
        emit resolved(DnsQueryResult::fromResponse(*response));
        return;
    }
    if (own->stopRequested()) {
        DnsQueryResult result = DnsQueryResult::failed(Advice::text(QStringLiteral("dialog-stopped")), lastLine);
        result.stopped = true;
        emit resolved(result);
        return;
    }
    QString reason = lastError;
    if (reason.isEmpty()) {
        reason = server == Server::Recursive
            ? Advice::text(QStringLiteral("dialog-walk-failed"))
            : Advice::text(QStringLiteral("dialog-server-failed"), {address});
    }
    emit resolved(DnsQueryResult::failed(reason, lastLine));
}
