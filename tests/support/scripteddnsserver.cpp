#include "scripteddnsserver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

namespace {
// How often the server thread looks at the stop flag.
constexpr int pollMs = 20;
// Binding a loopback address takes no time; more means it failed.
constexpr int startTimeoutMs = 2000;
}

ScriptedDnsServer::ScriptedDnsServer(const QString &address, Script s)
    : bindAddress(address), script(std::move(s))
{
}

ScriptedDnsServer::~ScriptedDnsServer() { stop(); }

bool ScriptedDnsServer::start()
{
    stop();
    stopping = false;
    state = 0;
    thread.reset(QThread::create([this] { serve(); }));
    thread->start();
    QDeadlineTimer deadline(startTimeoutMs);
    while (state == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    if (state != 1) {
        if (lastError.isEmpty())
            lastError = QStringLiteral("scripted DNS server on %1 did not start").arg(bindAddress);
        stop();
        return false;
    }
    return true;
}

void ScriptedDnsServer::stop()
{
    if (!thread)
        return;
    stopping = true;
    thread->wait();
    thread.reset();
}

void ScriptedDnsServer::serve()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(bindAddress), 53)) {
        lastError = QStringLiteral("cannot bind %1:53: %2").arg(bindAddress, socket.errorString());
        state = -1;
        return;
    }
    state = 1;
    while (!stopping) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(pollMs))
            continue;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram query = socket.receiveDatagram();
            {
                QMutexLocker lock(&mutex);
                received.append(query.data());
            }
            for (const QByteArray &reply : script(query.data()))
                socket.writeDatagram(reply, query.senderAddress(), quint16(query.senderPort()));
        }
    }
}

QList<QByteArray> ScriptedDnsServer::queries() const
{
    QMutexLocker lock(&mutex);
    return received;
}

int ScriptedDnsServer::queryCount() const
{
    QMutexLocker lock(&mutex);
    return received.size();
}
