#include "reportbundle.h"

#include "dns.h"
#include "hostsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace {

QString iso(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIso(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

QJsonValue nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

Finding::Severity severityNamed(const QString &name, bool *known)
{
    *known = true;
    if (name == QLatin1String("error"))
        return Finding::Severity::Error;
    if (name == QLatin1String("warning"))
        return Finding::Severity::Warning;
    if (name == QLatin1String("info"))
        return Finding::Severity::Info;
    *known = false;
    return Finding::Severity::Error;
}

} // namespace

void ReportBundle::readComputer()
{
    dnsServers.clear();
    const QString server = Dns::systemDnsServer();
    if (!server.isEmpty())
        dnsServers << server;
    hostsLines.clear();
    const QStringList names{domain, QStringLiteral("www.") + domain};
    for (const HostsFile::Entry &entry : HostsFile::find(HostsFile::systemPath(), names))
        hostsLines << HostsLine{entry.line, entry.address, entry.name};
}

void ReportBundle::setProgram(const QString &name, const QString &versionText)
{
    programName = name;
    programVersion = versionText.isEmpty() ? QStringLiteral(ORVENA_BUNDLE_VERSION) : versionText;
    // The system's product name and the processor: nothing that names the
    // user or the machine.
    platform = QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture();
}

QByteArray ReportBundle::toJson() const
{
    QJsonArray findings;
    for (const Finding &f : result.findings) {
        findings.append(QJsonObject{{QStringLiteral("severity"), Finding::severityName(f.severity)},
                                    {QStringLiteral("code"), f.code},
                                    {QStringLiteral("advice"), f.advice},
                                    {QStringLiteral("facts"), QJsonObject::fromVariantMap(f.facts)}});
    }
    QJsonArray logLines;
    for (const LogLine &l : log)
        logLines.append(QJsonObject{{QStringLiteral("time"), iso(l.time)}, {QStringLiteral("line"), l.line}});
    QJsonArray exchangeList;
    for (const ExchangeRecorder::Exchange &e : exchanges) {
        QJsonObject object = QJsonObject::fromVariantMap(e.fields);
        object.insert(QStringLiteral("kind"), e.kind);
        object.insert(QStringLiteral("time"), iso(e.started));
        object.insert(QStringLiteral("durationMs"), e.durationMs);
        exchangeList.append(object);
    }
    QJsonArray hosts;
    for (const HostsLine &h : hostsLines) {
        hosts.append(QJsonObject{{QStringLiteral("line"), h.line},
                                 {QStringLiteral("address"), h.address},
                                 {QStringLiteral("name"), h.name}});
    }
    const QJsonObject document{
        {QStringLiteral("format"), QLatin1String(formatName)},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("program"), QJsonObject{{QStringLiteral("name"), programName},
                                                {QStringLiteral("version"), programVersion},
                                                {QStringLiteral("platform"), platform}}},
        {QStringLiteral("created"), iso(created)},
        {QStringLiteral("typed"), typed},
        {QStringLiteral("domain"), domain},
        {QStringLiteral("checked"), nullIfEmpty(result.checkedZone)},
        {QStringLiteral("ok"), result.ok},
        {QStringLiteral("verdict"), result.verdict},
        {QStringLiteral("error"), nullIfEmpty(result.error)},
        {QStringLiteral("durationMs"), result.durationMs},
        {QStringLiteral("findings"), findings},
        {QStringLiteral("log"), logLines},
        {QStringLiteral("exchanges"), exchangeList},
        {QStringLiteral("computer"), QJsonObject{{QStringLiteral("dnsServers"), QJsonArray::fromStringList(dnsServers)},
                                                 {QStringLiteral("hostsLines"), hosts}}},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::optional<ReportBundle> ReportBundle::fromJson(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("not a report bundle: not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(formatName)) {
        *error = QStringLiteral("not a report bundle: no \"format\": \"%1\"").arg(QLatin1String(formatName));
        return std::nullopt;
    }
    // A whole number, compared as it stands: QJsonValue::toInt() gives 0
    // for 0.5 or 4294967297, which would pass a newer bundle for an old one.
    const QJsonValue versionValue = o.value(QStringLiteral("version"));
    const double version = versionValue.toDouble(-1);
    if (!versionValue.isDouble() || version < 0 || version != std::floor(version)) {
        *error = QStringLiteral("not a report bundle: no version");
        return std::nullopt;
    }
    if (version > formatVersion) {
        *error = QStringLiteral("the bundle's format is version %1; this program reads versions up to %2: "
                                "open it with a newer program")
                     .arg(version, 0, 'g', QLocale::FloatingPointShortest).arg(formatVersion);
        return std::nullopt;
    }
    ReportBundle b;
    b.version = int(version);
    const QJsonObject program = o.value(QStringLiteral("program")).toObject();
    b.programName = program.value(QStringLiteral("name")).toString();
    b.programVersion = program.value(QStringLiteral("version")).toString();
    b.platform = program.value(QStringLiteral("platform")).toString();
    b.created = fromIso(o.value(QStringLiteral("created")));
    b.typed = o.value(QStringLiteral("typed")).toString();
    b.domain = o.value(QStringLiteral("domain")).toString();
    b.result.domain = b.domain;
    b.result.checkedZone = o.value(QStringLiteral("checked")).toString();
    b.result.ok = o.value(QStringLiteral("ok")).toBool();
    b.result.verdict = o.value(QStringLiteral("verdict")).toString();
    b.result.error = o.value(QStringLiteral("error")).toString();
    b.result.durationMs = o.value(QStringLiteral("durationMs")).toInteger();
    for (const QJsonValue &value : o.value(QStringLiteral("findings")).toArray()) {
        const QJsonObject f = value.toObject();
        bool known = false;
        const Finding::Severity severity = severityNamed(f.value(QStringLiteral("severity")).toString(), &known);
        if (!known) {
            *error = QStringLiteral("a finding of an unknown severity: %1").arg(f.value(QStringLiteral("severity")).toString());
            return std::nullopt;
        }
        b.result.findings << Finding{severity, f.value(QStringLiteral("code")).toString(),
                                     f.value(QStringLiteral("advice")).toString(),
                                     f.value(QStringLiteral("facts")).toObject().toVariantMap()};
    }
    for (const QJsonValue &value : o.value(QStringLiteral("log")).toArray()) {
        const QJsonObject l = value.toObject();
        b.log << LogLine{fromIso(l.value(QStringLiteral("time"))), l.value(QStringLiteral("line")).toString()};
        b.result.log << b.log.constLast().line;
    }
    for (const QJsonValue &value : o.value(QStringLiteral("exchanges")).toArray()) {
        QJsonObject e = value.toObject();
        ExchangeRecorder::Exchange exchange;
        exchange.kind = e.take(QStringLiteral("kind")).toString();
        exchange.started = fromIso(e.take(QStringLiteral("time")));
        exchange.durationMs = e.take(QStringLiteral("durationMs")).toInteger();
        exchange.fields = e.toVariantMap();
        b.exchanges << exchange;
    }
    const QJsonObject computer = o.value(QStringLiteral("computer")).toObject();
    for (const QJsonValue &value : computer.value(QStringLiteral("dnsServers")).toArray())
        b.dnsServers << value.toString();
    for (const QJsonValue &value : computer.value(QStringLiteral("hostsLines")).toArray()) {
        const QJsonObject h = value.toObject();
        b.hostsLines << HostsLine{h.value(QStringLiteral("line")).toInt(), h.value(QStringLiteral("address")).toString(),
                                  h.value(QStringLiteral("name")).toString()};
    }
    return b;
}
