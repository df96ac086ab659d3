// orvena-check: the site diagnosis of the window program, from a terminal.
#include "checkcommand.h"
#include "labguard.h"

#include <QCoreApplication>

#ifdef ORVENA_CHECK_ROOT_SERVERS
#include "dns.h"
#include "ipv6connectivity.h"
#include <QStringList>
#endif
#ifdef ORVENA_CHECK_TRUST_ANCHOR
#include "trustanchor.h"
#endif
#ifdef ORVENA_CHECK_RDAP_BOOTSTRAP
#include "registration.h"
#include <QStandardPaths>
#endif

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvena-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVENA_VERSION));
#ifdef ORVENA_CHECK_ROOT_SERVERS
    // The lab's copy of the program (tests/cli) walks from the lab's roots.
    Dns::setRootServers(QString::fromLatin1(ORVENA_CHECK_ROOT_SERVERS).split(QLatin1Char(';')));
    // As any lab build: the lab's IPv6 lives on unique-local addresses.
    Ipv6Connectivity::setUniqueLocalCounts(true);
#endif
#ifdef ORVENA_CHECK_TRUST_ANCHOR
    // ... and validates from the lab root's key.
    TrustAnchor::setRootDs(QString::fromLatin1(ORVENA_CHECK_TRUST_ANCHOR).split(QLatin1Char(';')));
#endif
#ifdef ORVENA_CHECK_RDAP_BOOTSTRAP
    // ... asks the lab's RDAP registry, its bootstrap file kept in a cache
    // folder for tests rather than the user's.
    QStandardPaths::setTestModeEnabled(true);
    Registration::setBootstrapUrl(QString::fromLatin1(ORVENA_CHECK_RDAP_BOOTSTRAP));
#endif
    return CheckCommand::run(app, CheckCommand::arguments(argc, argv));
}
