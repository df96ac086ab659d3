#ifndef WHOIS_H
#define WHOIS_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "stoptoken.h"

class ExchangeRecorder;
class QTcpSocket;
class WhoisRanges;

// One blocking WHOIS query (RFC 3912: TCP port 43, the query line goes out,
// the server answers and closes the connection), plus the table of WHOIS
// servers by the last label of a domain name.
class Whois : public QObject
{
    Q_OBJECT

public:
    // Loads the server table from the embedded list; no network work.
    explicit Whois(QObject *parent = nullptr);

    // The stop of the following queries: once it is stopped, a query ends
    // within a few milliseconds. Without one every wait runs to its bound.
    void setStopToken(const StopToken &token) { stop = token; }
    // Where the following queries are recorded (the report bundle); none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }
    // The answers a batch keeps by range (null: none): a query for an
    // address that a kept answer covers is answered from it, with no
    // connection and nothing recorded.
    void setRanges(std::shared_ptr<WhoisRanges> kept) { ranges = std::move(kept); }

    // The most connections this process holds open to one WHOIS server at
    // once, whatever the number of runs: RIPE limits the connections one
    // address may hold open at once, and a batch must not trip it.
    static constexpr int maxConnectionsPerServer = 4;

    // Asks server (or, if empty, the server chosen for text) and returns its
    // whole answer, or an empty string after a failure (reported by log and
    // error) or once the stop token is stopped (not reported). Blocks for
    // at most two waits of 5000 ms: the connection (host-name lookup
    // included) and the answer; before them, in a batch, for a free
    // connection to the server (maxConnectionsPerServer) and for a
    // neighbour's answer (WhoisRanges).
    QString query(QString text, QString server);

    // The query line for an address at the RIPE database: "-r " before it
    // asks for the inetnum object alone, without the person and role
    // objects it references, which count against the daily limit of
    // personal data after which RIPE blocks the asking address.
    static QString ripeAddressQuery(const QString &address);

    // True when answer is a usable description of an address: it holds an
    // inetnum: (or inet6num:) line and a netname: line and no line that
    // begins with "%ERROR" (RIPE's refusals, such as
    // "%ERROR:201: access denied"). An empty or cut answer is not usable.
    static bool isUsableAnswer(const QString &answer);

    // Host name of the RIPE NCC WHOIS server (build-time setting).
    static QString ripeWhoisServer();

    // The server table as loaded by the constructor.
    QMap<QString, QString> serverTable() const { return servers; }

    // Reads a server list: "key server" lines split at single blanks; a line
    // of any other shape, or starting with ";", gives no entry; a later key
    // replaces an earlier one.
    static QMap<QString, QString> parseServerList(const QByteArray &list);

    // The server for text: the entry for its last dot-separated label, else
    // ripeWhoisServer().
    static QString chooseServer(const QMap<QString, QString> &servers, const QString &text);

    // Bytes as Latin-1, one character per byte, cut at the first NUL.
    static QString decodeText(const QByteArray &bytes);

    // The code error() gives when a query failed or timed out.
    static constexpr char timeoutError[] = "whois-timeout";

signals:
    void log(QString str);
    // A failure the user is told of, as a code of the text catalogue
    // (Advice::text) and the values of its %1, %2, ...: this library holds
    // no user's text.
    void error(QString code, QStringList args);

private:
    enum class Wait { Done, Failed, Interrupted };
    // query() without the recording; *outcome names how it ended.
    QString exchange(const QString &text, const QString &server, QString *outcome);

    Wait connectToServer(const QString &server, const QByteArray &request, bool *refused);
    Wait waitForAnswer();
    void fail(const QString &line);

    QMap<QString, QString> servers;
    QTcpSocket *socket = nullptr;
    StopToken stop;
    std::shared_ptr<ExchangeRecorder> recorder;
    std::shared_ptr<WhoisRanges> ranges;
};

#endif
