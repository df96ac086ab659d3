#include "tlscheck.h"

#include "systemproxy.h"

#include "exchangerecorder.h"

#include "httptarget.h"
#include "replywait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using Kind = TlsProblem::Kind;

// The DNS names a certificate is issued for: its subjectAltName entries, or
// its common name when it has none.
QStringList namesOf(const QSslCertificate &certificate)
{
    // QMultiMap::values(key) lists the last inserted first: turn it back
    // into the certificate's own order.
    QStringList names = certificate.subjectAlternativeNames().values(QSsl::DnsEntry);
    std::reverse(names.begin(), names.end());
    if (names.isEmpty())
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    names.removeDuplicates();
    return names;
}

// Signed with its own key, or at least issued by itself: a certificate whose
// key may not sign certificates is never "self-signed" to OpenSSL, yet names
// itself as its issuer all the same.
bool isSelfIssued(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return false;
    if (certificate.isSelfSigned())
        return true;
    const QList<QByteArray> attributes = certificate.subjectInfoAttributes() + certificate.issuerInfoAttributes();
    for (const QByteArray &attribute : attributes) {
        if (certificate.subjectInfo(attribute) != certificate.issuerInfo(attribute))
            return false;
    }
    return true;
}

QString issuerNameOf(const QSslCertificate &certificate)
{
    if (isSelfIssued(certificate))
        return QStringLiteral("self-signed");
    const QStringList cn = certificate.issuerInfo(QSslCertificate::CommonName);
    if (!cn.isEmpty())
        return cn.first();
    return certificate.issuerDisplayName();
}

// The verification errors that mean "no trusted issuer was found".
bool isMissingIssuer(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

void add(TlsCheckResult &result, TlsProblem problem)
{
    if (!result.has(problem.kind))
        result.problems.append(problem);
}

// Turns what Qt reported into problems, in the order the report lists them.
// issuerChainsToTrust is asked (once) only for a leaf sent alone whose
// issuer is unknown here.
void classify(TlsCheckResult &result, QNetworkReply::NetworkError error,
              const std::function<bool()> &issuerChainsToTrust)
{
    const QSslCertificate leaf = result.chain.value(0);
    std::optional<bool> onlyIntermediateMissing;
    for (const QSslError &sslError : std::as_const(result.sslErrors)) {
        const QSslCertificate subject = sslError.certificate().isNull() ? leaf : sslError.certificate();
        switch (sslError.error()) {
        case QSslError::CertificateExpired:
            add(result, {Kind::Expired, subject.expiryDate(), {}, {}, {}});
            break;
        case QSslError::CertificateNotYetValid:
            add(result, {Kind::NotYetValid, subject.effectiveDate(), {}, {}, {}});
            break;
        case QSslError::HostNameMismatch:
            add(result, {Kind::NameMismatch, {}, namesOf(leaf), {}, {}});
            break;
        default:
            // The server sent its own certificate alone, not a self-signed
            // one, and no issuer for it is known here: the intermediate is
            // missing only when the issuer the leaf names (as every public
            // authority's leaves do) chains to the trust store. Without
            // such an issuer, with a longer chain that ends untrusted or a
            // self-signed certificate, it is an authority nobody trusts.
            if (isMissingIssuer(sslError.error()) && result.chain.size() == 1 && !isSelfIssued(leaf)) {
                if (!onlyIntermediateMissing)
                    onlyIntermediateMissing = issuerChainsToTrust();
                if (result.interrupted)
                    return;
                if (*onlyIntermediateMissing) {
                    add(result, {Kind::ChainIncomplete, {}, {}, {}, {}});
                    break;
                }
            }
            add(result, {Kind::Untrusted, {}, {}, issuerNameOf(leaf), {}});
            break;
        }
    }
    // Both can come from one missing issuer; the chain decides which holds.
    if (result.has(Kind::ChainIncomplete) && result.has(Kind::Untrusted)) {
        result.problems.erase(std::remove_if(result.problems.begin(), result.problems.end(),
                                             [](const TlsProblem &p) { return p.kind == Kind::Untrusted; }),
                              result.problems.end());
    }
    static const Kind order[] = {Kind::Expired, Kind::NotYetValid, Kind::NameMismatch,
                                 Kind::Untrusted, Kind::ChainIncomplete};
    std::stable_sort(result.problems.begin(), result.problems.end(), [](const TlsProblem &a, const TlsProblem &b) {
        return std::find(std::begin(order), std::end(order), a.kind)
               < std::find(std::begin(order), std::end(order), b.kind);
    });
    if (!result.sslErrors.isEmpty() || result.header.isValid())
        return;

    if (error == QNetworkReply::ConnectionRefusedError)
        add(result, {Kind::Refused, {}, {}, {}, result.errorText});
    else if (!result.encrypted && (error == QNetworkReply::SslHandshakeFailedError
                                   || error == QNetworkReply::RemoteHostClosedError))
        add(result, {Kind::HandshakeFailed, {}, {}, {}, result.errorText});
    else
        add(result, {Kind::NetworkError, {}, {}, {}, result.errorText});
}

} // namespace

