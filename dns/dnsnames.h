#ifndef DNSNAMES_H
#define DNSNAMES_H

#include <QByteArray>
#include <QList>
#include <QString>

// Domain names as text, the way dig and miekg/dns write them: the labels
// joined by dots, without a dot at the end ("" is the root), and inside a
// label a dot as "\.", a backslash as "\\" and every octet outside
// printable ASCII (0x21..0x7e) as "\DDD" in decimal. So the one label
// "evil.test" reads "evil\.test" and the two labels "evil", "test" read
// "evil.test": a dot in the text is a label boundary only when unescaped,
// which is why names are compared label by label here, never as text.
namespace DnsNames {

// The characters one octet takes in the text: 2 for "\." and "\\", 4 for
// "\DDD", else 1.
constexpr int escapedChars(quint8 c)
{
    return c == '.' || c == '\\' ? 2 : c < 0x21 || c > 0x7e ? 4 : 1;
}
// Room escapeLabel() may need for n octets: "\DDD" for each.
constexpr int maxEscapedChars(int n)
{
    return 4 * n;
}
// Writes the text of one label's octets to out (room for
// maxEscapedChars(n)); returns the characters written.
int escapeLabel(const char *octets, int n, char *out);
QString escapeLabel(const QByteArray &label);

// One character of a text name at position i, and i moved past it: the
// octet it stands for ("\." and "\DDD" are one octet each, "\" before any
// other character stands for that character) and whether it is an
// unescaped dot, the boundary between labels. A character outside Latin-1
// stands for '?', as the query writer has always sent it.
struct Octet
{
    quint8 value;
    bool boundary;
};
inline Octet nextOctet(const QChar *text, int size, int &i)
{
    const char16_t c = text[i++].unicode();
    if (c == u'.')
        return {'.', true};
    if (c != u'\\' || i == size)
        return {quint8(c <= 0xFF ? c : u'?'), false};
    const auto digit = [text](int at) { return text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };
    if (i + 3 <= size && digit(i) && digit(i + 1) && digit(i + 2)) {
        const int value = (text[i].unicode() - u'0') * 100 + (text[i + 1].unicode() - u'0') * 10
                          + (text[i + 2].unicode() - u'0');
        if (value <= 0xFF) {
            i += 3;
            return {quint8(value), false};
        }
    }
    const char16_t e = text[i++].unicode();
    return {quint8(e <= 0xFF ? e : u'?'), false};
}

// The octets of each label of a text name, in order. The root ("" or ".")
// has none; a dot at the end is dropped, so "a.b." has the labels of "a.b".
QList<QByteArray> labels(const QString &name);
int labelCount(const QString &name);

// Label by label, ASCII case aside (RFC 4343 3): "Evil.TEST" is
// "evil.test", "evil\.test" is neither.
bool same(const QString &a, const QString &b);
// True when name is zone or lies below it, by whole labels; everything
// lies below the root.
bool atOrBelow(const QString &name, const QString &zone);
// Strictly below: at or below and not the zone itself.
inline bool below(const QString &name, const QString &zone)
{
    return atOrBelow(name, zone) && !same(name, zone);
}
// One spelling for all names that are the same(): lower-case ASCII, every
// escape as the decoder writes it. For hash keys and sorting.
QString key(const QString &name);
// The zone for log lines: "." for the root.
inline QString shown(const QString &zone)
{
    return zone.isEmpty() ? QStringLiteral(".") : zone;
}

} // namespace DnsNames

#endif
