#ifndef PAGECHAIN_H
#define PAGECHAIN_H

#include "stoptoken.h"

#include <QDateTime>
#include <QHostAddress>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The certificate a site showed, as two views of it are compared.
struct PageCertificate
{
    QString sha256;        // of the DER form, lower-case hex; empty: none seen
    QString issuer;        // the issuer's common name (or organisation)
    QStringList names;
    QDateTime notBefore;
    QDateTime notAfter;
    bool valid = false;    // trusted, in date and issued for the name

    bool seen() const { return !sha256.isEmpty(); }
    static PageCertificate of(const QSslCertificate &leaf, bool valid);
};

// Where one URL leaves a browser: the status of the last answer after the
// redirects it follows, its URL, or why no answer came.
struct PageResult
{
    QUrl start;
    QUrl finalUrl;          // the URL of the last request made
    QHostAddress address;   // where that request went (when the route chose)
    int status = 0;         // the last answer's status; 0 when none came
    int redirects = 0;
    QString error;          // why the last request got no answer, in English
    QString refused;        // the route's reason for not making a request
    bool interrupted = false;
    // The first https answer's certificate.
    PageCertificate certificate;

    bool answered() const { return status > 0; }
};

// GET of a page, following 301, 302, 303, 307 and 308 as a browser does (up
// to maxRedirects, http and https, ports 80 and 443 or any the URL names),
// each https step checked with the system's trust store (TlsCheck), each
// http step as SyncHTTP makes it. Blocking; create, use and destroy it in
// one thread.
class PageChain
{
public:
    static constexpr int maxRedirects = 10;

    // Chooses the address a URL's request connects to: false with a reason
    // to make no request at all. Without a route the toolkit resolves each
    // host itself.
    using Route = std::function<bool(const QUrl &url, QHostAddress *address, QString *refusal)>;

    void setStopToken(const StopToken &token) { stop = token; }
    void setRoute(Route route) { router = std::move(route); }

    PageResult follow(const QUrl &start);

private:
    StopToken stop;
    Route router;
};

#endif
