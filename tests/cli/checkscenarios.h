#ifndef CHECKSCENARIOS_H
#define CHECKSCENARIOS_H

// The lab's scenario domains (tests/lab/README.md) as both front ends are
// driven with them: typed in the window, and given to orvena-check.

#include <QList>
#include <QString>

struct CheckScenario
{
    // How the diagnosis ends, and so orvena-check's exit status alone (the
    // monitoring tools' reading: warnings only, errors, not diagnosed).
    enum class Outcome { Healthy = 0, Warnings = 1, Errors = 2, Undiagnosed = 3 };

    const char *name;   // the test row
    QString typed;
    Outcome outcome;
};

inline QList<CheckScenario> checkScenarios()
{
    using O = CheckScenario::Outcome;
    return {
        {"good.test: healthy", QStringLiteral("good.test"), O::Healthy},
        {"www.good.test: a host inside the zone", QStringLiteral("http://www.good.test/index.html"), O::Healthy},
        {"stale-ns.test: old NS set at the ISP", QStringLiteral("stale-ns.test"), O::Warnings},
        {"stale-a.test: old A record at the ISP", QStringLiteral("stale-a.test"), O::Warnings},
        {"late.test: registered after the ISP cached its absence", QStringLiteral("late.test"), O::Errors},
        {"free.test: not delegated", QStringLiteral("free.test"), O::Undiagnosed},
        {"lame.test: servers do not serve the zone", QStringLiteral("lame.test"), O::Undiagnosed},
        {"elsewhere.test: everything at another provider", QStringLiteral("elsewhere.test"), O::Warnings},
        {"mixed-ns.test: one foreign name server", QStringLiteral("mixed-ns.test"), O::Warnings},
        {"badns.test: a name server without an address", QStringLiteral("badns.test"), O::Errors},
        {"foreign-a.test: site address elsewhere", QStringLiteral("foreign-a.test"), O::Warnings},
        {"multi-a.test: two A records", QStringLiteral("multi-a.test"), O::Warnings},
        {"www.cname.test: CNAME beside A", QStringLiteral("www.cname.test"), O::Warnings},
        {"www.twocname.test: two CNAMEs", QStringLiteral("www.twocname.test"), O::Errors},
        {"noaddr.test: no address", QStringLiteral("noaddr.test"), O::Errors},
        {"glueless.test: referral without glue", QStringLiteral("glueless.test"), O::Healthy},
        {"redirect301.test: 301 then 200", QStringLiteral("redirect301.test"), O::Healthy},
        {"redirect302.test: 302 is followed", QStringLiteral("redirect302.test"), O::Healthy},
        {"loop.test: endless redirects", QStringLiteral("loop.test"), O::Errors},
        {"redirect303.test: 303 is followed", QStringLiteral("redirect303.test"), O::Healthy},
        {"mixed-chain.test: a chain of several kinds", QStringLiteral("mixed-chain.test"), O::Healthy},
        {"port8080.test: a redirect to another port", QStringLiteral("port8080.test"), O::Healthy},
        {"to-ftp.test: a redirect a browser does not follow", QStringLiteral("to-ftp.test"), O::Errors},
        {"to-nowhere.test: a redirect to a name without an address", QStringLiteral("to-nowhere.test"), O::Errors},
        {"forbidden.test: 403", QStringLiteral("forbidden.test"), O::Errors},
        {"notfound.test: 404", QStringLiteral("notfound.test"), O::Errors},
        {"servererror.test: 500", QStringLiteral("servererror.test"), O::Errors},
        {"gone.test: another status", QStringLiteral("gone.test"), O::Errors},
        {"typed with scheme, user, port and path", QStringLiteral("  HTTPS://admin@Redirect301.test:8080/wp-admin/?x=1#top "), O::Healthy},
        {"typed cyrillic name", QString::fromUtf8("ёлка.рф"), O::Undiagnosed},
        {"nolocation.test: 301 without Location", QStringLiteral("nolocation.test"), O::Errors},
        {"noweb.test: web server down", QStringLiteral("noweb.test"), O::Errors},
    };
}

#endif
