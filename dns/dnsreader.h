#ifndef DNSREADER_H
#define DNSREADER_H

#include <QByteArray>
#include <QString>
#include <QtEndian>

// Bounds-checked cursor over one received datagram. Every read checks the
// remaining length first; the first failure is sticky (later reads yield
// zeros and nothing advances), so no field is ever filled from stale bytes.
// The decoder checks failed() after each structure it reads.
class DnsReader
{
public:
    // The datagram must outlive the reader; it is not copied.
    explicit DnsReader(const QByteArray &datagram);
    DnsReader(const DnsReader &) = delete;
    DnsReader &operator=(const DnsReader &) = delete;

    int size() const { return m_size; }
    int pos() const { return m_pos; }
    int remaining() const { return m_size - m_pos; }
    // Moves the cursor; an offset outside the datagram fails the read.
    void seek(int offset)
    {
        if (m_failure)
            return;
        if (offset < 0 || offset > m_size) {
            fail("offset outside the datagram", offset);
            return;
        }
        m_pos = offset;
    }

    // Pointer to the next n bytes and advance past them, or null (and fail)
    // when fewer remain.
    const char *take(int n)
    {
        if (m_failure || n < 0 || n > m_size - m_pos) {
            fail("datagram ends early", m_pos);
            return nullptr;
        }
        const char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    quint8 u8()
    {
        const char *p = take(1);
        return p ? quint8(*p) : 0;
    }
    quint16 u16()
    {
        const char *p = take(2);
        return p ? qFromBigEndian<quint16>(p) : 0;
    }
    quint32 u32()
    {
        const char *p = take(4);
        return p ? qFromBigEndian<quint32>(p) : 0;
    }

    bool failed() const { return m_failure != nullptr; }
    // Records the first failure only: what was wrong and where.
    void fail(const char *what);
    void fail(const char *what, int offset);
    // One English line, e.g. "compression pointer at offset 40 does not point backwards".
    QString failureText() const;

private:
    const char *m_data;
    int m_size;
    int m_pos = 0;
    const char *m_failure = nullptr;
    int m_failOffset = 0;
};

#endif
