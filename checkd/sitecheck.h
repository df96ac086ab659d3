#ifndef SITECHECK_H
#define SITECHECK_H

#include "addresspolicy.h"
#include "stoptoken.h"

#include <QJsonObject>
#include <QString>

// One check of a site from the data centre: the resolver's answers for the
// domain and www (NS, A, AAAA), then every address of the domain and every
// address of www asked over HTTP and HTTPS (GET / with that name, redirects
// followed as a browser follows them), each entry naming its host. Every connection goes to an address this check
// looked up itself and the policy let through; nothing else is resolved by
// anyone. Blocking; runs on the request's own thread.
class SiteCheck
{
public:
    // The whole check, however many addresses and redirects.
    static constexpr int checkBoundMs = 20000;
    // One DNS question at the data centre's resolver.
    static constexpr int dnsWaitMs = 3000;
    // Addresses of one name asked (the domain's, then www's); a site with
    // more is rare, and each costs two chains.
    static constexpr int maxAddresses = 4;

    SiteCheck(const QString &resolver, const AddressPolicy &policy);

    // The "dns" and "addresses" parts of the answer for domain (ASCII).
    // Ends within checkBoundMs, or at once when stop is set.
    QJsonObject run(const QString &domain, const StopToken &stop) const;

private:
    QString resolver;
    const AddressPolicy &policy;
};

#endif
