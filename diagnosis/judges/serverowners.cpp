#include "serverowners.h"

#include "advice.h"

#include <QSet>

namespace {

// The findings about one server of the zone, each with the facts its
// advice is filled from: server, address, zone, type (%1..%4).
const char *const perServer[] = {
    "ns-no-answer", "ns-not-authoritative", "ns-not-aa",  "ns-recursive",
    "ns-empty-reply", "ns-no-edns",         "ns-no-tcp",  "ns-lame-for-type",
};

bool aboutOneServer(const QString &code)
{
    for (const char *c : perServer) {
        if (code == QLatin1String(c))
            return true;
    }
    return false;
}

} // namespace

namespace ServerOwners {

QString key(const QString &host)
{
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

void word(QList<Finding> &findings, const Owners &owners)
{
    QSet<QString> silent;
    for (const Finding &f : findings) {
        if (f.code == QLatin1String("ns-no-answer"))
            silent.insert(key(f.facts.value(QStringLiteral("server")).toString()));
    }
    bool anotherAnswers = false;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        anotherAnswers = anotherAnswers || !silent.contains(it.key());

    for (Finding &f : findings) {
        if (!aboutOneServer(f.code))
            continue;
        const QString server = f.facts.value(QStringLiteral("server")).toString();
        const auto owner = owners.constFind(key(server));
        if (owner == owners.cend())
            continue;
        const bool hosting = owner.value();
        if (hosting && f.code == QLatin1String("ns-no-answer") && !anotherAnswers)
            continue;
        const QString variant = f.code + (hosting ? QStringLiteral("-hosting") : QStringLiteral("-foreign"));
        if (!Advice::has(variant))
            continue;
        f.advice = Advice::text(variant, {server, f.facts.value(QStringLiteral("address")).toString(),
                                          f.facts.value(QStringLiteral("zone")).toString(),
                                          f.facts.value(QStringLiteral("type")).toString()});
        f.facts.insert(QStringLiteral("serverOwner"), hosting ? QStringLiteral("hosting") : QStringLiteral("foreign"));
    }
}

} // namespace ServerOwners
