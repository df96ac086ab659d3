// Reading domain names, with message compression (RFC 1035 4.1.4).

#include "dnscodec.h"
#include "dnsreader.h"

#include <QString>
#include <QtAlgorithms>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A 255-octet name has at most 127 labels; a compressor never needs more
// jumps than that, so more is a maze built to burn time, not compression.
constexpr int maxPointerJumps = 127;

// The rest of a name from charPos on, sharing its characters: the view Qt
// itself makes of a string whose first characters were removed (the text
// begins inside its buffer and ends with it, at the same terminating zero).
QString restOf(const QString &name, int charPos)
{
    QString rest = name;
    QString::DataPointer &d = rest.data_ptr();
    if (!d.d_ptr())
        return QString(name.constData() + charPos, name.size() - charPos);  // no buffer to share
    d.setBegin(d.data() + charPos);
    d.size -= charPos;
    return rest;
}

// A name that is only a pointer to a name read before (known): its text
// shared when known is a whole name, else the rest of a longer one, which
// from then on is known as a name of its own, in into.
void takeKnown(DnsReader &in, QString &into, const QString *home, DnsReader::KnownName *known, int start,
               int jumps)
{
    if (known->charPos == 0) {
        into = *known->text;
        return;
    }
    into = restOf(*known->text, known->charPos);
    if (home && in.sharesNames()) {
        known->text = home;
        known->charPos = 0;
        in.addName({start, known->octets, jumps + known->jumps, known->labels, home, 0});
    }
}

