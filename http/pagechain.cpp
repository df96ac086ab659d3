#include "pagechain.h"

#include "redirect.h"
#include "synchttp.h"
#include "tlscheck.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

bool isFollowed(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

PageCertificate PageCertificate::of(const QSslCertificate &leaf, bool valid)
{
    PageCertificate c;
    if (leaf.isNull())
        return c;
    c.sha256 = QString::fromLatin1(leaf.digest(QCryptographicHash::Sha256).toHex());
    QStringList issuer = leaf.issuerInfo(QSslCertificate::CommonName);
    if (issuer.isEmpty())
        issuer = leaf.issuerInfo(QSslCertificate::Organization);
    c.issuer = issuer.value(0);
    QStringList names = leaf.subjectAlternativeNames().values(QSsl::DnsEntry);
    std::reverse(names.begin(), names.end());
    if (names.isEmpty())
        names = leaf.subjectInfo(QSslCertificate::CommonName);
    c.names = names;
    c.notBefore = leaf.effectiveDate();
    c.notAfter = leaf.expiryDate();
    c.valid = valid;
    return c;
}

PageResult PageChain::follow(const QUrl &start)
{
    PageResult result;
    result.start = start;
    QUrl url = start;
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    SyncHTTP http;
    http.setStopToken(stop);
    TlsCheck tls;
    tls.setStopToken(stop);

    for (int hop = 0;; ++hop) {
        result.finalUrl = url;
        result.status = 0;
        result.error.clear();
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            result.error = QStringLiteral("redirect to %1, not a web page").arg(url.toString());
            return result;
        }
        QHostAddress address;
        if (router) {
            QString refusal;
            if (!router(url, &address, &refusal)) {
                result.refused = refusal;
                result.error = refusal;
                return result;
            }
            result.address = address;
        }
        HttpResponseHeader header;
        if (scheme == QLatin1String("https")) {
            const TlsCheckResult answer = address.isNull() ? tls.check(url) : tls.check(url, address);
            if (!result.certificate.seen())
                result.certificate = PageCertificate::of(answer.chain.value(0), answer.certificateValid());
            result.interrupted = answer.interrupted;
            header = answer.header;
            if (!header.isValid()) {
                result.error = answer.errorText;
                for (const QString &line : TlsReport::logLines(answer))
                    result.error = line.mid(2);
            }
        } else {
            http.setConnectAddress(address);
            http.blockingGet(url);
            header = http.lastHeader;
            result.interrupted = http.failure() == SyncHTTP::Failure::Interrupted;
            if (!header.isValid())
                result.error = http.errorString();
        }
        if (!header.isValid() || result.interrupted)
            return result;
        result.status = header.statusCode();
        if (!isFollowed(result.status))
            return result;
        const QString location = header.value(QStringLiteral("Location"));
        if (location.isEmpty())
            return result;
        if (hop >= maxRedirects) {
            result.error = QStringLiteral("more than %1 redirects").arg(maxRedirects);
            return result;
        }
        url = Redirect::target(url, location);
        ++result.redirects;
    }
}
