#include "tlscheck.h"

#include "replywait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>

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
void classify(TlsCheckResult &result, QNetworkReply::NetworkError error)
{
    const QSslCertificate leaf = result.chain.value(0);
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
            // The server sent its own certificate alone, that one is not
            // self-signed and no issuer for it is known: the intermediate
            // is missing. Anything longer that ends untrusted, or a
            // self-signed certificate, is an authority nobody trusts. Nothing
            // is fetched to tell the two apart.
            if (isMissingIssuer(sslError.error()) && result.chain.size() == 1 && !isSelfIssued(leaf))
                add(result, {Kind::ChainIncomplete, {}, {}, {}, {}});
            else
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

TlsCheckResult TlsCheck::check(const QUrl &url)
{
    return check(url, QHostAddress());
}

TlsCheckResult TlsCheck::check(const QUrl &url, const QHostAddress &at)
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
    QUrl target = result.url;
    if (!at.isNull())
        target.setHost(at.toString());
    QNetworkRequest request(target);
    if (!at.isNull()) {
        // The address carries the connection; the name is what the server
        // is asked for (SNI, Host) and what its certificate must cover.
        request.setPeerVerifyName(host);
        QByteArray hostHeader = QUrl::toAce(host);
        if (port != httpsPort)
            hostHeader += ':' + QByteArray::number(port);
        request.setRawHeader("Host", hostHeader);
    }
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
        classify(result, error);
    return result;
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
