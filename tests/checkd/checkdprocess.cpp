#include "checkdprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

CheckdProcess::CheckdProcess(const QString &listen, quint16 port, const QString &settings)
    : listen(listen), listenPort(port), settings(settings)
{
}

CheckdProcess::~CheckdProcess()
{
    stop();
}

bool CheckdProcess::start()
{
    const QString path = dir.filePath(QStringLiteral("checkd.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        lastError = QStringLiteral("cannot write ") + path;
        return false;
    }
    file.write(QStringLiteral("[checkd]\nlisten = %1\nport = %2\n%3\n").arg(listen).arg(listenPort).arg(settings).toUtf8());
    file.close();
    // The address is one of the lab's loopback addresses.
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), listen + QStringLiteral("/32"),
                                              QStringLiteral("dev"), QStringLiteral("lo")});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(ORVENA_CHECKD), {QStringLiteral("--config"), path});
    if (!process.waitForStarted(5000)) {
        lastError = process.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!log.contains("listening on")) {
        if (deadline.hasExpired() || process.state() != QProcess::Running) {
            lastError = QStringLiteral("orvena-checkd did not start: ") + QString::fromUtf8(log);
            return false;
        }
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
    }
    return true;
}

void CheckdProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QStringList CheckdProcess::logLines()
{
    process.waitForReadyRead(50);
    log += process.readAllStandardError();
    QStringList lines = QString::fromUtf8(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("client=")); });
    return lines;
}

CheckdReply exchange(const QString &source, const QString &address, quint16 port, const QByteArray &method,
                     const QByteArray &path, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers)
{
    CheckdReply reply;
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), source + QStringLiteral("/32"),
                                              QStringLiteral("dev"), QStringLiteral("lo")});
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(source)))
        return reply;
    socket.connectToHost(QHostAddress(address), port);
    if (!socket.waitForConnected(5000))
        return reply;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: check.orvena.test\r\nConnection: close\r\n";
    for (const auto &header : headers)
        request += header.first + ": " + header.second + "\r\n";
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QDeadlineTimer deadline(40000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(200);
        reply.raw += socket.readAll();
    }
    reply.raw += socket.readAll();
    const int space = reply.raw.indexOf(' ');
    reply.status = reply.raw.mid(space + 1, 3).toInt();
    const int bodyAt = reply.raw.indexOf("\r\n\r\n");
    if (bodyAt >= 0)
        reply.json = QJsonDocument::fromJson(reply.raw.mid(bodyAt + 4)).object();
    return reply;
}

CheckdReply checkDomain(const QString &source, const CheckdProcess &service, const QString &domain,
                        const QList<QPair<QByteArray, QByteArray>> &headers)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("domain"), domain}}).toJson(QJsonDocument::Compact);
    return exchange(source, service.address(), service.port(), "POST", "/v1/check", body, headers);
}
