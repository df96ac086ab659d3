#include "domaininput.h"

#include "advice.h"
#include "safetext.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

// RFC 1035 section 2.3.4 (and RFC 5890 for the ASCII form of IDN labels).
constexpr int maxLabelLength = 63;
constexpr int maxNameLength = 253;

DomainInput refuse(const QString &code, const QString &argument = QString())
{
    DomainInput input;
    input.problem = code;
    input.problemArgument = argument;
    return input;
}

// The WHATWG URL Standard's special schemes whose addresses a browser
// opens (file: has no host to speak of). A text without a scheme is read as
// an address bar reads it: as http.
bool isSpecialScheme(const QString &scheme)
{
    static const QStringList special{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                     QStringLiteral("wss"), QStringLiteral("ftp")};
    return scheme.isEmpty() || special.contains(scheme.toLower());
}

// The authority part of an address as a browser takes it (WHATWG URL
// Standard, "authority state"): it ends at the first "/", "?" or "#", and
// for a special scheme also at "\", which a browser reads as "/"; the user
// info is everything up to its last "@". So "http://evil.test\@good.test/"
// is evil.test, as the browser would open it.
QString authorityOf(const QString &text)
{
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    QString rest = text;
    QString scheme;
    const QRegularExpressionMatch m = schemePattern.match(rest);
    if (m.hasMatch()) {
        scheme = m.captured(1);
        rest = rest.mid(m.capturedLength());
    }
    static const QRegularExpression end(QStringLiteral("[/?#]"));
    static const QRegularExpression specialEnd(QStringLiteral("[/?#\\\\]"));
    const qsizetype cut = rest.indexOf(isSpecialScheme(scheme) ? specialEnd : end);
    if (cut >= 0)
        rest.truncate(cut);
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest = rest.mid(at + 1);
    return rest;
}

// The host as a browser maps it before it looks for an address (UTS #46
// mapping, of which the part that matters here): compatibility forms to
// their plain ones (fullwidth, mathematical and other digits to ASCII
// digits), the ideographic and fullwidth full stops to ".", capitals to
// small letters.
QString mappedHost(const QString &host)
{
    QString mapped = host.normalized(QString::NormalizationForm_KC).toLower();
    for (QChar &c : mapped) {
        if (c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61))
            c = QLatin1Char('.');
    }
    return mapped;
}

// True when a browser takes the (mapped) host for an IPv4 address or refuses
// it as a broken one (WHATWG URL Standard, "ends in a number"): its last
// label, after one trailing dot, is all decimal digits or "0x" and
// hexadecimal digits. Every IPv4 form browsers accept ends so: 127.1,
// 0x7f.0.0.1, 0177.0.0.1, 123.456, 2130706433.
bool endsInNumber(const QString &mapped)
{
    QStringView rest(mapped);
    if (rest.endsWith(QLatin1Char('.')) && rest.size() > 1)
        rest.chop(1);
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    const QStringView last = dot < 0 ? rest : rest.mid(dot + 1);
    if (last.isEmpty())
        return false;
    auto all = [](QStringView digits, auto isDigit) {
        for (QChar c : digits) {
            if (!isDigit(c.unicode()))
                return false;
        }
        return true;
    };
    const auto decimal = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto hex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); };
    if (all(last, decimal))
        return true;
    return last.startsWith(QLatin1String("0x")) && all(last.mid(2), hex);
}

// An IPv6 literal, bracketed or bare, with or without a port after it.
bool isIpv6Literal(const QString &authority)
{
    QString text = authority;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        text = text.mid(1, close < 0 ? -1 : close - 1);
    }
    return text.contains(QLatin1Char(':'))
           && QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
}