bool TlsCheckResult::has(TlsProblem::Kind kind) const
{
    return problem(kind) != nullptr;
}

const TlsProblem *TlsCheckResult::problem(TlsProblem::Kind kind) const
{
    for (const TlsProblem &p : problems) {
        if (p.kind == kind)
            return &p;
    }
    return nullptr;
}

TlsCheck::TlsCheck(QObject *parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    // The check asks the site itself, never a proxy the machine may name.
    manager->setProxy(QNetworkProxy::NoProxy);
}

TlsCheck::~TlsCheck() = default;

void TlsCheck::setProxy(const QNetworkProxy &proxy)
{
    manager->setProxy(proxy);
}

TlsCheckResult TlsCheck::check(const QString &host, const QString &path, quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    if (port != httpsPort)
        url.setPort(port);
    // The path comes percent-encoded (as taken from a Location).
    url.setPath(path.isEmpty() ? QStringLiteral("/") : path, QUrl::TolerantMode);
    return check(url);
}

TlsCheckResult TlsCheck::check(const QUrl &url, const QHostAddress &address)
{
    connectAddress = address;
    TlsCheckResult result = check(url);
    connectAddress = QHostAddress();
    return result;
}

TlsCheckResult TlsCheck::check(const QUrl &url)
{
    const ExchangeRecorder::Timer timer;
    TlsCheckResult result = exchange(url);
    if (recorder) {
        QVariantMap fields = SyncHTTP::recordedFields(result.url, result.header, result.errorText);
        QVariantList pem;
        for (const QSslCertificate &certificate : std::as_const(result.chain))
            pem << QString::fromLatin1(certificate.toPem());
        fields.insert(QStringLiteral("chain"), pem);
        recorder->record(QStringLiteral("http"), timer, fields);
    }
    return result;
}

TlsCheckResult TlsCheck::exchange(const QUrl &url)
{
    TlsCheckResult result;
    const QString host = url.host(QUrl::EncodeUnicode);
    const int port = url.port(httpsPort);
    result.host = port == httpsPort ? host : host + QLatin1Char(':') + QString::number(port);
    result.url = url;
    if (result.url.path().isEmpty())
        result.url.setPath(QStringLiteral("/"));
    if (host.isEmpty() || !result.url.isValid() || url.scheme() != QLatin1String("https")) {
        result.errorText = QStringLiteral("no valid host name to send the request to");
        result.failure = SyncHTTP::Failure::Other;
        result.problems.append({Kind::NetworkError, {}, {}, {}, result.errorText});
        return result;
    }

    // Every check makes its own handshake: a connection kept from an earlier
    // request would skip the very step being checked.
    manager->clearConnectionCache();
    QNetworkRequest request(result.url);
    if (!connectAddress.isNull())
        HttpTarget::aim(request, result.url, connectAddress);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The system's trust store and Qt's default checks, nothing ignored.
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());

    QNetworkReply *reply = manager->get(request);
    auto takeChain = [&result, reply] {
        const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
        if (!chain.isEmpty())
            result.chain = chain;
    };
    auto takeHeader = [&result, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            result.header = HttpResponseHeader(status.toInt(),
                                               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                               reply->rawHeaderPairs());
        }
    };
    connect(reply, &QNetworkReply::sslErrors, this, [&result, takeChain](const QList<QSslError> &errors) {
        result.sslErrors += errors;
        takeChain();
    });
    connect(reply, &QNetworkReply::encrypted, this, [&result, takeChain] {
        result.encrypted = true;
        takeChain();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, takeHeader);
    // Only the header matters; the body is read off and dropped as it comes.
    ReplyWait wait(reply, stop);
    const EventWait::Result waited = wait.wait(timeoutMs);
    result.bodyBytesRead = wait.bodyBytesRead();

    disconnect(reply, nullptr, this, nullptr);
    takeHeader();
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    if (reply->isFinished()) {
        takeChain();
        error = reply->error();
        result.proxyFailed = SystemProxy::isProxyError(error);
        if (!result.header.isValid()) {
            result.errorText = reply->errorString();
            switch (error) {
            case QNetworkReply::ConnectionRefusedError:
                result.failure = SyncHTTP::Failure::Refused;
                break;
            case QNetworkReply::HostNotFoundError:
                result.failure = SyncHTTP::Failure::HostNotFound;
                break;
            case QNetworkReply::TimeoutError:
                result.failure = SyncHTTP::Failure::Timeout;
                break;
            default:
                result.failure = SyncHTTP::Failure::Other;
                break;
            }
        }
    } else {
        reply->abort();
        if (waited == EventWait::Result::Stopped) {
            result.interrupted = true;
            if (!result.header.isValid()) {
                result.errorText = QStringLiteral("request interrupted");
                result.failure = SyncHTTP::Failure::Interrupted;
            }
        } else if (!result.header.isValid()) {
            error = QNetworkReply::TimeoutError;
            result.errorText = QStringLiteral("no response within %1 ms").arg(timeoutMs);
            result.failure = SyncHTTP::Failure::Timeout;
        }
    }
    delete reply;

    const QSslCertificate leaf = result.chain.value(0);
    if (!leaf.isNull()) {
        result.effective = leaf.effectiveDate();
        result.expiry = leaf.expiryDate();
        result.names = namesOf(leaf);
    }
    if (!result.interrupted)
        classify(result, error, [this, &result] { return issuerChainsToTrust(result); });
    if (result.interrupted)
        result.problems.clear();
    return result;
}

