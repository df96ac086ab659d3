#include "tcpconnect.h"

#include "eventwait.h"

#include <QTcpSocket>

namespace TcpConnect {

Outcome connect(QTcpSocket &socket, const QString &host, quint16 port, const QDeadlineTimer &deadline,
                const StopToken &stop)
{
    socket.abort();
    EventWait wait(stop);
    wait.endOn(&socket, &QAbstractSocket::connected);
    wait.endOn(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(host, port);
    for (;;) {
        switch (socket.state()) {
        case QAbstractSocket::ConnectedState:
            return Outcome::Connected;
        case QAbstractSocket::UnconnectedState:
            return socket.error() == QAbstractSocket::ConnectionRefusedError ? Outcome::Refused : Outcome::Failed;
        default:
            break;
        }
        switch (wait.wait(deadline)) {
        case EventWait::Result::Done:
            break;
        case EventWait::Result::TimedOut:
            socket.abort();
            return Outcome::TimedOut;
        case EventWait::Result::Stopped:
            socket.abort();
            return Outcome::Stopped;
        }
    }
}

} // namespace TcpConnect
