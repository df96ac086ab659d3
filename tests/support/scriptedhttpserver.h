#ifndef SCRIPTEDHTTPSERVER_H
#define SCRIPTEDHTTPSERVER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

class QTcpServer;

// A tiny HTTP server for answers nginx will not give: it reads each request
// header and sends the scripted bytes as they are (then closes), or accepts
// and never answers. It runs in a thread of its own, so it keeps serving
// while the test's thread blocks.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedHttpServer(const QHostAddress &address, quint16 port = 80);
    ~ScriptedHttpServer() override;

    // The bytes sent for every request: status line, fields, blank line, body.
    void replyWith(const QByteArray &response);
    // The same, each answer sent delayMs after its request came: a server
    // that answers, but only just inside a client's bound.
    void replyAfter(const QByteArray &response, int delayMs);
    // Keep every connection open and send nothing.
    void neverAnswer();
    // Send header (status line and fields, blank line included), then body
    // bytes without end, for as long as the client reads: as chunks
    // ("Transfer-Encoding: chunked" in the header) or as they are (a
    // body that only a close would end).
    void sendEndlessBody(const QByteArray &header, bool chunked);

    // Starts listening; false when the address cannot be bound.
    bool start();
    void stop();

    // The request line ("GET / HTTP/1.1") of every request read so far.
    QList<QByteArray> requestLines() const;
    // The whole header of every request read so far.
    QList<QByteArray> requests() const;
    int connectionCount() const;
    // Body bytes written to clients so far (endless bodies).
    qint64 bodyBytesSent() const;

    // A 301 with no Location field.
    static QByteArray movedWithoutLocation();
    // A 301 to location.
    static QByteArray movedTo(const QByteArray &location);

private:
    void serve();   // runs in the server thread
    void feedEndless(class QTcpSocket *socket, bool chunked);

    const QHostAddress address;
    const quint16 port;
    QThread thread;
    QTcpServer *server = nullptr;   // lives in thread

    mutable QMutex mutex;   // guards what follows: set by the test, read by the thread
    QByteArray response;
    int replyDelayMs = 0;
    bool silent = false;
    bool endless = false;
    bool endlessChunked = false;
    qint64 bodySent = 0;
    QList<QByteArray> received;
    int connections = 0;
};

#endif
