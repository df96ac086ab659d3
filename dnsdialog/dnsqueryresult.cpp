#include "dnsqueryresult.h"

#include "advice.h"
#include "dnsquestion.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "safetext.h"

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

// The names of the info codes of RFC 8914 4.
QString extendedErrorName(quint16 code)
{
    static const char *const names[] = {
        "Other Error", "Unsupported DNSKEY Algorithm", "Unsupported DS Digest Type", "Stale Answer",
        "Forged Answer", "DNSSEC Indeterminate", "DNSSEC Bogus", "Signature Expired", "Signature Not Yet Valid",
        "DNSKEY Missing", "RRSIGs Missing", "No Zone Key Bit Set", "NSEC Missing", "Cached Error", "Not Ready",
        "Blocked", "Censored", "Filtered", "Prohibited", "Stale NXDomain Answer", "Not Authoritative",
        "Not Supported", "No Reachable Authority", "Network Error", "Invalid Data"};
    if (code < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[code]);
    return QStringLiteral("Extended DNS Error %1").arg(code);
}

} // namespace

QString dnsRcodeName(quint16 rcode)
{
    static const char *const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED",
                                        "YXDOMAIN", "YXRRSET", "NXRRSET", "NOTAUTH", "NOTZONE", "DSOTYPENI"};
    if (rcode < sizeof(names) / sizeof(names[0]))
        return QLatin1String(names[rcode]);
    if (rcode == 16)
        return QStringLiteral("BADVERS");  // RFC 6891 9: an extended code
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
    for (const DnsResponse::Edns::ExtendedError &error : response.edns.extendedErrors) {
        QString value = extendedErrorName(error.infoCode);
        if (!error.extraText.isEmpty())
            value += QStringLiteral(": ") + SafeText::forDisplay(error.extraText);
        result.extendedErrors.append({QString::number(error.infoCode), QStringLiteral("EDE"), QString(), value});
    }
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
