#ifndef ISSUERFETCH_H
#define ISSUERFETCH_H

#include "stoptoken.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <map>
#include <mutex>

// The issuer's certificate that a certificate names in its Authority
// Information Access extension (caIssuers, RFC 5280 section 4.2.2.1),
// fetched over plain http as browsers do for a server that sends its own
// certificate alone. Whether that issuer then chains to the trust store
// tells a missing intermediate from an authority nobody trusts.
//
// One object serves a whole run: each URL is fetched once, and a thread
// that asks for a URL another thread is fetching waits for that answer
// (ended by its own stop token). Any thread may use it; each fetch runs in
// the thread that asks, which needs no event loop of its own.
class IssuerFetch
{
public:
    // What a fetch may cost: an issuer's certificate is a few hundred
    // bytes to a few KiB, served by the authority's own web server.
    static constexpr int timeoutMs = 5000;
    static constexpr qint64 maxBytes = 16 * 1024;

    struct Fetched
    {
        QSslCertificate certificate;   // null when the fetch failed
        bool interrupted = false;      // the stop token ended it
        QString error;                 // why it failed, in English
    };

    // The plain http URL of certificate's caIssuers entry; empty when it
    // names none (or only another scheme: ldap:, https:, which would need
    // the very trust being checked).
    static QUrl issuerUrl(const QSslCertificate &certificate);

    // The certificate at url, fetched on the first ask and remembered for
    // the rest (an interrupted fetch is not remembered: it never ended).
    Fetched issuer(const QUrl &url, const StopToken &stop);

    // One fetch, nothing remembered: GET url (no proxy, no redirect), the
    // body at most maxBytes, within timeoutMs; DER (as authorities serve
    // it, application/pkix-cert) or PEM.
    static Fetched fetch(const QUrl &url, const StopToken &stop);

private:
    struct Entry
    {
        bool busy = false;   // a thread is fetching it
        bool done = false;
        Fetched value;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, Entry> entries;
};

#endif