bool TlsCheck::issuerChainsToTrust(TlsCheckResult &result)
{
    const QSslCertificate leaf = result.chain.value(0);
    result.issuerUrl = IssuerFetch::issuerUrl(leaf);
    if (result.issuerUrl.isEmpty())
        return false;
    const IssuerFetch::Fetched fetched = issuers->issuer(result.issuerUrl, stop);
    if (fetched.interrupted) {
        result.interrupted = true;
        result.errorText = QStringLiteral("request interrupted");
        result.failure = SyncHTTP::Failure::Interrupted;
        return false;
    }
    if (fetched.certificate.isNull()) {
        result.issuerError = fetched.error;
        return false;
    }
    // Verified as the handshake was, with the system's trust store, the
    // fetched issuer added to what the server sent. Other faults (dates,
    // the name) are the handshake's own errors and are reported as such.
    for (const QSslError &error : QSslCertificate::verify({leaf, fetched.certificate})) {
        if (isMissingIssuer(error.error())) {
            result.issuerError = QStringLiteral("the issuer ") + issuerNameOf(leaf) + QStringLiteral(" is not trusted either");
            return false;
        }
    }
    return true;
}

namespace TlsReport {

namespace {

QString namesText(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

QString logDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QStringList logLines(const TlsCheckResult &result)
{
    QStringList lines;
    if (result.interrupted)
        return lines;
    if (result.certificateValid()) {
        lines << QStringLiteral("+ HTTPS certificate of %1 is valid until %2 (issued for %3)")
                     .arg(result.host, logDate(result.expiry), namesText(result.names));
        return lines;
    }
    for (const TlsProblem &p : result.problems) {
        switch (p.kind) {
        case Kind::Expired:
            lines << QStringLiteral("- HTTPS certificate of %1 expired on %2").arg(result.host, logDate(p.date));
            break;
        case Kind::NotYetValid:
            lines << QStringLiteral("- HTTPS certificate of %1 is not valid before %2").arg(result.host, logDate(p.date));
            break;
        case Kind::NameMismatch:
            lines << QStringLiteral("- HTTPS certificate of %1 is issued for %2").arg(result.host, namesText(p.names));
            break;
        case Kind::Untrusted:
            lines << QStringLiteral("- HTTPS certificate of %1 is not issued by a trusted authority (%2)")
                         .arg(result.host, p.issuer);
            break;
        case Kind::ChainIncomplete:
            lines << QStringLiteral("- HTTPS certificate chain of %1 is incomplete").arg(result.host);
            break;
        case Kind::HandshakeFailed:
            lines << QStringLiteral("- TLS handshake with %1 failed: %2").arg(result.host, p.detail);
            break;
        case Kind::Refused:
        case Kind::NetworkError:
            break;
        }
    }
    return lines;
}

QStringList followUpLogLines(const TlsCheckResult &result)
{
    QStringList lines = logLines(result);
    if (result.interrupted)
        return lines;
    if (result.certificateValid())
        lines << QStringLiteral("+ HTTPS works too");
    else if (result.has(Kind::Refused))
        lines << QStringLiteral("- HTTPS is not set up");
    else if (const TlsProblem *failed = result.problem(Kind::NetworkError))
        lines << QStringLiteral("- HTTPS request failed: ") + failed->detail;
    return lines;
}

} // namespace TlsReport
