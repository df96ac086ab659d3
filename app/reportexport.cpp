#include "reportexport.h"

#include "advice.h"
#include "buildconfig.h"
#include "report.h"

#include <QFile>
#include <QStringList>

namespace ReportExport {

QStringList headLines(const Content &content)
{
    if (content.domain.isEmpty())
        return {};
    QStringList lines{Advice::text(QStringLiteral("report-head-domain"), {content.domain})};
    if (content.checkedAt.isValid()) {
        const QDateTime local = content.checkedAt.toLocalTime();
        const int offset = local.offsetFromUtc();
        const QString zone = QStringLiteral("UTC%1%2:%3")
                                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
        lines << Advice::text(QStringLiteral("report-head-time"),
                              {local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), zone,
                               content.checkedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    lines << Advice::text(QStringLiteral("report-head-version"), {QStringLiteral(ORVENA_PROGRAM_VERSION)});
    return lines;
}

QString plainText(const Content &content)
{
    QStringList lines = headLines(content);
    if (!content.verdict.isEmpty())
        lines << content.verdict;
    for (const Report::Row &row : Report::rows(content.findings)) {
        // One row, one line: an advice that runs over two lines is joined.
        lines << Advice::text(QStringLiteral("severity-") + Finding::severityName(row.severity))
                     + QStringLiteral(": ") + row.advice.simplified();
    }
    if (!content.log.isEmpty()) {
        if (!lines.isEmpty())
            lines << QString();
        lines << content.log;
    }
    return lines.join(QLatin1Char('\n'));
}

QString embeddedImage(const QString &path)
{
    if (!path.startsWith(QLatin1String(":/")))
        return path;
    QFile image(path);
    if (!image.open(QIODevice::ReadOnly))
        return path;
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(image.readAll().toBase64());
}

QString html(const Content &content)
{
    QString body;
    const QStringList head = headLines(content);
    if (!head.isEmpty())
        body += QStringLiteral("<p class=\"check\">%1</p>\n").arg(head.join(QLatin1Char('\n')).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    if (!content.verdict.isEmpty()) {
        const QString image = content.verdictImage.isEmpty()
                                  ? QString()
                                  : QStringLiteral("<img src=\"%1\" width=\"18\" height=\"18\" alt=\"\"/> ")
                                        .arg(embeddedImage(content.verdictImage));
        body += QStringLiteral("<p class=\"verdict\">%1%2</p>\n").arg(image, content.verdict.toHtmlEscaped());
    }
    if (!content.findings.isEmpty()) {
        // The rows as the window's report draws them, from the one renderer,
        // with their images inside.
        body += Report::table(Report::rows(content.findings), embeddedImage) + QLatin1Char('\n');
    }
    if (!content.log.isEmpty()) {
        body += QStringLiteral("<h2>%1</h2>\n<pre>%2</pre>\n")
                    .arg(Advice::text(QStringLiteral("report-file-log")).toHtmlEscaped(),
                         content.log.toHtmlEscaped());
    }
    const QString title = Advice::text(QStringLiteral("report-file-title"), {content.domain}).trimmed();
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                          "<title>%1</title>\n"
                          "<style>body{font-family:sans-serif} img{vertical-align:middle}"
                          " td{vertical-align:top;padding:2px 4px} pre{white-space:pre-wrap}</style>\n"
                          "</head>\n<body>\n<h1>%1</h1>\n%2</body>\n</html>\n")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace ReportExport
