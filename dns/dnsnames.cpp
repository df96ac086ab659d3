#include "dnsnames.h"

#include <QStringList>

namespace {

quint8 folded(quint8 c)
{
    return c >= 'A' && c <= 'Z' ? quint8(c + ('a' - 'A')) : c;
}

bool sameLabel(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (folded(quint8(a.at(i))) != folded(quint8(b.at(i))))
            return false;
    }
    return true;
}

} // namespace

namespace DnsNames {

int escapeLabel(const char *octets, int n, char *out)
{
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const quint8 c = quint8(octets[i]);
        const int chars = escapedChars(c);
        if (chars == 1) {
            out[written++] = char(c);
        } else if (chars == 2) {
            out[written++] = '\\';
            out[written++] = char(c);
        } else {
            out[written++] = '\\';
            out[written++] = char('0' + c / 100);
            out[written++] = char('0' + c / 10 % 10);
            out[written++] = char('0' + c % 10);
        }
    }
    return written;
}

QString escapeLabel(const QByteArray &label)
{
    QByteArray text(maxEscapedChars(int(label.size())), Qt::Uninitialized);
    text.truncate(escapeLabel(label.constData(), int(label.size()), text.data()));
    return QString::fromLatin1(text);
}

QList<QByteArray> labels(const QString &name)
{
    QList<QByteArray> result;
    if (name.isEmpty() || name == QLatin1String("."))
        return result;
    const QChar *text = name.constData();
    const int size = int(name.size());
    QByteArray label;
    bool endsWithDot = false;
    for (int i = 0; i < size;) {
        const Octet o = nextOctet(text, size, i);
        endsWithDot = o.boundary;
        if (o.boundary) {
            result << label;
            label.clear();
        } else {
            label += char(o.value);
        }
    }
    if (!endsWithDot)
        result << label;
    return result;
}

int labelCount(const QString &name)
{
    return int(labels(name).size());
}

bool same(const QString &a, const QString &b)
{
    const QList<QByteArray> left = labels(a);
    const QList<QByteArray> right = labels(b);
    if (left.size() != right.size())
        return false;
    for (int i = 0; i < left.size(); ++i) {
        if (!sameLabel(left.at(i), right.at(i)))
            return false;
    }
    return true;
}

bool atOrBelow(const QString &name, const QString &zone)
{
    const QList<QByteArray> inner = labels(name);
    const QList<QByteArray> outer = labels(zone);
    // "www.good.test" below "good.test": the zone's labels are the name's last.
    const int from = int(inner.size() - outer.size());
    if (from < 0)
        return false;
    for (int i = 0; i < outer.size(); ++i) {
        if (!sameLabel(inner.at(from + i), outer.at(i)))
            return false;
    }
    return true;
}

QString key(const QString &name)
{
    QStringList parts;
    for (QByteArray label : labels(name)) {
        for (char &c : label)
            c = char(folded(quint8(c)));
        parts << escapeLabel(label);
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace DnsNames
