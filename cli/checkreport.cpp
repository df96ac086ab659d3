#include "checkreport.h"

#include "advice.h"
#include "checkrunner.h"
#include "domaininput.h"
#include "finding.h"
#include "report.h"
#include "safetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QStringList>

#include <algorithm>

namespace {

// As monitoring tools read a check's status (the monitoring-plugins
// convention): OK, WARNING, CRITICAL, UNKNOWN.
constexpr int exitOk = 0;
constexpr int exitWarnings = 1;
constexpr int exitErrors = 2;
constexpr int exitUndiagnosed = 3;

// Why the run could not diagnose the domain, empty when it did: its own
// message (not delegated, a zone without an answer; the window's message
// box), or the row of a run that ended early because no DNS server answered
// or none is configured, after which nothing about the domain is known.
QString runError(const DomainCheck &check)
{
    if (!check.refusal.isEmpty())
        return check.refusal;
    const DiagnosisResult &result = check.result;
    if (!result.error.isEmpty())
        return result.error;
    if (!result.findings.isEmpty()) {
        const Finding &last = result.findings.constLast();
        if (last.code == QLatin1String("dns-no-answer") || last.code == QLatin1String("dns-no-server"))
            return last.advice;
    }
    return QString();
}

bool undiagnosed(const DomainCheck &check)
{
    return !runError(check).isEmpty();
}

QJsonValue nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QString CheckReport::stampedLine(const LogLine &line)
{
    const QString stamp = line.time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Log lines carry what servers sent (names, headers): nothing of it may
    // reach a terminal or the log file raw.
    return QStringLiteral("[%1 UTC] %2").arg(stamp, 0).arg(SafeText::forDisplayLines(line.line), 0);
}

QString CheckReport::text(const DomainCheck &check)
{
    const DiagnosisResult &result = check.result;
    // A refused line may hold anything: quoted as the window's message quotes it.
    QString head = check.refusal.isEmpty() ? check.typed : DomainInput::shown(check.typed);
    // A host inside a zone: say which zone was diagnosed.
    if (!result.checkedZone.isEmpty() && result.checkedZone != check.host)
        head += QStringLiteral(" (") + QUrl::fromAce(result.checkedZone.toLatin1(), QUrl::IgnoreIDNWhitelist) + QLatin1Char(')');
    // A run that could not diagnose the domain is headed as the window's
    // message box is titled, "Ошибка", and its message follows as a row.
    head += QStringLiteral(": ") + (undiagnosed(check) ? Advice::text(QStringLiteral("box-title")) : result.verdict);

    QList<Report::Row> rows = Report::rows(result.findings);
    const QString error = runError(check);
    const bool errorInRows = std::any_of(rows.cbegin(), rows.cend(), [&error](const Report::Row &r) { return r.advice == error; });
    if (!error.isEmpty() && !errorInRows)
        rows = Report::rows({Finding{Finding::Severity::Error, check.refusalCode, error, {}}}) + rows;

    QStringList lines{head};
    for (const Report::Row &row : std::as_const(rows)) {
        // The code is what support and scripts search for; a row without one
        // (the run's own message) shows the severity alone.
        QString tag = QLatin1Char('[') + Finding::severityName(row.severity);
        if (!row.code.isEmpty())
            tag += QLatin1Char(' ') + row.code;
        tag += QStringLiteral("] ");
        QStringList adviceLines = row.advice.split(QLatin1Char('\n'));
        lines += tag + adviceLines.takeFirst();
        // A second line of the advice stays under the first.
        for (const QString &more : adviceLines)
            lines += QString(tag.size(), QLatin1Char(' ')) + more;
    }
    return SafeText::forDisplayLines(lines.join(QLatin1Char('\n'))) + QStringLiteral("\n\n");
}

QJsonObject CheckReport::jsonObject(const DomainCheck &check)
{
    const DiagnosisResult &result = check.result;
    QJsonArray findings;
    // The findings as data, one each (the text output shows the report's
    // rows, one per cause); their advice as people read it.
    for (const Finding &f : result.findings) {
        findings.append(QJsonObject{
            {QStringLiteral("severity"), Finding::severityName(f.severity)},
            {QStringLiteral("code"), f.code},
            {QStringLiteral("advice"), Report::readable(f.advice)},
            {QStringLiteral("facts"), QJsonObject::fromVariantMap(f.facts)},
        });
    }
    QJsonArray log;
    for (const LogLine &line : check.log) {
        log.append(QJsonObject{
            {QStringLiteral("time"), line.time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("line"), line.line},
        });
    }
    QJsonObject object{
        {QStringLiteral("domain"), check.typed},
        // As people write it (an IDN in Unicode), and as DNS carries it.
        {QStringLiteral("checked"), nullIfEmpty(QUrl::fromAce(result.checkedZone.toLatin1(), QUrl::IgnoreIDNWhitelist))},
        {QStringLiteral("checkedAscii"), nullIfEmpty(result.checkedZone)},
        {QStringLiteral("ok"), result.ok},
        // A refused line is headed as the window's message box is titled.
        {QStringLiteral("verdict"), check.refusal.isEmpty() ? result.verdict : Advice::text(QStringLiteral("box-title"))},
        {QStringLiteral("findings"), findings},
        {QStringLiteral("log"), log},
        {QStringLiteral("durationMs"), result.durationMs},
        {QStringLiteral("error"), nullIfEmpty(runError(check))},
        // The site from the hosting's data centre, as its check service answered.
        {QStringLiteral("remote"), result.remote.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                            : QJsonValue(QJsonObject::fromVariantMap(result.remote))},
    };
    if (!check.refusalCode.isEmpty())
        object.insert(QStringLiteral("refused"), check.refusalCode);
    return object;
}

QByteArray CheckReport::json(const QList<DomainCheck> &checks)
{
    QJsonArray document;
    for (const DomainCheck &check : checks)
        document.append(jsonObject(check));
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QByteArray CheckReport::ndjsonLine(const DomainCheck &check)
{
    QJsonObject object = jsonObject(check);
    object.insert(QStringLiteral("index"), check.index);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

int CheckReport::exitCode(const QList<DomainCheck> &checks)
{
    int code = exitOk;
    for (const DomainCheck &check : checks)
        code = std::max(code, exitCode(check));
    return code;
}

int CheckReport::exitCode(const DomainCheck &check)
{
    // A refused line is a domain nobody could check: unknown, as for one
    // that could not be diagnosed.
    if (undiagnosed(check))
        return exitUndiagnosed;
    int code = exitOk;
    for (const Finding &finding : check.result.findings) {
        // Info findings tell something worth knowing; they are no problem.
        if (finding.severity == Finding::Severity::Error)
            return exitErrors;
        if (finding.severity == Finding::Severity::Warning)
            code = exitWarnings;
    }
    return code;
}
