#ifndef TCPCONNECT_H
#define TCPCONNECT_H

#include <QDeadlineTimer>
#include <QString>

class QTcpSocket;
class StopToken;

// A TCP connection attempt waited for whole. Qt abandons an attempt when
// QAbstractSocket::waitForConnected() times out, so a connect waited for in
// short slices gives up after the first one: a round trip longer than the
// slice, or one lost SYN (retransmitted after about a second), would pass
// for a server that does not answer. Here the socket's own signals end the
// wait, within the whole bound, or the token's stop; an attempt given up
// is aborted.
namespace TcpConnect {

enum class Outcome { Connected, Refused, Failed, TimedOut, Stopped };

// Connects socket (which lives in the calling thread) to host:port.
Outcome connect(QTcpSocket &socket, const QString &host, quint16 port, const QDeadlineTimer &deadline,
                const StopToken &stop);

} // namespace TcpConnect

#endif
