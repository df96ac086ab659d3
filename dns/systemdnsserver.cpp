// The machine's configured DNS server: the one the customer's own provider
// runs, whose cached view the diagnosis compares with the authoritative one.

#include "dns.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <iphlpapi.h>

#include <QByteArray>

QString Dns::systemDnsServer()
{
    QString result;
    // One FIXED_INFO in the 32-bit layout; the first call says if more is needed.
    QByteArray buffer(584, '\0');
    ULONG length = 584;
    if (GetNetworkParams(reinterpret_cast<FIXED_INFO *>(buffer.data()), &length)
        == ERROR_BUFFER_OVERFLOW)
        buffer = QByteArray(int(length), '\0');
    // Asked again whatever the first answer was; only this answer counts.
    if (GetNetworkParams(reinterpret_cast<FIXED_INFO *>(buffer.data()), &length) == ERROR_SUCCESS) {
        const auto *info = reinterpret_cast<const FIXED_INFO *>(buffer.constData());
        result = QString::fromLatin1(info->DnsServerList.IpAddress.String);
    }
    return result;
}

#else

QString Dns::systemDnsServer()
{
    // Read the file itself: res_ninit() invents 127.0.0.1 when the file
    // names no server, which would hide "no server configured".
    return systemDnsServerFrom(QStringLiteral("/etc/resolv.conf"));
}

#endif

namespace {

// Strict dotted quad: four decimal numbers 0..255, nothing else.
bool isDottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QString Dns::systemDnsServerFrom(const QString &resolvConfPath)
{
    QFile file(resolvConfPath);
    // Not in Text mode: Qt then drops every CR, also inside a word, so that
    // "nameserv<CR>er" would read as "nameserver". Only a line's own end goes.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // resolv(5): "keyword value" lines; '#' or ';' starts a comment. Servers
    // are listed in the order they are tried; IPv6 lines are skipped because
    // the client speaks IPv4 only.
    while (!file.atEnd()) {
        QString line = QString::fromLatin1(file.readLine());
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        for (QChar mark : {QLatin1Char('#'), QLatin1Char(';')}) {
            const int comment = line.indexOf(mark);
            if (comment >= 0)
                line.truncate(comment);
        }
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.at(0) == QLatin1String("nameserver")
            && isDottedQuad(words.at(1)))
            return words.at(1);
    }
    return QString();
}