// The length of a label's ASCII form: "xn--" and its Punycode (RFC 3492
// section 6.3) for a label with non-ASCII letters. The toolkit's IDNA
// conversion refuses a label whose form is too long without saying why, so
// the length is found here.
qsizetype asciiLength(const QString &label)
{
    const QList<uint> points = label.toLower().toUcs4();
    // Every character gives at least one character of the ASCII form, so a
    // label of more characters than the bound is over it: the count below
    // takes time that grows with the square of the length, and a long
    // label must not buy that.
    if (points.size() > maxLabelLength)
        return points.size();
    qsizetype basic = 0;
    for (uint c : points) {
        if (c < 0x80)
            ++basic;
    }
    if (basic == points.size())
        return basic;

    constexpr qint64 base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
    auto adapt = [](qint64 delta, qint64 count, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / count;
        qint64 k = 0;
        while (delta > ((base - tMin) * tMax) / 2) {
            delta /= base - tMin;
            k += base;
        }
        return k + (base - tMin + 1) * delta / (delta + skew);
    };
    qsizetype length = basic + (basic > 0 ? 1 : 0);
    qint64 n = 0x80, delta = 0, bias = 72;
    qsizetype handled = basic;
    while (handled < points.size()) {
        qint64 m = 0x7fffffff;
        for (uint c : points) {
            if (c >= n && c < m)
                m = c;
        }
        delta += (m - n) * (handled + 1);
        n = m;
        for (uint c : points) {
            if (c < n)
                ++delta;
            if (c != n)
                continue;
            qint64 q = delta;
            for (qint64 k = base;; k += base) {
                const qint64 t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                if (q < t)
                    break;
                ++length;
                q = (q - t) / (base - t);
            }
            ++length;
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return 4 + length;   // "xn--"
}

bool allowed(char32_t c)
{
    if (c == U'-' || c == U'.')
        return true;
    // Letters of any script (with their combining marks) and digits.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

} // namespace

QString DomainInput::message() const
{
    if (problem.isEmpty())
        return QString();
    if (problem == QLatin1String("input-empty") || problem == QLatin1String("input-invalid"))
        return Advice::text(problem);
    return Advice::text(QStringLiteral("input-invalid")) + QLatin1Char('\n')
           + Advice::text(problem, {problemArgument});
}

QString DomainInput::inlineMessage() const
{
    if (problem.isEmpty())
        return QString();
    if (problem == QLatin1String("input-empty") || problem == QLatin1String("input-invalid"))
        return Advice::text(problem);
    // The reason goes on after the colon: its first letter in lower case
    // ("IP-адрес" and other capitals inside it stay).
    QString reason = Advice::text(problem, {problemArgument});
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower();
    return Advice::text(QStringLiteral("input-invalid-because"), {reason});
}

QString DomainInput::shown(const QString &typed)
{
    if (typed.size() <= maxNameLength)
        return SafeText::forDisplay(typed);
    return SafeText::shortened(typed, maxShownCharacters);
}

DomainInput DomainInput::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("input-empty"));

    QString host = authorityOf(trimmed);
    if (isIpv6Literal(host))
        return refuse(QStringLiteral("input-ip-address"));
    // A port: digits after the last colon.
    static const QRegularExpression port(QStringLiteral(":\\d*$"));
    host.remove(port);
    if (endsInNumber(mappedHost(host)))
        return refuse(QStringLiteral("input-ip-address"));

    // The first character that no domain name holds, named so that an
    // invisible one can be seen.
    const QList<uint> codePoints = host.toUcs4();
    for (uint c : codePoints) {
        if (!allowed(char32_t(c)))
            return refuse(QStringLiteral("input-bad-character"), SafeText::characterName(char32_t(c)));
    }

    // One trailing dot names the root: "example.com." is example.com.
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return refuse(QStringLiteral("input-bad-label"));
    }
    if (labels.size() < 2)
        return refuse(QStringLiteral("input-one-label"));

    QStringList ascii;
    for (const QString &label : labels) {
        if (asciiLength(label) > maxLabelLength)
            return refuse(QStringLiteral("input-too-long"));
        const QString ace = QString::fromLatin1(QUrl::toAce(label));
        if (ace.isEmpty())
            return refuse(QStringLiteral("input-invalid"));   // IDNA refuses it
        ascii << ace;
    }
    const QString name = ascii.join(QLatin1Char('.'));
    if (name.size() > maxNameLength)
        return refuse(QStringLiteral("input-too-long"));

    DomainInput input;
    input.host = name;
    return input;
}
