// libFuzzer entry: any byte string as a response's Location field (and, on
// the first line, the path of the URL that answered). The target must be
// computable in every form the web check uses, and the Location's text as
// the log and the rows show it must hold nothing hidden.

#include "fuzzscratch.h"
#include "httpresponseheader.h"
#include "redirect.h"
#include "safetext.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using FuzzScratch::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray path = newline < 0 ? QByteArray("/") : bytes.left(newline);
    const QByteArray field = newline < 0 ? bytes : bytes.mid(newline + 1);

    QUrl from;
    from.setScheme(QStringLiteral("http"));
    from.setHost(QStringLiteral("site.test"));
    from.setPath(QString::fromLatin1(path), QUrl::TolerantMode);

    // As the web check reads it: the field's value from the header, Latin-1.
    const HttpResponseHeader header(302, QStringLiteral("Found"), {{QByteArray("Location"), field}});
    const QString location = header.value(QStringLiteral("location"));
    check(location.size() == field.size());

    const QUrl target = Redirect::target(from, location);
    (void)target.toString();
    (void)target.host(QUrl::EncodeUnicode);
    (void)target.port(80);
    (void)target.scheme();

    const QString shown = SafeText::forDisplay(location);
    for (const char32_t c : shown.toUcs4())
        check(!SafeText::isHidden(c));
    check(SafeText::forDisplay(shown) == shown);
    const QString lines = SafeText::forDisplayLines(location);
    check(lines.count(QLatin1Char('\n')) == location.count(QLatin1Char('\n')));
    return 0;
}
