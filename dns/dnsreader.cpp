#include "dnsreader.h"

#include <cstring>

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

QString DnsReader::knownText(const KnownName &name) const
{
    return QString::fromLatin1(m_text + name.from, name.to - name.from);
}

void DnsReader::addName(const char *text, int length, const LabelStart *labels, int count, int jumps)
{
    if (m_textSize + length > textRoom || m_knownCount + count > knownRoom)
        return;
    std::memcpy(m_text + m_textSize, text, size_t(length));
    for (int i = 0; i < count; ++i) {
        m_known[m_knownCount++] = KnownName{labels[i].offset, jumps - labels[i].jumpsBefore,
                                            m_textSize + labels[i].charPos, m_textSize + length};
    }
    m_textSize += length;
}