// The name at the cursor into into, left as it was on failure. With a home
// (into itself, where it stays as long as the reader reads) later names
// that point into this one share its text.
void readNameText(DnsReader &in, QString &into, const QString *home)
{
    if (in.failed())
        return;
    // The labels are read straight from the datagram, each read checked
    // against its end here as DnsReader checks its own.
    const char *const data = in.data();
    const int size = in.size();
    auto endsEarly = [&in](int offset) { in.fail("datagram ends early", offset); };
    // Dotted text, one character per byte (Latin-1), fits: a name of
    // maxNameOctets on the wire (RFC 1035 2.3.4: length octets and the
    // terminating zero included) gives fewer characters; sixteen more for the
    // last block a label copies.
    const int start = in.pos();
    // The commonest name of a reply, an owner that is only a pointer to a
    // name read before: the general walk below would come to the same text
    // after the same checks.
    if (size - start >= 2 && (quint8(data[start]) & 0xC0) == 0xC0) {
        const int target = (quint8(data[start]) & 0x3F) << 8 | quint8(data[start + 1]);
        if (target < start) {
            DnsReader::KnownName *known = in.knownName(target);
            if (known && 1 + known->jumps <= maxPointerJumps) {
                in.seek(start + 2);
                if (known->charPos == 0)
                    into = *known->text;
                else
                    takeKnown(in, into, home, known, start, 1);
                return;
            }
        }
    }
    char16_t text[DnsCodec::maxNameOctets + 16];
    const int firstName = in.nameCount();  // where this name's labels are added
    int length = 0;
    int labels = 0;
    int octets = 1;  // the terminating zero
    int pos = start;
    int runStart = start;  // where the current run of labels began
    int resumeAt = -1;     // just after the first pointer
    int jumps = 0;
    DnsReader::KnownName *known = nullptr;  // the rest of the name, read before
    for (;;) {
        const int at = pos;
        if (pos >= size)
            return endsEarly(pos);
        const quint8 l = quint8(data[pos++]);
        if (l == 0)
            break;
        switch (l & 0xC0) {
        case 0xC0: {  // compression pointer (RFC 1035 4.1.4)
            if (pos >= size)
                return endsEarly(pos);
            const int target = (l & 0x3F) << 8 | quint8(data[pos++]);
            // Only strictly backwards, before the run that holds the pointer:
            // then every jump lowers the position and every chain ends.
            if (target >= runStart) {
                in.fail("compression pointer does not point backwards", at);
                return;
            }
            if (++jumps > maxPointerJumps) {
                in.fail("too many compression pointers in one name", at);
                return;
            }
            if (resumeAt < 0)
                resumeAt = pos;
            // The rest of the name was read before: same limits, same text.
            known = in.knownName(target);
            if (known) {
                if (octets + known->octets - 1 > DnsCodec::maxNameOctets) {
                    in.fail("name longer than 255 octets", at);
                    return;
                }
                if (jumps + known->jumps > maxPointerJumps) {
                    in.fail("too many compression pointers in one name", at);
                    return;
                }
                goto done;
            }
            pos = target;
            runStart = target;
            break;
        }
        case 0x40:
        case 0x80:
            // Label types 01 and 10 (RFC 6891 6.2, RFC 2673) have no length we
            // could skip by; the rest of the message cannot be read.
            in.fail("reserved label type", at);
            return;
        default: {
            if (octets + 1 + l > DnsCodec::maxNameOctets) {
                in.fail("name longer than 255 octets", at);
                return;
            }
            if (l > size - pos)
                return endsEarly(pos);
            if (labels)
                text[length++] = u'.';
            if (home)
                in.addLabel(at, octets, jumps, labels, home, length);
            ++labels;
            octets += 1 + l;
            const char *p = data + pos;
            const int after = size - pos;  // bytes from the label's text to the datagram's end
            pos += l;
            // A zero byte inside a label ends that label's text.
            char16_t *out = text + length;
            int i = 0;
#ifdef __SSE2__
            // Sixteen bytes at a time while the datagram holds sixteen more;
            // only the label's own zero bytes count.
            const __m128i zero = _mm_setzero_si128();
            while (i < l && after - i >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
                const int left = l - i;
                unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
                if (left < 16)
                    zeros &= (1u << left) - 1;
                if (zeros) {
                    i += qCountTrailingZeroBits(zeros);
                    break;
                }
                i += left < 16 ? left : 16;
            }
#endif
            for (; i < l && p[i] != '\0'; ++i)
                out[i] = char16_t(quint8(p[i]));
            length += i;
            break;
        }
        }
    }
done:
    in.seek(resumeAt >= 0 ? resumeAt : pos);
    int totalOctets = octets;
    int totalJumps = jumps;
    int totalLabels = labels;
    if (known) {
        const QString &rest = *known->text;
        const int restLength = int(rest.size()) - known->charPos;
        totalOctets += known->octets - 1;
        totalJumps += known->jumps;
        totalLabels += known->labels;
        if (labels == 0) {
            takeKnown(in, into, home, known, start, jumps);
            return;
        }
        if (known->labels > 0)
            text[length++] = u'.';
        std::memcpy(text + length, rest.constData() + known->charPos, size_t(restLength) * sizeof(char16_t));
        length += restLength;
    }
    into = QString(reinterpret_cast<const QChar *>(text), length);
    if (!home)
        return;
    // The name, and the rest of it from each label read here on (added as
    // they were walked): replies point at the same few names and at their
    // parents, which are then read once. A name that is only a pointer is
    // the name it points to.
    in.completeNames(firstName, totalOctets, totalJumps, totalLabels);
    if (labels == 0 || (quint8(data[start]) & 0xC0) == 0xC0)
        in.addName({start, totalOctets, totalJumps, totalLabels, home, 0});
}

} // namespace

QString DnsCodec::readName(DnsReader &in)
{
    QString name;
    readNameText(in, name, nullptr);
    return name;
}

void DnsCodec::readName(DnsReader &in, QString &into)
{
    readNameText(in, into, &into);
}

QString DnsCodec::readNameAt(DnsReader &in, int offset)
{
    const int back = in.pos();
    in.seek(offset);
    QString name = readName(in);
    in.seek(back);
    return name;
}
