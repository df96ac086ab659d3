#ifndef SCRIPTEDDNSSERVER_H
#define SCRIPTEDDNSSERVER_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// A DNS server inside the test process, on 127.0.99.x port 53, that
// answers each query with whatever datagrams its script returns (none, a
// wrong id, a wrong question, an error code, a cut datagram, ...). It runs in
// its own thread, because the resolver under test blocks the test's thread.
class ScriptedDnsServer
{
public:
    // Called in the server's thread with each query; the datagrams it returns
    // are sent back in order.
    using Script = std::function<QList<QByteArray>(const QByteArray &query)>;

    // With a tcpScript the server also listens on TCP port 53 and answers
    // each query there (RFC 7766: two-byte length before each message) with
    // what that script returns.
    ScriptedDnsServer(const QString &address, Script script, Script tcpScript = {});
    ~ScriptedDnsServer();
    ScriptedDnsServer(const ScriptedDnsServer &) = delete;
    ScriptedDnsServer &operator=(const ScriptedDnsServer &) = delete;

    // Before start(): for each query, first sends what stray returns from
    // a second socket on strayAddress:53 to the query's sender, as a reply
    // from another address (RFC 5452 9.1: one a client must not take).
    void alsoReplyFrom(const QString &strayAddress, Script stray);

    // Binds address:53; false (see errorText()) if it cannot.
    bool start();
    void stop();

    QString address() const { return bindAddress; }
    QString errorText() const { return lastError; }
    // Every query received so far, in order.
    QList<QByteArray> queries() const;
    int queryCount() const;
    // Queries received over TCP.
    int tcpQueryCount() const;

private:
    void serve();
    void serveTcp(class QTcpServer &listener);

    QString bindAddress;
    Script script;
    Script tcpScript;
    QString strayAddress;
    Script strayScript;
    QString lastError;
    std::unique_ptr<QThread> thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> state{0};  // 0 starting, 1 bound, -1 failed
    mutable QMutex mutex;
    QList<QByteArray> received;
    int tcpReceived = 0;
};

#endif
