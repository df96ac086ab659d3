#include "dnsquerythread.h"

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
    requestInterruption();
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
    stopSource = std::make_unique<StopSource>();
    start();
    return true;
}

void DnsQueryThread::run()
{
    // The resolver lives in this thread; its lines leave by this object's
    // signals (queued to the dialog), the last ones kept for a failure's reason.
    Dns dns;
    QString lastLine;
    QString lastError;
    connect(&dns, &Dns::log, this, [&](const QString &line) {
        lastLine = line;
        emit log(line);
    }, Qt::DirectConnection);
    connect(&dns, &Dns::error, this, [&](const QString &text) { lastError = text; }, Qt::DirectConnection);
    // The dialog shows a server's error code instead of an empty tree.
    dns.returnErrorReplies = true;
    dns.setStopToken(stopSource->token());

    QString address;
    switch (server) {
    case Server::Provider:
        address = Dns::systemDnsServer();
        if (address.isEmpty()) {
            emit resolved(DnsQueryResult::failed(QStringLiteral(
                "В настройках компьютера не указан DNS сервер провайдера, поэтому запрос не отправлен.")));
            return;
        }
        break;
    case Server::Hosting: {
        const QList<QHostAddress> addresses = QHostInfo::fromName(hostingNameServer()).addresses();
        if (addresses.isEmpty()) {
            // An empty server would make the resolver ask the system's server
            // instead: the ISP's answer would pass for the provider's.
            emit resolved(DnsQueryResult::failed(
                QStringLiteral("Не удалось определить адрес DNS сервера «Орвена» (%1), поэтому запрос не отправлен. "
                               "Проверьте подключение к интернету.").arg(hostingNameServer())));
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
    if (isInterruptionRequested()) {
        DnsQueryResult result = DnsQueryResult::failed(QStringLiteral("Запрос остановлен."), lastLine);
        result.stopped = true;
        emit resolved(result);
        return;
    }
    QString reason = lastError;
    if (reason.isEmpty()) {
        reason = server == Server::Recursive
            ? QStringLiteral("Не удалось получить ответ, спускаясь от корневых DNS серверов: "
                             "ни один сервер на пути не дал пригодного ответа.")
            : QStringLiteral("DNS сервер %1 не дал пригодного ответа.").arg(address);
    }
    emit resolved(DnsQueryResult::failed(reason, lastLine));
}
