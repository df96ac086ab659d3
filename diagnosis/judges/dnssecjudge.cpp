#include "dnssecjudge.h"

#include "dnsnames.h"

#include <QDateTime>

namespace DnssecJudge {

QString rowDate(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

namespace {

bool clockOff(const Input &in)
{
    return in.clockKnown && qAbs(in.clockOffset) > ClockCheck::toleranceSeconds;
}

bool expiring(const Input &in)
{
    return in.chain.state == Chain::State::Secure && in.chain.earliestExpiration > 0
           && in.chain.earliestExpiration - in.now <= expiringWithinSeconds;
}

bool dateFault(const Chain::Result &r)
{
    return r.state == Chain::State::Bogus && (r.fault == Chain::Fault::Expired || r.fault == Chain::Fault::NotYetValid);
}

// The clock's offset as the log line gives it: "3 h 5 min".
QString offsetText(qint64 seconds)
{
    const qint64 minutes = qAbs(seconds) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 days = minutes / (24 * 60);
    if (days > 0)
        return QStringLiteral("%1 d %2 h").arg(days).arg(minutes / 60 % 24);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

bool datesMatter(const Input &in)
{
    return dateFault(in.chain) || expiring(in);
}

Verdict judge(const Input &in)
{
    Verdict v;
    const Chain::Result &r = in.chain;
    const QString zone = in.zone;
    const QString at = DnsNames::shown(r.zoneAt);
    const QVariantMap facts{{QStringLiteral("zone"), zone}, {QStringLiteral("chain"), r.chain},
                            {QStringLiteral("reason"), r.reason}};
    if (!in.zoneHasDs) {
        // Unsigned: only a signed parent that fails to prove it matters.
        if (r.state == Chain::State::Bogus && r.fault == Chain::Fault::NoDenial && r.atZone) {
            v.logLines << QStringLiteral("- DNSSEC of %1 is bogus: %2").arg(zone, r.reason);
            v.notes << Note{QStringLiteral("dnssec-no-denial"), {at}, facts};
        }
        return v;
    }

    switch (r.state) {
    case Chain::State::Secure: {
        v.logLines << QStringLiteral("+ DNSSEC of %1 validates from the root (%2)").arg(zone, r.chain);
        if (!expiring(in))
            break;
        QVariantMap f = facts;
        f.insert(QStringLiteral("expires"), QDateTime::fromSecsSinceEpoch(r.earliestExpiration, Qt::UTC));
        if (clockOff(in)) {
            v.logLines << QStringLiteral("- DNSSEC dates of %1 not judged: this computer's clock is off by %2")
                              .arg(zone, offsetText(in.clockOffset));
            break;
        }
        v.logLines << QStringLiteral("- DNSSEC signatures of %1 expire on %2 (%3)")
                          .arg(zone, Chain::logDate(r.earliestExpiration), r.earliestSubject);
        v.notes << Note{QStringLiteral("dnssec-expiring"), {zone, rowDate(r.earliestExpiration)}, f};
        break;
    }
    case Chain::State::Insecure:
        v.logLines << QStringLiteral("DNSSEC of %1 is insecure: %2").arg(zone, r.reason);
        break;
    case Chain::State::Indeterminate:
        v.logLines << QStringLiteral("DNSSEC of %1 is indeterminate: %2").arg(zone, r.reason);
        break;
    case Chain::State::Bogus: {
        v.logLines << QStringLiteral("- DNSSEC of %1 is bogus: %2").arg(zone, r.reason);
        if (dateFault(r) && clockOff(in)) {
            v.logLines << QStringLiteral("- DNSSEC dates of %1 not judged: this computer's clock is off by %2")
                              .arg(zone, offsetText(in.clockOffset));
            break;
        }
        QVariantMap f = facts;
        f.insert(QStringLiteral("subject"), r.subject);
        switch (r.fault) {
        case Chain::Fault::Expired:
            f.insert(QStringLiteral("expired"), QDateTime::fromSecsSinceEpoch(r.when, Qt::UTC));
            v.notes << Note{QStringLiteral("dnssec-expired"), {at, rowDate(r.when)}, f};
            break;
        case Chain::Fault::NotYetValid:
            f.insert(QStringLiteral("inception"), QDateTime::fromSecsSinceEpoch(r.when, Qt::UTC));
            v.notes << Note{QStringLiteral("dnssec-not-yet-valid"), {at, rowDate(r.when)}, f};
            break;
        case Chain::Fault::KeyNotSigning:
            // A DS that names no key of the zone is the name-server check's
            // ds-no-match (or ds-without-dnskey).
            if (r.dsKeyInZone) {
                f.insert(QStringLiteral("ds"), r.dsTag);
                v.notes << Note{QStringLiteral("dnssec-key-not-signing"), {at, QString::number(r.dsTag)}, f};
            }
            break;
        case Chain::Fault::BadSignature:
            v.notes << Note{QStringLiteral("dnssec-bad-signature"), {at, r.subject}, f};
            break;
        case Chain::Fault::MissingSignature:
            v.notes << Note{QStringLiteral("dnssec-missing-signature"), {at, r.subject}, f};
            break;
        case Chain::Fault::NoDenial:
            v.notes << Note{QStringLiteral("dnssec-no-denial"), {at}, f};
            break;
        case Chain::Fault::None:
            break;
        }
        break;
    }
    }
    return v;
}

} // namespace DnssecJudge
