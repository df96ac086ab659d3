#include "rpsl.h"

#include <QHostAddress>
#include <QStringView>

#include <optional>

namespace {

// RFC 2622 section 2: attribute names are letters, digits, "-" and "_".
bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A value without its end-of-line comment, trimmed.
QString valueOf(QStringView text)
{
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    return (hash < 0 ? text : text.left(hash)).trimmed().toString();
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// How far a range reaches: its addresses (IPv4) or the bits it leaves free
// (IPv6), so that the smaller is the more specific within one protocol.
struct Span
{
    bool covers = false;
    quint64 width = 0;
};

// Whether the prefix length after the slash is plain decimal of at most
// max: Qt reads a longer one ("/2477777777") as whatever it wraps to.
bool plainPrefix(const QString &text, int max)
{
    const QString length = text.mid(text.indexOf(QLatin1Char('/')) + 1).trimmed();
    if (length.isEmpty() || length.size() > 3)
        return false;
    for (const QChar c : length) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return length.toInt() <= max;
}

Span ipv4Span(const QString &text, quint32 address)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    quint32 first = 0;
    quint32 last = 0;
    if (dash >= 0) {
        QHostAddress a;
        QHostAddress b;
        if (!a.setAddress(text.left(dash).trimmed()) || !b.setAddress(text.mid(dash + 1).trimmed())
            || a.protocol() != QAbstractSocket::IPv4Protocol || b.protocol() != QAbstractSocket::IPv4Protocol)
            return {};
        first = a.toIPv4Address();
        last = b.toIPv4Address();
    } else if (!text.contains(QLatin1Char('/'))) {
        QHostAddress one;
        if (!one.setAddress(text) || one.protocol() != QAbstractSocket::IPv4Protocol)
            return {};
        first = last = one.toIPv4Address();
    } else {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
        if (subnet.first.protocol() != QAbstractSocket::IPv4Protocol || !plainPrefix(text, 32))
            return {};
        const quint64 size = quint64(1) << (32 - subnet.second);
        first = subnet.first.toIPv4Address();
        last = quint32(first + size - 1);
    }
    if (first > last || address < first || address > last)
        return {};
    return {true, quint64(last) - first};
}

Span ipv6Span(const QString &text, const QHostAddress &address)
{
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
    if (subnet.first.protocol() != QAbstractSocket::IPv6Protocol || !text.contains(QLatin1Char('/'))
        || !plainPrefix(text, 128))
        return {};
    if (!address.isInSubnet(subnet))
        return {};
    return {true, quint64(128 - subnet.second)};
}

} // namespace

namespace Rpsl {

QString Object::className() const
{
    return attributes.isEmpty() ? QString() : attributes.first().name;
}

QString Object::value(const QString &name) const
{
    for (const Attribute &a : attributes) {
        if (a.name == name)
            return a.value;
    }
    return QString();
}

QList<Object> parse(const QString &text)
{
    QList<Object> objects;
    Object current;
    // The raw value of the attribute being read, continuation lines added:
    // its "#" comment goes only once it is whole.
    QString raw;
    auto endAttribute = [&] {
        if (!current.attributes.isEmpty())
            current.attributes.last().value = valueOf(raw);
        raw.clear();
    };
    auto endObject = [&] {
        endAttribute();
        if (!current.attributes.isEmpty())
            objects.append(current);
        current = Object();
    };

    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

        if (isBlank(line)) {
            endObject();
            continue;
        }
        const QChar first = line.front();
        if (first == QLatin1Char('%') || first == QLatin1Char('#'))
            continue;
        if (first == QLatin1Char(' ') || first == QLatin1Char('\t') || first == QLatin1Char('+')) {
            // RFC 2622 section 2: a continuation adds its text to the value.
            if (!current.attributes.isEmpty())
                raw += QLatin1Char(' ') + line.mid(1).toString();
            continue;
        }
        qsizetype colon = 0;
        while (colon < line.size() && isNameCharacter(line.at(colon)))
            ++colon;
        if (colon == 0 || colon == line.size() || line.at(colon) != QLatin1Char(':'))
            continue;  // not an attribute line
        endAttribute();
        current.attributes.append(Attribute{line.left(colon).toString().toLower(), QString()});
        raw = line.mid(colon + 1).toString();
    }
    endObject();
    return objects;
}

const Object *coveringRange(const QList<Object> &objects, const QHostAddress &address)
{
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const Object *best = nullptr;
    quint64 bestWidth = 0;
    for (const Object &object : objects) {
        const QString cls = object.className();
        Span span;
        if (v4 && cls == QLatin1String("inetnum"))
            span = ipv4Span(object.attributes.first().value, address.toIPv4Address());
        else if (v6 && cls == QLatin1String("inet6num"))
            span = ipv6Span(object.attributes.first().value, address);
        if (span.covers && (!best || span.width < bestWidth)) {
            best = &object;
            bestWidth = span.width;
        }
    }
    return best;
}

} // namespace Rpsl
