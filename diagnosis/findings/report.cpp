#include "report.h"

#include "advice.h"

namespace {

QString iconName(Finding::Severity severity)
{
    switch (severity) {
    case Finding::Severity::Error:
        return QStringLiteral("error");
    case Finding::Severity::Warning:
        return QStringLiteral("warning");
    case Finding::Severity::Info:
        break;
    }
    // No icon of its own yet: an info row shows the good verdict's icon.
    return QStringLiteral("good");
}

} // namespace

namespace Report {

QString Row::iconPath() const
{
    return QStringLiteral(":/icons/") + icon + QStringLiteral(".png");
}

bool isOk(const QList<Finding> &findings)
{
    for (const Finding &f : findings) {
        if (f.severity != Finding::Severity::Info)
            return false;
    }
    return true;
}

QList<Row> rows(const QList<Finding> &findings)
{
    QList<Row> result;
    result.reserve(findings.size());
    for (const Finding &f : findings)
        result.append(Row{f.severity, f.code, iconName(f.severity), f.advice, f.facts});
    return result;
}

QString table(const QList<Row> &rows, const ImageSource &source)
{
    QString markup = QStringLiteral("<table>");
    for (const Row &row : rows) {
        const QString path = row.iconPath();
        // The advice carries names and addresses from DNS answers and web
        // servers: escaped, so none of it is taken for markup.
        markup += QStringLiteral("<tr><td><img src=\"") + (source ? source(path) : path)
                  + QStringLiteral("\"/></td><td>") + row.advice.toHtmlEscaped() + QStringLiteral("</td></tr>");
    }
    return markup + QStringLiteral("</table>");
}

QString html(const QList<Finding> &findings)
{
    if (findings.isEmpty())
        return Advice::text(QStringLiteral("report-ok"));
    return QStringLiteral("<html><body>") + table(rows(findings)) + QStringLiteral("</body></html>");
}

QString verdict(bool ok)
{
    return Advice::text(ok ? QStringLiteral("verdict-ok") : QStringLiteral("verdict-problems"));
}

} // namespace Report
