#include "dnsreader.h"

DnsReader::DnsReader(const QByteArray &datagram)
    : m_data(datagram.constData()), m_size(int(datagram.size()))
{
}

void DnsReader::fail(const char *what)
{
    fail(what, m_pos);
}

void DnsReader::fail(const char *what, int offset)
{
    if (m_failure)
        return;
    m_failure = what;
    m_failOffset = offset;
}

QString DnsReader::failureText() const
{
    if (!m_failure)
        return QString();
    return QStringLiteral("%1 at offset %2 of %3 bytes")
        .arg(QLatin1String(m_failure))
        .arg(m_failOffset)
        .arg(m_size);
}
