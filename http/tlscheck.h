#ifndef TLSCHECK_H
#define TLSCHECK_H

#include "httpresponseheader.h"
#include "issuerfetch.h"
#include "stoptoken.h"
#include "synchttp.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

class ExchangeRecorder;
class QNetworkAccessManager;

// One problem an https request met, with the facts its log line and row name.
struct TlsProblem
{
    enum class Kind {
        Expired,          // date: the certificate's end of validity
        NotYetValid,      // date: its start of validity
        NameMismatch,     // names: the DNS names it is issued for
        Untrusted,        // issuer: the issuer's common name, or "self-signed"
        ChainIncomplete,  // only the leaf was sent; the issuer it names (AIA) chains to the trust store
        HandshakeFailed,  // detail: Qt's error text (no shared protocol, reset, ...)
        Refused,          // nothing listens on the port: https is not set up
        NetworkError,     // detail: any other failure before a response came
    };

    Kind kind;
    QDateTime date;
    QStringList names;
    QString issuer;
    QString detail;
};

// What one https request found out. With no problems and not interrupted, the
// certificate is valid: expiry and names describe it, header is the answer.
struct TlsCheckResult
{
    // The host as rows name it: with ":port" when the port is not 443.
    QString host;
    QUrl url;
    bool interrupted = false;
    // True once the TLS handshake succeeded (the certificate was accepted).
    bool encrypted = false;
    QList<TlsProblem> problems;

    // The issuer's certificate the leaf names (Authority Information Access),
    // when the server sent the leaf alone and it had to be fetched; empty
    // otherwise. issuerError says why the fetch gave none.
    QUrl issuerUrl;
    QString issuerError;
    // The certificate the server presented first (its own), when it sent one.
    QDateTime effective;
    QDateTime expiry;
    QStringList names;
    // Every certificate the server sent, its own first, and what Qt objected to.
    QList<QSslCertificate> chain;
    QList<QSslError> sslErrors;
    // Why the request failed, in English (Qt's text); empty when it did not.
    QString errorText;
    // Why no response came, named as SyncHTTP names it (None once a header
    // came), so a caller treats an https step of a redirect chain like any
    // other request.
    SyncHTTP::Failure failure = SyncHTTP::Failure::None;
    // True when the request failed at its proxy (SystemProxy::isProxyError):
    // the site itself was never reached.
    bool proxyFailed = false;
    // The response, once one came over the accepted connection.
    HttpResponseHeader header;
    // How much of its body was read (and dropped): at most maxBodyBytes
    // (replywait.h), where the request was cut.
    qint64 bodyBytesRead = 0;

    bool certificateValid() const { return encrypted && !interrupted && sslErrors.isEmpty(); }
    bool has(TlsProblem::Kind kind) const;
    const TlsProblem *problem(TlsProblem::Kind kind) const;
};

// One https GET as a browser makes it: the system's trust store, nothing
// ignored, no redirect followed, bounded like SyncHTTP (the body too) and
// ended by its stop token. For the diagnosis worker: create, use and destroy
// it in the calling thread, which needs no event loop of its own.
class TlsCheck : public QObject
{
    Q_OBJECT

public:
    // The longest one request may take, handshake included.
    static constexpr int timeoutMs = 15000;
    static constexpr quint16 httpsPort = 443;

    explicit TlsCheck(QObject *parent = nullptr);
    ~TlsCheck() override;

    // The stop of the following checks: once it is stopped, a check ends
    // within a few milliseconds, interrupted. Without one every check runs
    // to its end or timeoutMs.
    void setStopToken(const StopToken &token) { stop = token; }
    // Where the following checks are recorded (the report bundle), the
    // certificate chain as PEM beside the answer; none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }
    // Where the issuers named by leaf certificates are fetched, so that a
    // run fetches each once; it must outlive the checks. Without one, each
    // TlsCheck remembers its own.
    void setIssuerFetch(IssuerFetch *fetch) { issuers = fetch ? fetch : &ownIssuers; }
    // The proxy of the following checks (SystemProxy::forUrl), reached with
    // CONNECT; NoProxy, the default: the site itself is asked. An issuer's
    // certificate is always fetched direct.
    void setProxy(const QNetworkProxy &proxy);

    // Asks https://host[:port]path (an empty path is "/") over a fresh
    // connection and classifies what the handshake and the answer showed.
    TlsCheckResult check(const QString &host, const QString &path = QString(), quint16 port = httpsPort);
    // The same for an https URL as it stands: host, port, path and query
    // (as a redirect's target names them).
    TlsCheckResult check(const QUrl &url);
    // The same, connected to address (looked up by the caller) with the
    // URL's host in the Host header, the server name indication and the
    // certificate's name check.
    TlsCheckResult check(const QUrl &url, const QHostAddress &address);

private:
    TlsCheckResult exchange(const QUrl &url);
    // The server sent its leaf alone and nobody vouches for its issuer: true
    // when the issuer the leaf names can be fetched and chains to the trust
    // store (the intermediate is only missing from what the server sends).
    bool issuerChainsToTrust(TlsCheckResult &result);

    QNetworkAccessManager *manager;
    StopToken stop;
    std::shared_ptr<ExchangeRecorder> recorder;
    IssuerFetch ownIssuers;
    IssuerFetch *issuers = &ownIssuers;
    QHostAddress connectAddress;
};

// The log lines of an https check, in English. The rows a customer reads
// are the diagnosis's to word: it takes the facts from the result.
namespace TlsReport {

// An https step of the redirect chain: one log line per certificate or
// handshake problem, or the "valid until" line. A refused connection or
// other network failure is the HTTP check's to report and gives nothing here.
QStringList logLines(const TlsCheckResult &result);

// The one https request after a chain that ended in 200 over plain http:
// as above, plus "HTTPS works too" for a valid certificate, "HTTPS is not
// set up" for a refused connection and "HTTPS request failed" otherwise.
QStringList followUpLogLines(const TlsCheckResult &result);

// A date as the log gives it: ISO 8601, UTC.
QString logDate(const QDateTime &date);

} // namespace TlsReport

#endif
