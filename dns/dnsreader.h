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
    // The datagram's bytes, for readers that check each offset themselves.
    const char *data() const { return m_data; }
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
    // Byte at an absolute offset, without moving; the caller checks bounds.
    quint8 at(int offset) const { return quint8(m_data[offset]); }

    bool failed() const { return m_failure != nullptr; }
    // Records the first failure only: what was wrong and where.
    void fail(const char *what);
    void fail(const char *what, int offset);
    // One English line, e.g. "compression pointer at offset 40 does not point backwards".
    QString failureText() const;

    // Names already decoded in this datagram, by the offset they start at
    // (every label starts one: the rest of the name it is in). Replies point
    // at the same few names again and again, so the decoder reuses the text
    // (one shared QString, whole or the rest of a longer name) instead of
    // walking the labels once more. The reader keeps no text of its own: it
    // points at the QString each name was read into, so only a caller that
    // leaves those where they are, unchanged, as long as it reads turns this
    // on (decodeDatagram(): every name goes into the response it returns, or
    // the read fails). A failure forgets every name.
    void shareNames() { m_shareNames = true; }
    bool sharesNames() const { return m_shareNames; }
    struct KnownName
    {
        int offset;
        int octets;  // wire length, terminating zero included
        int jumps;   // compression pointers followed
        int labels;
        // The name's text: text from charPos on (the rest of a longer name
        // when charPos > 0). Where a name was read into; not owned.
        const QString *text;
        int charPos;
    };
    KnownName *knownName(int offset)
    {
        // Most names of a reply lie in its first bytes: a bit each tells
        // there whether a name starts at an offset, and a hint by the
        // offset's low bits which slot is likely to hold it.
        if (offset < knownBitsRange && !(m_knownBits[offset >> 6] >> (offset & 63) & 1))
            return nullptr;
        if (const int hint = m_slotHint[offset & (slotHints - 1)]) {
            if (m_known[hint - 1].offset == offset)
                return &m_known[hint - 1];
        }
        for (int i = 0; i < m_knownCount; ++i) {
            if (m_known[i].offset == offset)
                return &m_known[i];
        }
        return nullptr;
    }
    // Adds a name; ignored once the slots are full, or unless the reader
    // shares names. A name added twice is harmless: both describe the same
    // labels, and either may be found.
    void addName(const KnownName &name)
    {
        if (!m_shareNames || m_failure || m_knownCount == knownNameSlots)
            return;
        m_known[m_knownCount++] = name;
        m_slotHint[name.offset & (slotHints - 1)] = quint8(m_knownCount);
        if (name.offset < knownBitsRange)
            m_knownBits[name.offset >> 6] |= quint64(1) << (name.offset & 63);
    }
    // The name reader's side of addName(): each label of a name is added
    // as it is walked, with the counts before it (octets, jumps, labels in
    // the fields of the same names), and completeNames() turns those into
    // the counts of the rest of the name once its end is known. A later
    // name can only point below the labels of the name being walked, so no
    // lookup meets them half done.
    int nameCount() const { return m_knownCount; }
    void addLabel(int offset, int octetsBefore, int jumpsBefore, int labelsBefore, const QString *text,
                  int charPos)
    {
        addName({offset, octetsBefore, jumpsBefore, labelsBefore, text, charPos});
    }
    void completeNames(int first, int octets, int jumps, int labels)
    {
        for (int i = first; i < m_knownCount; ++i) {
            KnownName &k = m_known[i];
            k.octets = octets - k.octets + 1;
            k.jumps = jumps - k.jumps;
            k.labels = labels - k.labels;
        }
    }
    // The string a name was read into has moved from *from to *to (a
    // record's owner, read before its record exists).
    void moveName(const QString *from, const QString *to)
    {
        for (int i = 0; i < m_knownCount; ++i) {
            if (m_known[i].text == from)
                m_known[i].text = to;
        }
    }

private:
    static constexpr int knownNameSlots = 64;
    static constexpr int knownBitsRange = 512;
    static constexpr int slotHints = 64;

    const char *m_data;
    int m_size;
    int m_pos = 0;
    const char *m_failure = nullptr;
    int m_failOffset = 0;
    bool m_shareNames = false;
    // Filled as names arrive; a short reply uses a few of the slots.
    int m_knownCount = 0;
    quint64 m_knownBits[knownBitsRange / 64] = {};
    quint8 m_slotHint[slotHints] = {};  // slot + 1, 0 for none
    KnownName m_known[knownNameSlots];
};

#endif
