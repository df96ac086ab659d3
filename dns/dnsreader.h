#ifndef DNSREADER_H
#define DNSREADER_H

#include <QBuffer>
#include <QByteArray>

// Bounds-checked cursor over a read-only QBuffer holding one datagram.
// (Placeholder; the codec fills it in.)
class DnsReader
{
public:
    explicit DnsReader(const QByteArray &datagram);

    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }
    QBuffer &device() { return m_buffer; }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    bool m_failed = false;
};

#endif
