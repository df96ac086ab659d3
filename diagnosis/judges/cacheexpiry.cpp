#include "cacheexpiry.h"

#include "advice.h"
#include "dnscodes.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "records.h"
#include "phaseoutput.h"

#include <algorithm>

namespace CacheExpiry {

Remaining fromProviderAnswer(const DnsResponse &answer)
{
    Remaining left;
    if (!answer.answers.isEmpty()) {
        left.known = true;
        left.seconds = answer.answers.first()->ttl;
        for (const DnsRecord *record : answer.answers)
            left.seconds = std::min(left.seconds, record->ttl);
        return left;
    }
    for (const DnsRecord *record : answer.authority) {
        const auto *soa = dynamic_cast<const record::SOA *>(record);
        if (record->type != DnsCode::typeSoa || !soa)
            continue;
        left.known = true;
        left.negative = true;
        left.seconds = std::min(soa->ttl, soa->minimum);
        return left;
    }
    return left;
}

QString durationText(qint64 seconds)
{
    const qint64 minutes = std::max<qint64>(1, (std::max<qint64>(0, seconds) + 59) / 60);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return Advice::text(QStringLiteral("duration-minutes"), {QString::number(rest)});
    if (rest == 0)
        return Advice::text(QStringLiteral("duration-hours"), {QString::number(hours)});
    return Advice::text(QStringLiteral("duration-hours-minutes"), {QString::number(hours), QString::number(rest)});
}

namespace {
QDateTime roundedUpToMinute(const QDateTime &when)
{
    const QTime time = when.time();
    if (time.second() == 0 && time.msec() == 0)
        return when;
    return when.addMSecs(-(qint64(time.second()) * 1000 + time.msec())).addSecs(60);
}
} // namespace

QString localClockText(const QDateTime &now, qint64 seconds)
{
    return roundedUpToMinute(now.toLocalTime().addSecs(seconds)).toString(QStringLiteral("HH:mm"));
}

QString utcText(const QDateTime &now, qint64 seconds)
{
    return now.toUTC().addSecs(seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace CacheExpiry

namespace CacheExpiry {

Finding staleFinding(PhaseOutput &out, const QString &code, QVariantMap facts,
                     const DnsResponse &provider, const QString &typeName)
{
    Finding finding = Advice::finding(code, facts);
    const Remaining left = fromProviderAnswer(provider);
    if (!left.known)
        return finding;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString until = utcText(now, left.seconds);
    out.log(QStringLiteral("- ISP DNS will keep the old %1 records for %2 s more (until %3 UTC)")
                    .arg(left.negative ? QStringLiteral("negative") : typeName)
                    .arg(left.seconds)
                    .arg(until));
    finding.advice += QLatin1Char(' ')
                      + Advice::text(QStringLiteral("cache-expiry"),
                                     {localClockText(now, left.seconds), durationText(left.seconds)});
    finding.facts.insert(QStringLiteral("ispCopyNegative"), left.negative);
    finding.facts.insert(QStringLiteral("ispCopySecondsLeft"), left.seconds);
    finding.facts.insert(QStringLiteral("ispCopyExpires"), until + QLatin1Char('Z'));
    return finding;
}

} // namespace CacheExpiry
