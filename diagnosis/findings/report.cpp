#include "report.h"

#include "advice.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

using Severity = Finding::Severity;

// Error before warning before info.
int rank(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return 0;
    case Severity::Warning:
        return 1;
    case Severity::Info:
        break;
    }
    return 2;
}

// Names in ACE form (a label "xn--...") written in Unicode: сайт.рф, not
// xn--80aswg.xn--p1ai. A label that does not decode stays as it is.
QString unicodeNames(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(
        "(?<![\\w.-])(?:[a-z0-9-]+\\.)*xn--[a-z0-9-]+(?:\\.[a-z0-9-]+)*"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype at = 0;
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(at, m.capturedStart() - at);
        result += QUrl::fromAce(m.captured().toLatin1(), QUrl::IgnoreIDNWhitelist);
        at = m.capturedEnd();
    }
    return result + text.mid(at);
}

bool sameName(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The host a finding of the web check is about.
QString urlHost(const Finding &f)
{
    return QUrl(f.facts.value(QStringLiteral("url")).toString()).host();
}

bool negativeCopy(const Finding &f)
{
    return (f.code == QLatin1String("ns-cache-stale") || f.code == QLatin1String("a-cache-stale")
            || f.code == QLatin1String("aaaa-cache-stale"))
           && f.facts.value(QStringLiteral("ispCopyNegative")).toBool();
}

// Findings i..: which of them make one row, and its code and arguments.
struct Merge
{
    QList<int> members;
    QString code;
    QStringList args;
};

// The foreign servers or addresses and the "elsewhere" row after them.
Merge foreignPair(const QList<Finding> &findings, const QList<bool> &taken, const QString &kind)
{
    const QString foreign = kind + QStringLiteral("-foreign");
    const QString elsewhere = kind + QStringLiteral("-elsewhere");
    Merge merge;
    int last = -1;
    for (int i = 0; i < findings.size(); ++i) {
        if (!taken.at(i) && findings.at(i).code == elsewhere)
            last = i;
    }
    if (last < 0)
        return {};
    QStringList names;
    for (int i = 0; i < last; ++i) {
        if (taken.at(i) || findings.at(i).code != foreign)
            continue;
        merge.members << i;
        const QVariantMap &facts = findings.at(i).facts;
        // An address met twice (two records of one value) is named once.
        const QString name = facts.value(facts.contains(QStringLiteral("server")) ? QStringLiteral("server")
                                                                                  : QStringLiteral("address")).toString();
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    if (merge.members.isEmpty())
        return {};
    merge.members << last;
    merge.code = foreign + QStringLiteral("-elsewhere") + (names.size() > 1 ? QStringLiteral("-many") : QString());
    merge.args = {names.join(QStringLiteral(", "))};
    return merge;
}

// The local clock time, rounded up to the minute, of a copy's end ("HH:MM").
QString clockOf(const QString &utc)
{
    QDateTime end = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
    if (end.time().second() != 0 || end.time().msec() != 0)
        end = end.addSecs(60 - end.time().second()).addMSecs(-end.time().msec());
    return end.toString(QStringLiteral("HH:mm"));
}

QList<Merge> merges(const QList<Finding> &findings)
{
    QList<Merge> found;
    QList<bool> taken(findings.size(), false);
    const auto take = [&](const Merge &m) {
        if (m.members.isEmpty())
            return;
        for (int i : m.members)
            taken[i] = true;
        found << m;
    };

    // The ISP still remembers that there was nothing, so the site's name is
    // not found: one cause, the copy's life.
    int notFound = -1;
    for (int i = 0; i < findings.size(); ++i) {
        if (findings.at(i).code == QLatin1String("http-host-not-found"))
            notFound = i;
    }
    if (notFound >= 0) {
        Merge absence;
        QDateTime lastEnd;
        QString lastEndText;
        bool domainNew = false;
        for (int i = 0; i < findings.size(); ++i) {
            if (!negativeCopy(findings.at(i)))
                continue;
            absence.members << i;
            domainNew = domainNew || findings.at(i).code == QLatin1String("ns-cache-stale");
            const QString end = findings.at(i).facts.value(QStringLiteral("ispCopyExpires")).toString();
            const QDateTime when = QDateTime::fromString(end, Qt::ISODate);
            if (when.isValid() && (!lastEnd.isValid() || when > lastEnd)) {
                lastEnd = when;
                lastEndText = end;
            }
        }
        if (!absence.members.isEmpty() && lastEnd.isValid()) {
            absence.members << notFound;
            // The hosting's data centre opens the site while this computer
            // gets no answer at all: the same absence, not a block.
            for (int i = 0; i < findings.size(); ++i) {
                if (findings.at(i).code == QLatin1String("remote-ok-local-fails")
                    && findings.at(i).facts.value(QStringLiteral("localStatus")).toInt() == 0)
                    absence.members << i;
            }
            absence.code = domainNew ? QStringLiteral("cache-absence-domain") : QStringLiteral("cache-absence-address");
            absence.args = {urlHost(findings.at(notFound)), clockOf(lastEndText)};
            take(absence);
        }
    }

    // No address record, so the name is not found.
    for (int i = 0; i < findings.size(); ++i) {
        if (taken.at(i) || findings.at(i).code != QLatin1String("no-address"))
            continue;
        const QString domain = findings.at(i).facts.value(QStringLiteral("domain")).toString();
        for (int j = 0; j < findings.size(); ++j) {
            if (!taken.at(j) && findings.at(j).code == QLatin1String("http-host-not-found")
                && sameName(urlHost(findings.at(j)), domain)) {
                take(Merge{{i, j}, QStringLiteral("site-no-address"), {domain}});
                break;
            }
        }
    }

    // Servers or addresses outside the hosting network, and what that may mean.
    for (const char *kind : {"ns", "a", "aaaa"})
        take(foreignPair(findings, taken, QLatin1String(kind)));
    return found;
}

// A merged row's advice: its own text, then the public resolvers' sentence
// a member carried (they already have the new record: a way out now that
// the merged text alone would not tell), once.
QString mergedAdvice(const QList<Finding> &findings, const Merge &m)
{
    QString advice = Advice::text(m.code, m.args);
    for (int member : m.members) {
        const QString fresh = findings.at(member).facts.value(QStringLiteral("publicFresh")).toString();
        if (!fresh.isEmpty())
            return advice + QLatin1Char(' ') + Advice::text(QStringLiteral("cache-public-fresh"), {fresh});
    }
    return advice;
}

QString iconName(Finding::Severity severity)
{
    switch (severity) {
    case Finding::Severity::Error:
        return QStringLiteral("error");
    case Finding::Severity::Warning:
        return QStringLiteral("warning");
    case Finding::Severity::Info:
        break;
    }
    // No icon of its own yet: an info row shows the good verdict's icon.
    return QStringLiteral("good");
}

} // namespace

namespace Report {

QString readable(const QString &text)
{
    return unicodeNames(text);
}

QString Row::iconPath() const
{
    return QStringLiteral(":/icons/") + icon + QStringLiteral(".png");
}

bool isOk(const QList<Finding> &findings)
{
    for (const Finding &f : findings) {
        if (f.severity != Finding::Severity::Info)
            return false;
    }
    return true;
}

QList<Row> rows(const QList<Finding> &findings)
{
    // Each merge's row stands where its first finding stood; its other
    // findings give no row.
    QHash<int, Merge> first;
    QSet<int> absorbed;
    for (const Merge &m : merges(findings)) {
        const int at = *std::min_element(m.members.cbegin(), m.members.cend());
        first.insert(at, m);
        for (int i : m.members) {
            if (i != at)
                absorbed.insert(i);
        }
    }
    QList<Row> result;
    result.reserve(findings.size());
    for (int i = 0; i < findings.size(); ++i) {
        if (absorbed.contains(i))
            continue;
        const Finding &f = findings.at(i);
        if (!first.contains(i)) {
            result.append(Row{f.severity, f.code, iconName(f.severity), unicodeNames(f.advice), f.facts});
            continue;
        }
        const Merge &m = first.value(i);
        Severity worst = f.severity;
        QVariantMap facts;
        QStringList codes;
        for (int member : m.members) {
            const Finding &part = findings.at(member);
            if (rank(part.severity) < rank(worst))
                worst = part.severity;
            codes << part.code;
            for (auto it = part.facts.cbegin(); it != part.facts.cend(); ++it) {
                if (!facts.contains(it.key()))
                    facts.insert(it.key(), it.value());
            }
        }
        // What the row stands for, for whoever reads rows as data.
        facts.insert(QStringLiteral("findings"), codes);
        result.append(Row{worst, m.code, iconName(worst), unicodeNames(mergedAdvice(findings, m)), facts});
    }
    return result;
}

QString table(const QList<Row> &rows, const ImageSource &source)
{
    QString markup = QStringLiteral("<table>");
    for (const Row &row : rows) {
        const QString path = row.iconPath();
        // The advice carries names and addresses from DNS answers and web
        // servers: escaped, so none of it is taken for markup.
        markup += QStringLiteral("<tr><td><img src=\"") + (source ? source(path) : path)
                  + QStringLiteral("\"/></td><td>") + row.advice.toHtmlEscaped() + QStringLiteral("</td></tr>");
    }
    return markup + QStringLiteral("</table>");
}

QString html(const QList<Finding> &findings)
{
    if (findings.isEmpty())
        return Advice::text(QStringLiteral("report-ok"));
    return QStringLiteral("<html><body>") + table(rows(findings)) + QStringLiteral("</body></html>");
}

QString verdict(bool ok)
{
    return Advice::text(ok ? QStringLiteral("verdict-ok") : QStringLiteral("verdict-problems"));
}

} // namespace Report
