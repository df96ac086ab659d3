#include "domainlist.h"

#include <QStringDecoder>

QStringList DomainList::parse(const QByteArray &bytes)
{
    // The decoder drops a leading byte order mark by default.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    QStringList domains;
    for (QString line : text.split(QLatin1Char('\n'))) {
        for (qsizetype at = line.indexOf(QLatin1Char('#')); at >= 0; at = line.indexOf(QLatin1Char('#'), at + 1)) {
            if (at == 0 || line.at(at - 1).isSpace()) {
                line.truncate(at);
                break;
            }
        }
        line = line.trimmed();
        if (!line.isEmpty())
            domains += line;
    }
    return domains;
}
