#include "bundlecompare.h"

#include "dns.h"
#include "dnsrecord.h"
#include "dnsresponse.h"
#include "safetext.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace BundleCompare {

namespace {

// subject -> values, each list sorted and without repeats.
using Facts = QMap<QString, QStringList>;

void add(Facts &facts, const QString &subject, const QStringList &values)
{
    QStringList &list = facts[subject];
    for (const QString &value : values) {
        if (!list.contains(value))
            list << value;
    }
    list.sort();
}

struct Views
{
    Facts isp, authority, addresses, http, certificate, whois;
};

QString questionOf(const QVariantMap &fields)
{
    const QVariantMap question = fields.value(QStringLiteral("question")).toMap();
    return question.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + question.value(QStringLiteral("type")).toString();
}

// The SHA-256 of a PEM certificate's DER bytes, as the browsers show it.
QString fingerprint(const QString &pem)
{
    QString body = pem;
    body.remove(QRegularExpression(QStringLiteral("-----[A-Z ]+-----")));
    const QByteArray der = QByteArray::fromBase64(body.simplified().remove(QLatin1Char(' ')).toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString netnameOf(const QString &answer)
{
    static const QRegularExpression netname(QStringLiteral("^netname:\\s*(\\S+)"),
                                            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = netname.match(answer);
    return match.hasMatch() ? match.captured(1) : QString();
}

Views viewsOf(const ReportBundle &bundle)
{
    Views v;
    const QSet<QString> isp(bundle.dnsServers.cbegin(), bundle.dnsServers.cend());
    for (const ExchangeRecorder::Exchange &e : bundle.exchanges) {
        const QVariantMap &f = e.fields;
        if (e.kind == QLatin1String("dns")) {
            const QString subject = questionOf(f);
            const QString server = f.value(QStringLiteral("server")).toString();
            const QByteArray wire = QByteArray::fromBase64(f.value(QStringLiteral("reply")).toString().toLatin1());
            std::unique_ptr<DnsResponse> reply(wire.isEmpty() ? nullptr : Dns::decodeDatagram(wire));
            QStringList records;
            if (reply) {
                for (const DnsRecord *r : std::as_const(reply->answers))
                    records << r->name + QLatin1Char(' ') + r->typeName() + QLatin1Char(' ') + r->valueText();
            } else {
                records << QStringLiteral("(") + f.value(QStringLiteral("outcome")).toString() + QLatin1Char(')');
            }
            if (isp.contains(server) && f.value(QStringLiteral("recursionDesired")).toBool()) {
                add(v.isp, subject, records);
            } else if (reply && reply->authoritative && !reply->answers.isEmpty()) {
                add(v.authority, subject, records);
                for (const DnsRecord *r : std::as_const(reply->answers)) {
                    if (r->typeName() == QLatin1String("A") || r->typeName() == QLatin1String("AAAA"))
                        add(v.addresses, r->name, {r->valueText()});
                }
            }
        } else if (e.kind == QLatin1String("http")) {
            QString subject = f.value(QStringLiteral("url")).toString();
            if (!f.value(QStringLiteral("address")).toString().isEmpty())
                subject += QStringLiteral(" at ") + f.value(QStringLiteral("address")).toString();
            const QVariant status = f.value(QStringLiteral("status"));
            add(v.http, subject, {status.isNull() ? QStringLiteral("(") + f.value(QStringLiteral("error")).toString() + QLatin1Char(')')
                                                  : QString::number(status.toInt())});
            const QVariantList chain = f.value(QStringLiteral("chain")).toList();
            if (!chain.isEmpty())
                add(v.certificate, subject, {fingerprint(chain.first().toString())});
        } else if (e.kind == QLatin1String("whois")) {
            const QString name = netnameOf(f.value(QStringLiteral("answer")).toString());
            add(v.whois, f.value(QStringLiteral("query")).toString(),
                {name.isEmpty() ? QStringLiteral("(") + f.value(QStringLiteral("outcome")).toString() + QLatin1Char(')') : name});
        }
    }
    return v;
}

void differ(QList<Difference> &out, const QString &what, const Facts &then, const Facts &now)
{
    QStringList subjects = then.keys() + now.keys();
    subjects.removeDuplicates();
    subjects.sort();
    for (const QString &subject : std::as_const(subjects)) {
        // Asked only once: nothing to compare it with.
        if (!then.contains(subject) || !now.contains(subject))
            continue;
        if (then.value(subject) != now.value(subject))
            out << Difference{what, subject, then.value(subject), now.value(subject)};
    }
}

// A finding as it stays the same between runs: its code and its facts
// without the ISP copy's countdown.
QString identity(const Finding &f)
{
    QVariantMap facts = f.facts;
    facts.remove(QStringLiteral("ispCopySecondsLeft"));
    facts.remove(QStringLiteral("ispCopyExpires"));
    return f.code + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(facts)).toJson(QJsonDocument::Compact));
}

QList<Finding> missingFrom(const QList<Finding> &these, const QList<Finding> &others)
{
    QSet<QString> known;
    for (const Finding &f : others)
        known.insert(identity(f));
    QList<Finding> missing;
    for (const Finding &f : these) {
        if (!known.contains(identity(f)))
            missing << f;
    }
    return missing;
}

QJsonArray findingsJson(const QList<Finding> &findings)
{
    QJsonArray array;
    for (const Finding &f : findings) {
        array.append(QJsonObject{{QStringLiteral("severity"), Finding::severityName(f.severity)},
                                 {QStringLiteral("code"), f.code},
                                 {QStringLiteral("advice"), f.advice},
                                 {QStringLiteral("facts"), QJsonObject::fromVariantMap(f.facts)}});
    }
    return array;
}

} // namespace

Comparison compare(const ReportBundle &then, const ReportBundle &now)
{
    const Views a = viewsOf(then);
    const Views b = viewsOf(now);
    Comparison c;
    differ(c.differences, QStringLiteral("isp"), a.isp, b.isp);
    differ(c.differences, QStringLiteral("authority"), a.authority, b.authority);
    differ(c.differences, QStringLiteral("addresses"), a.addresses, b.addresses);
    differ(c.differences, QStringLiteral("http"), a.http, b.http);
    differ(c.differences, QStringLiteral("certificate"), a.certificate, b.certificate);
    differ(c.differences, QStringLiteral("whois"), a.whois, b.whois);
    c.added = missingFrom(now.result.findings, then.result.findings);
    c.gone = missingFrom(then.result.findings, now.result.findings);
    return c;
}

QString text(const ReportBundle &then, const Comparison &c)
{
    static const QMap<QString, QString> titles{
        {QStringLiteral("isp"), QStringLiteral("ISP's answer")},
        {QStringLiteral("authority"), QStringLiteral("authoritative answer")},
        {QStringLiteral("addresses"), QStringLiteral("addresses")},
        {QStringLiteral("http"), QStringLiteral("HTTP status")},
        {QStringLiteral("certificate"), QStringLiteral("certificate SHA-256")},
        {QStringLiteral("whois"), QStringLiteral("WHOIS netname")},
    };
    QStringList lines{QStringLiteral("%1: now against the report of %2 UTC")
                          .arg(then.typed, then.created.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))};
    if (c.same())
        lines << QStringLiteral("no difference");
    for (const Difference &d : c.differences) {
        lines << QStringLiteral("%1 %2:").arg(titles.value(d.what), d.subject);
        lines << QStringLiteral("  then: ") + d.then.join(QStringLiteral(", "));
        lines << QStringLiteral("  now:  ") + d.now.join(QStringLiteral(", "));
    }
    for (const Finding &f : c.added)
        lines << QStringLiteral("finding added: [%1 %2] %3").arg(Finding::severityName(f.severity), f.code, f.advice);
    for (const Finding &f : c.gone)
        lines << QStringLiteral("finding gone: [%1 %2] %3").arg(Finding::severityName(f.severity), f.code, f.advice);
    return SafeText::forDisplayLines(lines.join(QLatin1Char('\n'))) + QLatin1Char('\n');
}

QByteArray json(const ReportBundle &then, const ReportBundle &now, const Comparison &c)
{
    QJsonArray differences;
    for (const Difference &d : c.differences) {
        differences.append(QJsonObject{{QStringLiteral("what"), d.what},
                                       {QStringLiteral("subject"), d.subject},
                                       {QStringLiteral("then"), QJsonArray::fromStringList(d.then)},
                                       {QStringLiteral("now"), QJsonArray::fromStringList(d.now)}});
    }
    const QJsonObject document{
        {QStringLiteral("domain"), now.typed},
        {QStringLiteral("then"), then.created.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("now"), now.created.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("same"), c.same()},
        {QStringLiteral("differences"), differences},
        {QStringLiteral("findingsAdded"), findingsJson(c.added)},
        {QStringLiteral("findingsGone"), findingsJson(c.gone)},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace BundleCompare
