#include "report.h"

#include "advice.h"

namespace {
const QString warningRow = QStringLiteral("<tr><td><img src=\":/icons/warning.png\"/></td><td>%1</td></tr>");
const QString errorRow = QStringLiteral("<tr><td><img src=\":/icons/error.png\"/></td><td>%1</td></tr>");
// No icon of its own yet: an info row shows the good verdict's icon.
const QString infoRow = QStringLiteral("<tr><td><img src=\":/icons/good.png\"/></td><td>%1</td></tr>");
} // namespace

namespace Report {

bool isOk(const QList<Finding> &findings)
{
    for (const Finding &f : findings) {
        if (f.severity != Finding::Severity::Info)
            return false;
    }
    return true;
}

QString html(const QList<Finding> &findings)
{
    if (findings.isEmpty())
        return Advice::text(QStringLiteral("report-ok"));
    QString rows;
    for (const Finding &f : findings) {
        const QString &row = f.severity == Finding::Severity::Error     ? errorRow
                             : f.severity == Finding::Severity::Warning ? warningRow
                                                                        : infoRow;
        // The advice carries names and addresses from DNS answers and web
        // servers: escaped, so none of it is taken for markup.
        rows += QString(row).replace(QLatin1String("%1"), f.advice.toHtmlEscaped());
    }
    return QStringLiteral("<html><body><table>%1</table></body></html>").arg(rows);
}

QString verdict(bool ok)
{
    return Advice::text(ok ? QStringLiteral("verdict-ok") : QStringLiteral("verdict-problems"));
}

} // namespace Report
