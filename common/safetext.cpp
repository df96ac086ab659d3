#include "safetext.h"

#include <QChar>
#include <QStringView>

namespace {

struct Named
{
    char32_t code;
    const char *name;
};

// The Unicode names (or, for the controls, which have none, their
// customary aliases) of the hidden characters a customer or a server is
// most likely to send; any other hidden one is named by its code alone.
constexpr Named names[] = {
    {0x00, "NULL"},
    {0x01, "START OF HEADING"},
    {0x02, "START OF TEXT"},
    {0x03, "END OF TEXT"},
    {0x04, "END OF TRANSMISSION"},
    {0x05, "ENQUIRY"},
    {0x06, "ACKNOWLEDGE"},
    {0x07, "BELL"},
    {0x08, "BACKSPACE"},
    {0x09, "CHARACTER TABULATION"},
    {0x0A, "LINE FEED"},
    {0x0B, "LINE TABULATION"},
    {0x0C, "FORM FEED"},
    {0x0D, "CARRIAGE RETURN"},
    {0x0E, "SHIFT OUT"},
    {0x0F, "SHIFT IN"},
    {0x10, "DATA LINK ESCAPE"},
    {0x11, "DEVICE CONTROL ONE"},
    {0x12, "DEVICE CONTROL TWO"},
    {0x13, "DEVICE CONTROL THREE"},
    {0x14, "DEVICE CONTROL FOUR"},
    {0x15, "NEGATIVE ACKNOWLEDGE"},
    {0x16, "SYNCHRONOUS IDLE"},
    {0x17, "END OF TRANSMISSION BLOCK"},
    {0x18, "CANCEL"},
    {0x19, "END OF MEDIUM"},
    {0x1A, "SUBSTITUTE"},
    {0x1B, "ESCAPE"},
    {0x1C, "INFORMATION SEPARATOR FOUR"},
    {0x1D, "INFORMATION SEPARATOR THREE"},
    {0x1E, "INFORMATION SEPARATOR TWO"},
    {0x1F, "INFORMATION SEPARATOR ONE"},
    {0x7F, "DELETE"},
    {0x85, "NEXT LINE"},
    {0x9B, "CONTROL SEQUENCE INTRODUCER"},
    {0xA0, "NO-BREAK SPACE"},
    {0xAD, "SOFT HYPHEN"},
    {0x061C, "ARABIC LETTER MARK"},
    {0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, "ZERO WIDTH JOINER"},
    {0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x2060, "WORD JOINER"},
    {0x2066, "LEFT-TO-RIGHT ISOLATE"},
    {0x2067, "RIGHT-TO-LEFT ISOLATE"},
    {0x2068, "FIRST STRONG ISOLATE"},
    {0x2069, "POP DIRECTIONAL ISOLATE"},
    {0x3000, "IDEOGRAPHIC SPACE"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
};

const char *nameOf(char32_t c)
{
    for (const Named &n : names) {
        if (n.code == c)
            return n.name;
    }
    return nullptr;
}

// At least four hexadecimal digits, in capitals, as Unicode writes a code.
QString hexOf(char32_t c)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString codeOf(char32_t c)
{
    return QLatin1String("U+") + hexOf(c);
}

void appendEscaped(QString &out, char32_t c)
{
    out += QLatin1String("\\u{") + hexOf(c) + QLatin1Char('}');
}

// One pass over the code points; a lone surrogate is a code point of its own.
template<typename Keep>
QString escaped(QStringView text, Keep keep)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (SafeText::isHidden(c) && !keep(c)) {
                appendEscaped(out, c);
            } else {
                out += text.at(i);
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        if (SafeText::isHidden(c) && !keep(c))
            appendEscaped(out, c);
        else
            out += text.at(i);
    }
    return out;
}

} // namespace

namespace SafeText {

bool isHidden(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;  // C0, DEL, C1
    if (c < 0xA0)
        return false;  // printable ASCII, the common case
    switch (QChar::category(c)) {
    case QChar::Other_Format:        // bidi marks and controls, zero-width characters, BOM, soft hyphen, tags
    case QChar::Other_Surrogate:     // a lone half of a pair
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:     // spaces that look like U+0020 but are not
        return true;
    default:
        return c == 0x180E || c == 0x3164 || c == 0xFFA0 || c == 0x115F || c == 0x1160;  // blank "letters"
    }
}

QString forDisplay(const QString &text)
{
    return escaped(text, [](char32_t) { return false; });
}

QString forDisplayLines(const QString &text)
{
    return escaped(text, [](char32_t c) { return c == U'\n' || c == U'\t'; });
}

QString characterName(char32_t c)
{
    if (!isHidden(c))
        return QString::fromUcs4(&c, 1);
    const char *name = nameOf(c);
    return name ? codeOf(c) + QLatin1Char(' ') + QLatin1String(name) : codeOf(c);
}

QString shortened(const QString &text, int maxCharacters)
{
    qsizetype cut = 0;
    int characters = 0;
    while (cut < text.size() && characters < maxCharacters) {
        cut += (text.at(cut).isHighSurrogate() && cut + 1 < text.size() && text.at(cut + 1).isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    if (cut == text.size())
        return forDisplay(text);
    return forDisplay(text.left(cut)) + QChar(0x2026);
}

} // namespace SafeText
