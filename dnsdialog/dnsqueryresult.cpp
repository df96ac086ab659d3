#include "dnsqueryresult.h"

#include "advice.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"

#include <QStringList>

namespace {

// Header flag bits (RFC 1035 4.1.1).
constexpr quint16 flagTruncated = 0x0200;
constexpr quint16 flagRecursionDesired = 0x0100;
constexpr quint16 flagRecursionAvailable = 0x0080;

QList<DnsQueryResult::Row> recordRows(const QVector<DnsRecord *> &records)
{
    QList<DnsQueryResult::Row> rows;
    for (const DnsRecord *record : records)
        rows.append({record->name, record->typeName(), QString::number(record->ttl), record->valueText()});
    return rows;
}

// A few words on the codes a user meets, so that a name that does not exist
// does not pass for a name without records.
QString rcodeMeaning(quint16 rcode)
{
    static const char *const codes[] = {"dialog-rcode-noerror", "dialog-rcode-formerr", "dialog-rcode-servfail",
                                        "dialog-rcode-nxdomain", "dialog-rcode-notimp", "dialog-rcode-refused"};
    if (rcode < sizeof(codes) / sizeof(codes[0]))
        return Advice::text(QLatin1String(codes[rcode]));
    return QString();
}

} // namespace

QString dnsRcodeName(quint16 rcode)
{
    static const char *const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED",
                                        "YXDOMAIN", "YXRRSET", "NXRRSET", "NOTAUTH", "NOTZONE", "DSOTYPENI"};
    if (rcode < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[rcode]);
    return QStringLiteral("RCODE %1").arg(rcode);
}

DnsQueryResult DnsQueryResult::fromResponse(const DnsResponse &response)
{
    DnsQueryResult result;
    result.answered = true;
    result.rcode = response.rcode;
    result.flags = response.flags;
    result.authoritative = response.authoritative;
    result.serverName = response.serverName;
    result.serverAddress = response.serverAddress;
    for (const DnsQuestion *q : response.questions)
        result.questions.append({q->name, dnsTypeName(q->type), QString(), QString()});
    result.answers = recordRows(response.answers);
    result.authority = recordRows(response.authority);
    result.additional = recordRows(response.additional);
    return result;
}

DnsQueryResult DnsQueryResult::failed(const QString &failure, const QString &detail)
{
    DnsQueryResult result;
    result.failure = failure;
    result.detail = detail;
    return result;
}

QString DnsQueryResult::codeLine() const
{
    if (!answered)
        return QString();
    QString code = dnsRcodeName(rcode);
    const QString meaning = rcodeMeaning(rcode);
    if (!meaning.isEmpty())
        code += QStringLiteral(" (%1)").arg(meaning);

    QStringList set;
    if (authoritative)
        set << QStringLiteral("AA");
    if (flags & flagTruncated)
        set << QStringLiteral("TC");
    if (flags & flagRecursionDesired)
        set << QStringLiteral("RD");
    if (flags & flagRecursionAvailable)
        set << QStringLiteral("RA");
    const QString flagText = set.isEmpty() ? Advice::text(QStringLiteral("dialog-no-flags")) : set.join(QLatin1Char(' '));
    return Advice::text(QStringLiteral("dialog-code-line"), {code, flagText});
}
