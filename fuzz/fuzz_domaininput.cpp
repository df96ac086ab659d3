// libFuzzer entry: any byte string as what a customer types (UTF-8). The
// reading must accept a domain name in ASCII form that reads back as
// itself, or refuse with a catalogue reason whose text, like the quoted
// input, shows nothing hidden.

#include "fuzzscratch.h"
#include "advice.h"
#include "domaininput.h"
#include "safetext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using FuzzScratch::check;

bool nothingHidden(const QString &text, bool linesAllowed)
{
    for (const char32_t c : text.toUcs4()) {
        if (SafeText::isHidden(c) && !(linesAllowed && c == U'\n'))
            return false;
    }
    return true;
}

void checkAccepted(const DomainInput &input)
{
    check(input.problem.isEmpty() && input.message().isEmpty());
    const QString &host = input.host;
    check(host.size() <= 253);
    for (QChar c : host) {
        const bool small = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        check(small || digit || c == QLatin1Char('-') || c == QLatin1Char('.'));
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    check(labels.size() >= 2);
    for (const QString &label : labels)
        check(!label.isEmpty() && label.size() <= 63);
    // Not an address: the last label is not a number.
    bool number = true;
    for (QChar c : labels.last())
        number = number && c.isDigit();
    check(!number);
    // The name read back is itself.
    check(DomainInput::parse(host).host == host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const DomainInput input = DomainInput::parse(typed);
    if (input.isValid()) {
        checkAccepted(input);
    } else {
        check(Advice::has(input.problem));
        check(!input.message().isEmpty());
        check(nothingHidden(input.message(), true));
    }
    const QString shown = DomainInput::shown(typed);
    check(nothingHidden(shown, false));
    check(SafeText::forDisplay(shown) == shown);
    if (typed.size() > 253)
        check(shown.size() <= DomainInput::maxShownCharacters * 12 + 1);
    return 0;
}
