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

    // Names read before in this datagram, as text in the reader's own
    // buffer (a copy, never a pointer into anything else): every label a
    // name was read through starts a name of its own, the rest of that
    // name, known by the label's offset. Replies point at the same few names
    // and their parents again and again; a name that is only a pointer to
    // one of them takes its text from here instead of walking the labels
    // once more. The first names of a reply only; later ones are walked.
    struct KnownName
    {
        int offset;
        int jumps;     // compression pointers followed from this label on
        int from, to;  // the text, in the reader's buffer
    };
    struct LabelStart
    {
        int offset;
        int charPos;      // where its text begins in the name's text
        int jumpsBefore;  // pointers followed before it
    };
    const KnownName *knownName(int offset) const
    {
        for (int i = 0; i < m_knownCount; ++i) {
            if (m_known[i].offset == offset)
                return &m_known[i];
        }
        return nullptr;
    }
    QString knownText(const KnownName &name) const;
    // A name's text, the labels it was read through, and its pointers.
    void addName(const char *text, int length, const LabelStart *labels, int count, int jumps);

private:
    // Enough for the names of a typical reply.
    static constexpr int knownRoom = 64;
    static constexpr int textRoom = 2048;

    const char *m_data;
    int m_size;
    int m_pos = 0;
    const char *m_failure = nullptr;
    int m_failOffset = 0;
    int m_knownCount = 0;
    int m_textSize = 0;
    KnownName m_known[knownRoom];
    char m_text[textRoom];
};

#endif
