#ifndef SYNCHTTP_H
#define SYNCHTTP_H

#include "httpresponseheader.h"
#include "stoptoken.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class ExchangeRecorder;
class QNetworkAccessManager;
class QNetworkReply;

// One blocking HTTP GET at a time, for the diagnosis worker, which has no
// event loop of its own: the request runs in a private event loop of the
// calling thread. Create, use and destroy it in that thread. Redirects are
// never followed here; the caller reads the status and Location itself.
class SyncHTTP : public QObject
{
    Q_OBJECT

public:
    // The longest a request may keep the run waiting: a server that accepts
    // the connection and never answers would otherwise stall it for good.
    static constexpr int timeoutMs = 15000;

    explicit SyncHTTP(QObject *parent = nullptr);
    ~SyncHTTP() override;

    // Host and port of the following requests.
    void setHost(const QString &host, quint16 port = 80);
    // The stop of the following requests: once it is stopped, a request
    // ends within a few milliseconds (Failure::Interrupted when no header
    // had come). Without one every request runs to its end or timeoutMs.
    void setStopToken(const StopToken &token) { stop = token; }
    // Where the following requests are recorded (the report bundle); none: not recorded.
    void setRecorder(std::shared_ptr<ExchangeRecorder> to) { recorder = std::move(to); }

    // An exchange's fields as the recorder keeps them: the URL, the status,
    // the header's fields and why no response came.
    static QVariantMap recordedFields(const QUrl &url, const HttpResponseHeader &header, const QString &error);
    // The following requests connect to address (a null one: to what the
    // URL's host resolves to), the URL's host still named in the Host
    // header: a check that has looked the name up itself asks the address
    // it checked, never one the system resolver might give instead.
    void setConnectAddress(const QHostAddress &address) { connectAddress = address; }
    // The proxy of the following requests (SystemProxy::forUrl); NoProxy,
    // the default: the site itself is asked.
    void setProxy(const QNetworkProxy &proxy);
    // GET path on the current host; an empty path is sent as "/". Returns
    // when the response has arrived whole (its body cut at maxBodyBytes,
    // replywait.h), the request has failed, timeoutMs have passed or the
    // stop token is stopped. The body is dropped.
    void blockingGet(const QString &path);

    // GET url as it stands: http or https, its port, path and query. The
    // same waits and bound as blockingGet(path). TLS certificates are
    // verified as the toolkit does by default.
    void blockingGet(const QUrl &url);

    // Why the last request ended without a response.
    enum class Failure {
        None,           // a response header arrived
        Refused,        // nothing accepts connections there
        Timeout,        // no response within timeoutMs
        HostNotFound,   // the host name does not resolve
        Interrupted,    // the stop token was stopped
        Other,          // a broken connection, TLS, a bad URL, ...
    };
    Failure failure() const { return failureKind; }
    // True when the last request failed at its proxy (SystemProxy::isProxyError).
    bool proxyFailed() const { return proxyFailure; }

    // True when the last request ended without any response header
    // (refused, unknown host, timed out, broken, interrupted).
    bool requestFailed() const { return failed; }
    // Why the last request failed, in English; empty when it did not.
    QString errorString() const { return errorText; }
    // The URL the last request went to, the base for a relative Location.
    QUrl url() const { return requestUrl; }
    // How much of the last response's body was read (and dropped): at most
    // maxBodyBytes, where the request was cut.
    qint64 bodyBytesRead() const { return bodyBytes; }

    // The header of the last request's response; reset when a request starts,
    // so after a failed request it is invalid with status code 0.
    HttpResponseHeader lastHeader;

private:
    void takeHeader(QNetworkReply *reply);
    void fail(const QString &why, Failure kind = Failure::Other);
    void get(const QUrl &url);
    // get() without the recording.
    void exchange(const QUrl &url);

    QNetworkAccessManager *manager;
    StopToken stop;
    std::shared_ptr<ExchangeRecorder> recorder;
    QString host;
    quint16 port = 80;
    QUrl requestUrl;
    QHostAddress connectAddress;
    bool failed = false;
    QString errorText;
    Failure failureKind = Failure::None;
    bool proxyFailure = false;
    qint64 bodyBytes = 0;
};

#endif
