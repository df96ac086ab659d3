// libFuzzer entry: any byte string as a WHOIS answer. The RPSL reader must
// give objects of well-formed attributes, and the covering range it picks
// must be an address object.

#include "fuzzscratch.h"
#include "rpsl.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

bool isName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const bool small = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!small && !digit && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As the WHOIS client hands an answer over: Latin-1, cut at the first NUL.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString answer = QString::fromLatin1(bytes);

    const QList<Rpsl::Object> objects = Rpsl::parse(answer);
    for (const Rpsl::Object &object : objects) {
        check(!object.attributes.isEmpty());
        check(object.className() == object.attributes.first().name);
        for (const Rpsl::Attribute &a : object.attributes) {
            check(isName(a.name));
            check(!a.value.contains(QLatin1Char('\n')) && !a.value.contains(QLatin1Char('#')));
            check(a.value == a.value.trimmed());
        }
    }
    QList<QHostAddress> addresses{QHostAddress(QStringLiteral("127.0.80.1")), QHostAddress(QStringLiteral("0.0.0.0")),
                                  QHostAddress(QStringLiteral("255.255.255.255")),
                                  QHostAddress(QStringLiteral("2001:db8:80::1"))};
    // And the first address the answer itself names, so that ranges get hit.
    for (const Rpsl::Object &object : objects) {
        const QString value = object.attributes.first().value;
        QHostAddress named(value.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('/'), 0, 0).trimmed());
        if (!named.isNull()) {
            addresses << named;
            break;
        }
    }
    for (const QHostAddress &address : addresses) {
        const Rpsl::Object *range = Rpsl::coveringRange(objects, address);
        if (range) {
            const QString cls = range->className();
            check(cls == QLatin1String("inetnum") || cls == QLatin1String("inet6num"));
            (void)range->value(QStringLiteral("netname"));
        }
    }
    return 0;
}
