#include "dnsreader.h"

DnsReader::DnsReader(const QByteArray &datagram)
    : m_data(datagram)
{
    m_buffer.setBuffer(&m_data);
    m_buffer.open(QIODevice::ReadOnly);
}
