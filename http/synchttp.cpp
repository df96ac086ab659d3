#include "synchttp.h"

#include "exchangerecorder.h"

#include "httptarget.h"
#include "replywait.h"
#include "systemproxy.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

SyncHTTP::SyncHTTP(QObject *parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    // The probe asks the site itself, never a proxy the machine may name.
    manager->setProxy(QNetworkProxy::NoProxy);
}

SyncHTTP::~SyncHTTP() = default;

void SyncHTTP::setProxy(const QNetworkProxy &proxy)
{
    manager->setProxy(proxy);
}

void SyncHTTP::setHost(const QString &newHost, quint16 newPort)
{
    host = newHost;
    port = newPort;
}

void SyncHTTP::blockingGet(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    if (port != 80)
        url.setPort(port);
    // The path comes percent-encoded (as taken from a Location); tolerant
    // mode keeps its escapes instead of encoding the '%' again.
    url.setPath(path.isEmpty() ? QStringLiteral("/") : path, QUrl::TolerantMode);
    get(url);
}

void SyncHTTP::blockingGet(const QUrl &url)
{
    QUrl target = url;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    get(target);
}

QVariantMap SyncHTTP::recordedFields(const QUrl &url, const HttpResponseHeader &header, const QString &error)
{
    QVariantList fields;
    for (const auto &[name, value] : header.fields())
        fields << QVariant(QVariantList{QString::fromLatin1(name), QString::fromLatin1(value)});
    return {{QStringLiteral("url"), url.toString()},
            // The toolkit connects by name and does not say to which address.
            {QStringLiteral("address"), QVariant()},
            {QStringLiteral("status"), header.isValid() ? QVariant(header.statusCode()) : QVariant()},
            {QStringLiteral("headers"), fields},
            {QStringLiteral("error"), error.isEmpty() ? QVariant() : QVariant(error)}};
}

void SyncHTTP::get(const QUrl &url)
{
    const ExchangeRecorder::Timer timer;
    exchange(url);
    if (recorder)
        recorder->record(QStringLiteral("http"), timer, recordedFields(requestUrl, lastHeader, errorText));
}

void SyncHTTP::exchange(const QUrl &url)
{
    lastHeader = HttpResponseHeader();
    failed = false;
    errorText.clear();
    failureKind = Failure::None;
    proxyFailure = false;
    bodyBytes = 0;

    requestUrl = url;
    const QString scheme = requestUrl.scheme();
    if (requestUrl.host().isEmpty() || !requestUrl.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(QStringLiteral("no valid host name to send the request to"));
        return;
    }

    QNetworkRequest request(requestUrl);
    if (!connectAddress.isNull())
        HttpTarget::aim(request, requestUrl, connectAddress);
    // The caller follows redirects itself (Qt 6 would follow them by default).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply *reply = manager->get(request);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { takeHeader(reply); });
    // Only the header matters; the body is read off and dropped as it comes.
    ReplyWait wait(reply, stop);
    const EventWait::Result waited = wait.wait(timeoutMs);
    bodyBytes = wait.bodyBytesRead();

    disconnect(reply, nullptr, this, nullptr);
    if (reply->isFinished()) {
        takeHeader(reply);
        proxyFailure = SystemProxy::isProxyError(reply->error());
        if (!lastHeader.isValid()) {
            switch (reply->error()) {
            case QNetworkReply::ConnectionRefusedError:
                fail(reply->errorString(), Failure::Refused);
                break;
            case QNetworkReply::HostNotFoundError:
                fail(reply->errorString(), Failure::HostNotFound);
                break;
            case QNetworkReply::TimeoutError:
                fail(reply->errorString(), Failure::Timeout);
                break;
            default:
                fail(reply->errorString());
                break;
            }
        }
    } else {
        // A header that came before the wait ended still counts as the
        // response; only its body is cut short.
        takeHeader(reply);
        reply->abort();
        if (!lastHeader.isValid()) {
            if (waited == EventWait::Result::Stopped)
                fail(QStringLiteral("request interrupted"), Failure::Interrupted);
            else
                fail(QStringLiteral("no response within %1 ms").arg(timeoutMs), Failure::Timeout);
        }
    }
    delete reply;
}

void SyncHTTP::takeHeader(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    lastHeader = HttpResponseHeader(status.toInt(),
                                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                    reply->rawHeaderPairs());
}

void SyncHTTP::fail(const QString &why, Failure kind)
{
    lastHeader = HttpResponseHeader();
    failed = true;
    errorText = why;
    failureKind = kind;
}
