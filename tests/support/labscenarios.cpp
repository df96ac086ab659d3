#include "labscenarios.h"

#include "advice.h"
#include "clock.h"
#include "dns.h"
#include "publicresolvers.h"

#include <QRegularExpression>

namespace LabScenarios {

const QString anyClock = QStringLiteral("{clock}");

namespace {

using Severity = Finding::Severity;

ExpectedRow row(Severity severity, const char *code, const QStringList &args)
{
    ExpectedRow r;
    r.severity = severity;
    r.code = QLatin1String(code);
    r.args = args;
    return r;
}
ExpectedRow warning(const char *code, const QStringList &args = {})
{
    return row(Severity::Warning, code, args);
}
ExpectedRow error(const char *code, const QStringList &args = {})
{
    return row(Severity::Error, code, args);
}
ExpectedRow info(const char *code, const QStringList &args = {})
{
    return row(Severity::Info, code, args);
}
ExpectedRow expiring(ExpectedRow row)
{
    row.expiry = true;
    return row;
}
// A name server's finding, worded for a server of the hosting's.
ExpectedRow ofHosting(ExpectedRow row)
{
    row.text = row.code + QStringLiteral("-hosting");
    return row;
}
// A finding whose advice reads the catalogue's text code (its args that text's).
ExpectedRow worded(ExpectedRow row, const char *code)
{
    row.text = QLatin1String(code);
    return row;
}
// A finding about the page that site's redirects led to, at target.
ExpectedRow redirected(ExpectedRow row, const char *site, const char *target)
{
    row.via = QStringList{QLatin1String(site), QLatin1String(target)};
    return row;
}

QString line(const char *text) { return QString::fromUtf8(text); }

// A certificate's date as the log gives it (ISO 8601, UTC) and as a row does
// (DD.MM.YYYY, local time).
QString isoDate(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }
QString rowDate(const QDateTime &date) { return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")); }

// Why a front end leaves a case out.
const QString typedReading = QStringLiteral(
    "the case is the reading of a typed text: the window and orvena-check read it, the worker is handed the domain");
const QString slowBound = QStringLiteral(
    "waits out the 15 s bound of one HTTP request: the worker shows it once (the window's and orvena-check's own "
    "tests meet these peers in their stop tests)");
const QString slowChain = QStringLiteral(
    "waits out the 30 s bound of the whole redirect chain: the worker shows it once");
const QString datedRows = QStringLiteral(
    "its texts carry the dates or key of what the lab makes at its start, known only to a suite that starts the lab");
const QString backendWords = QStringLiteral(
    "its texts carry the TLS backend's own words for the failed handshake (OpenSSL here, Schannel on Windows)");
const QString windowsFetchesIssuers = QStringLiteral(
    "Windows' own chain engine (Schannel, under Wine too) fetches the intermediate the leaf names in its "
    "Authority Information Access and accepts the certificate, as Windows browsers do");
const QString windowsJudgesFetchedIssuers = QStringLiteral(
    "whether a fetched issuer chains to the trust store is the TLS backend's own check, and Schannel's "
    "(under Wine) takes this unknown intermediate for a missing one; OpenSSL's verdict is the case's");
const QString checkRunsABatch = QStringLiteral(
    "orvena-check's table run gives it every domain in one batch, one process with one clock: a case with a "
    "clock of its own is shown by the other front ends");
const QString windowsHosts = QStringLiteral(
    "the diagnosis reads /etc/hosts; a Windows program reads the hosts file under System32\\drivers\\etc");
const QString settingsAtRunTime = QStringLiteral(
    "its public resolvers or root servers are set at run time in the test's own process (CaseSettings); "
    "orvena-check-lab and the Windows build have their lab settings compiled in");

} // namespace

QStringList Case::codes() const
{
    QStringList list;
    for (const ExpectedRow &row : rows)
        list << Finding::severityName(row.severity) + QLatin1Char(' ') + row.code;
    return list;
}

QStringList codes(const QList<Finding> &findings)
{
    QStringList list;
    for (const Finding &f : findings)
        list << Finding::severityName(f.severity) + QLatin1Char(' ') + f.code;
    return list;
}

QString ExpectedRow::advice() const
{
    const QString own = Advice::text(text.isEmpty() ? code : text, args);
    if (via.isEmpty())
        return own;
    return Advice::text(QStringLiteral("redirect-lead"), via) + QLatin1Char(' ') + own;
}

QString reportRow(const ExpectedRow &row)
{
    return Finding::severityName(row.severity) + QStringLiteral(": ") + row.advice().toHtmlEscaped();
}

bool reportRowMatches(const QString &got, const ExpectedRow &row)
{
    if (row.args.contains(anyClock)) {
        QString pattern = QRegularExpression::escape(reportRow(row));
        pattern.replace(QRegularExpression::escape(anyClock), QStringLiteral("\\d\\d:\\d\\d"));
        return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(got).hasMatch();
    }
    if (!row.expiry)
        return got == reportRow(row);
    QString sentence = QRegularExpression::escape(
        QLatin1Char(' ')
        + Advice::text(QStringLiteral("cache-expiry"), {QStringLiteral("XCLOCKX"), QStringLiteral("XLEFTX")}).toHtmlEscaped());
    sentence.replace(QStringLiteral("XCLOCKX"), QStringLiteral("\\d\\d:\\d\\d")).replace(QStringLiteral("XLEFTX"), QStringLiteral("[^()]+"));
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(reportRow(row)) + sentence + QLatin1Char('$'));
    return pattern.match(got).hasMatch();
}

bool reportRowsMatch(const QStringList &got, const QList<ExpectedRow> &rows)
{
    if (got.size() != rows.size())
        return false;
    for (int i = 0; i < got.size(); ++i) {
        if (!reportRowMatches(got[i], rows[i]))
            return false;
    }
    return true;
}

QStringList silentRootServers()
{
    return {QStringLiteral("127.0.1.9")};
}

CaseSettings::CaseSettings(const Case &c)
{
    if (!c.publicResolvers.isEmpty()) {
        PublicResolvers::setList(PublicResolvers::parse(c.publicResolvers));
        changedResolvers = true;
    }
    if (c.rootsSilent) {
        roots = Dns::rootServers();
        Dns::setRootServers(silentRootServers());
        changedRoots = true;
    }
    if (c.clockOffsetSeconds != 0) {
        Clock::setOffset(c.clockOffsetSeconds);
        changedClock = true;
    }
}

CaseSettings::~CaseSettings()
{
    if (changedResolvers)
        PublicResolvers::setList({});
    if (changedRoots)
        Dns::setRootServers(roots);
    if (changedClock)
        Clock::setOffset(0);
}

QList<Case> casesFor(FrontEnd frontEnd, const LabFacts &facts)
{
    QList<Case> list;
    for (const Case &c : cases(facts)) {
        if (c.runsOn(frontEnd))
            list << c;
    }
    return list;
}

QList<Case> cases(const LabFacts &facts)
{
    using O = Outcome;
    using F = FrontEnd;
    QList<Case> table;

    // The facts a case needs; a missing one marks the case being written.
    bool lacking = false;
    const auto expiry = [&](const char *host) {
        lacking = lacking || !facts.certificateExpiry;
        return facts.certificateExpiry ? facts.certificateExpiry(QLatin1String(host)) : QDateTime();
    };
    const auto start = [&](const char *host) {
        lacking = lacking || !facts.certificateStart;
        return facts.certificateStart ? facts.certificateStart(QLatin1String(host)) : QDateTime();
    };
    const auto handshake = [&](const char *host) {
        lacking = lacking || !facts.handshakeError;
        return facts.handshakeError ? facts.handshakeError(QLatin1String(host)) : QString();
    };
    const auto dsTag = [&](const char *zone) {
        lacking = lacking || !facts.dsKeyTag;
        return facts.dsKeyTag ? facts.dsKeyTag(QLatin1String(zone)) : QString();
    };

    // Adds a case whose typed text is its domain and whose zone is the
    // domain itself; returns it for what differs.
    const auto add = [&](const char *name, const char *domain, O outcome, const QList<ExpectedRow> &rows,
                         const QStringList &lines) -> Case & {
        Case c;
        c.name = QString::fromUtf8(name);
        c.typed = c.domain = c.zone = QLatin1String(domain);
        c.outcome = outcome;
        c.rows = rows;
        c.lines = lines;
        c.lacksFacts = lacking;
        lacking = false;
        table << c;
        return table.last();
    };

    const QString httpsToo = line("+ HTTPS works too");
    // A plain-http chain that ends in 200, then the one look at https.
    const QStringList httpOk = {line("Sending HTTP request..."), line("HTTP request finished in *"),
                                line("+ HTTP Response code is 200 Ok"), httpsToo};
    // The hosting network's address of most sites, then its page.
    const QStringList webOk = QStringList{line("+ A record IP(127.0.80.1) belongs to Orvena")} + httpOk;
    const QString failed = line("- HTTP request failed: *");
    const QString noStatus = line("- HTTP Response code is 0");
    // The healthy path, from the name servers' serials on.
    const auto healthyFrom = [&](const QString &domain, const char *address) {
        return QStringList{line("+ All 2 name server addresses answer with serial 1"), line("DNSSEC is not enabled"),
                           line("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                           line("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
                           line("Recursive A lookup result:\n*"), line("Provider A lookup result:\n*"),
                           line("+ A record at ISP DNS is up to date"),
                           QStringLiteral("+ A record IP(%1) belongs to Orvena").arg(QLatin1String(address)),
                           line("Sending HTTP request..."), line("HTTP request finished in *"),
                           line("+ HTTP Response code is 200 Ok"),
                           QStringLiteral("Sending HTTP request to https://%1/...").arg(domain),
                           line("HTTP request finished in *"),
                           QStringLiteral("+ HTTPS certificate of %1 is valid until *").arg(domain), httpsToo};
    };
    const QStringList nsUpToDate{line("Recursive NS lookup result:\n*"), line("Provider NS lookup result:\n*"),
                                 line("+ NS records at ISP DNS are up to date")};

    // Healthy, and a host inside a zone.
    add("good.test: healthy", "good.test", O::Healthy, {},
        QStringList{line("Running test for good.test")} + nsUpToDate + healthyFrom(QStringLiteral("good.test"), "127.0.80.1")
            + QStringList{line("Site at 127.0.80.1 answers 200")});
    {
        Case &c = add("www.good.test: a host inside the zone", "www.good.test", O::Healthy, {},
                      QStringList{line("Running test for www.good.test"), line("www.good.test belongs to good.test, adjusting query")}
                          + nsUpToDate + healthyFrom(QStringLiteral("good.test"), "127.0.80.1"));
        c.typed = QStringLiteral("http://www.good.test/index.html");
        c.zone = QStringLiteral("good.test");
    }

    // The ISP's cache (prepared by ScenarioLab::prepareStaleViews(), and by orvena-lab).
    {
        Case &c = add("stale-ns.test: old NS set at the ISP", "stale-ns.test", O::Problems, {expiring(warning("ns-cache-stale"))},
                      QStringList{line("Running test for stale-ns.test"), line("Recursive NS lookup result:\n*"),
                                  line("Provider NS lookup result:\n*"), line("- Old version of NS records is cached at ISP DNS"),
                                  line("\nRecursive:\n*"), line("- ISP DNS will keep the old NS records for *"),
                                  line("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                                  line("+ A record at ISP DNS is up to date")}
                          + httpOk);
        c.ispCopy = IspCopy{QStringLiteral("ns-cache-stale"), QStringLiteral("NS"), 3600, QStringLiteral("NS")};
    }
    add("stale-a.test: old A record at the ISP", "stale-a.test", O::Problems,
        {expiring(warning("a-cache-stale")),
         info("site-new-address-answers", {QStringLiteral("127.0.80.18"), QStringLiteral("200"), QStringLiteral("127.0.80.1")})},
        QStringList{line("+ NS records at ISP DNS are up to date"), line("Recursive A lookup result:\n*"),
                    line("Provider A lookup result:\n*"), line("- Old version of A record is cached at ISP DNS"),
                    line("\nRecursive:\n*"), line("- ISP DNS will keep the old A records for *"),
                    line("+ A record IP(127.0.80.18) belongs to Orvena")}
            + httpOk
            + QStringList{line("Site at 127.0.80.18 answers 200"), line("Site at 127.0.80.1 answers 200")});
    // The ISP still remembers that the name did not exist, so even the web
    // request (whose name the system resolver looks up there) finds no host.
    {
        Case &c = add("late.test: registered after the ISP cached its absence", "late.test", O::Problems,
                      {expiring(warning("ns-cache-stale")), expiring(warning("a-cache-stale")),
                       error("http-host-not-found", {QStringLiteral("late.test")})},
                      {line("- Old version of NS records is cached at ISP DNS"),
                       line("- ISP DNS will keep the old negative records for *"),
                       line("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                       line("- Old version of A record is cached at ISP DNS"),
                       line("- ISP DNS will keep the old negative records for *"),
                       line("+ A record IP(127.0.80.1) belongs to Orvena"), line("Sending HTTP request..."), failed, noStatus,
                       line("Site at 127.0.80.1 answers 200")});
        // NXDOMAIN: min(SOA TTL 86400, MINIMUM 3600).
        c.ispCopy = IspCopy{QStringLiteral("ns-cache-stale"), QStringLiteral("NS"), 3600, QStringLiteral("negative")};
        // One cause: the ISP remembers that the domain was not there.
        c.shown = {error("cache-absence-domain", {QStringLiteral("late.test"), anyClock})};
    }

    // What only the customer's computer can see.
    add("moved.test: old A at the ISP, the new address answers", "moved.test", O::Problems,
        {expiring(warning("a-cache-stale")),
         info("site-new-address-answers", {QStringLiteral("127.0.84.2"), QStringLiteral("200"), QStringLiteral("127.0.84.1")})},
        QStringList{line("+ NS records at ISP DNS are up to date"), line("- Old version of A record is cached at ISP DNS"),
                    line("\nRecursive:\n*"), line("- ISP DNS will keep the old A records for *"),
                    line("+ A record IP(127.0.84.2) belongs to Orvena")}
            + httpOk + QStringList{line("Site at 127.0.84.2 answers 200"), line("Site at 127.0.84.1 answers 200")})
        .ispCopy = IspCopy{QStringLiteral("a-cache-stale"), QStringLiteral("A"), 3900, QStringLiteral("A")};
    add("moved-dead.test: the new address does not answer", "moved-dead.test", O::Problems,
        {expiring(warning("a-cache-stale")),
         error("site-new-address-fails", {QStringLiteral("127.0.84.4"), QStringLiteral("Connection refused"), QStringLiteral("127.0.84.3")})},
        QStringList{line("- Old version of A record is cached at ISP DNS"), line("- ISP DNS will keep the old A records for *"),
                    line("+ A record IP(127.0.84.4) belongs to Orvena")}
            + httpOk
            + QStringList{line("Site at 127.0.84.4: Connection refused"), line("Site at 127.0.84.3 answers 200")});
    // NODATA: min(SOA TTL 2400, MINIMUM 1200).
    add("added-a.test: A added after the ISP cached its absence", "added-a.test", O::Problems,
        {expiring(warning("a-cache-stale")), error("http-host-not-found", {QStringLiteral("added-a.test")})},
        {line("+ NS records at ISP DNS are up to date"), line("- Old version of A record is cached at ISP DNS"),
         line("- ISP DNS will keep the old negative records for *"), line("+ A record IP(127.0.84.5) belongs to Orvena"), failed,
         line("Site at 127.0.84.5 answers 200")})
        .ispCopy = IspCopy{QStringLiteral("a-cache-stale"), QStringLiteral("A"), 1200, QStringLiteral("negative")};
    table.last().shown = {error("cache-absence-address", {QStringLiteral("added-a.test"), anyClock})};
    add("hosts.test: a line in the hosts file", "hosts.test", O::Problems,
        {warning("hosts-file-entry", {QStringLiteral("/etc/hosts"), QStringLiteral("hosts.test"), QStringLiteral("127.0.84.7")})},
        QStringList{line("+ A record at ISP DNS is up to date"), line("- hosts file /etc/hosts maps hosts.test to 127.0.84.7"),
                    line("- hosts file /etc/hosts maps www.hosts.test to 127.0.84.7"),
                    line("+ A record IP(127.0.84.6) belongs to Orvena")}
            + httpOk + QStringList{line("Site at 127.0.84.6 answers 200")})
        .notRunBy[F::Windows] = windowsHosts;
    add("half-web.test: two A records, one without a web server", "half-web.test", O::Problems,
        {warning("a-many"), error("site-address-fails", {QStringLiteral("127.0.84.9")})},
        {line("+ A record IP(127.0.84.8) belongs to Orvena"), line("+ A record IP(127.0.84.9) belongs to Orvena"),
         line("- more than one A record is present"), line("Site at 127.0.84.8 answers 200"),
         line("Site at 127.0.84.9: Connection refused")});
    add("aaaa.test: AAAA in the hosting network", "aaaa.test", O::Healthy, {},
        QStringList{line("+ A record at ISP DNS is up to date"), line("Recursive AAAA lookup result:\n*"),
                    line("Provider AAAA lookup result:\n*"), line("+ AAAA record at ISP DNS is up to date"),
                    line("+ A record IP(127.0.84.10) belongs to Orvena"), line("+ AAAA record IP(2001:db8:80::10) belongs to Orvena")}
            + httpOk + QStringList{line("Site at 127.0.84.10 answers 200")});
    add("foreign-aaaa.test: AAAA outside the hosting network", "foreign-aaaa.test", O::Problems,
        {warning("aaaa-foreign", {QStringLiteral("2001:db8:90::11")}), warning("aaaa-elsewhere")},
        QStringList{line("+ AAAA record at ISP DNS is up to date"), line("+ A record IP(127.0.84.11) belongs to Orvena"),
                    line("- AAAA record IP(2001:db8:90::11) does not belong to Orvena")}
            + httpOk)
        .shown = {warning("aaaa-foreign-elsewhere", {QStringLiteral("2001:db8:90::11")})};
    add("stale-aaaa.test: old AAAA at the ISP", "stale-aaaa.test", O::Problems, {expiring(warning("aaaa-cache-stale"))},
        QStringList{line("+ A record at ISP DNS is up to date"), line("- Old version of AAAA record is cached at ISP DNS"),
                    line("\nRecursive:\n*"), line("- ISP DNS will keep the old AAAA records for *"),
                    line("+ AAAA record IP(2001:db8:80::13) belongs to Orvena")}
            + httpOk)
        .ispCopy = IspCopy{QStringLiteral("aaaa-cache-stale"), QStringLiteral("AAAA"), 3600, QStringLiteral("AAAA")};

    // The hosting network, and the A and CNAME records.
    add("mixed-ns.test: one foreign name server", "mixed-ns.test", O::Problems,
        {warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere")},
        QStringList{line("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                    line("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena")}
            + webOk)
        .shown = {warning("ns-foreign-elsewhere", {QStringLiteral("ns.foreign.test")})};
    add("elsewhere.test: everything at another provider", "elsewhere.test", O::Problems,
        {warning("ns-foreign", {QStringLiteral("ns.foreign.test")}), warning("ns-elsewhere"),
         warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")},
        QStringList{line("+ NS records at ISP DNS are up to date"),
                    line("- ns.foreign.test(127.0.20.1) NS server IP does not belong to Orvena"),
                    line("+ A record at ISP DNS is up to date"), line("- A record IP(127.0.90.1) does not belong to Orvena")}
            + httpOk)
        .shown = {warning("ns-foreign-elsewhere", {QStringLiteral("ns.foreign.test")}),
                  warning("a-foreign-elsewhere", {QStringLiteral("127.0.90.1")})};
    add("badns.test: a name server that does not resolve", "badns.test", O::Problems,
        {error("ns-unresolvable", {QStringLiteral("ns.missing.test")})},
        QStringList{line("+ ns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"),
                    line("- ns.missing.test NS server name does not resolve to an IP address")}
            + httpOk);
    add("foreign-a.test: site address elsewhere", "foreign-a.test", O::Problems,
        {warning("a-foreign", {QStringLiteral("127.0.90.1")}), warning("a-elsewhere")},
        QStringList{line("+ ns2.orvena.ru(127.0.10.2) NS server IP belongs to Orvena"),
                    line("- A record IP(127.0.90.1) does not belong to Orvena")}
            + httpOk)
        .shown = {warning("a-foreign-elsewhere", {QStringLiteral("127.0.90.1")})};
    add("multi-a.test: two A records", "multi-a.test", O::Problems, {warning("a-many")},
        QStringList{line("+ A record at ISP DNS is up to date"), line("+ A record IP(127.0.80.1) belongs to Orvena"),
                    line("+ A record IP(127.0.80.18) belongs to Orvena"), line("- more than one A record is present")}
            + httpOk);
    add("www.cname.test: a CNAME beside the two A records behind it", "www.cname.test", O::Problems,
        {warning("a-many"), warning("a-and-cname")},
        QStringList{line("Running test for www.cname.test"), line("+ NS records at ISP DNS are up to date"),
                    line("+ A record IP(127.0.80.1) belongs to Orvena"), line("+ A record IP(127.0.80.18) belongs to Orvena"),
                    line("- more than one A record is present"), line("- both A and CNAME found")}
            + httpOk);
    add("www.twocname.test: two CNAME records", "www.twocname.test", O::Problems,
        {warning("cname-many"), error("http-host-not-found", {QStringLiteral("www.twocname.test")})},
        {line("- more than one CNAME record is present"), noStatus});
    // No address: the web check still runs and fails without a status.
    add("noaddr.test: no address record", "noaddr.test", O::Problems,
        {error("no-address"), error("http-host-not-found", {QStringLiteral("noaddr.test")})},
        {line("+ A record at ISP DNS is up to date"), line("- no A or CNAME records found"), line("Sending HTTP request..."),
         noStatus})
        .shown = {error("site-no-address", {QStringLiteral("noaddr.test")})};
    add("glueless.test: a referral without glue", "glueless.test", O::Healthy, {},
        {line("+ dns1.orvena.ru(127.0.10.1) NS server IP belongs to Orvena"), line("+ A record IP(127.0.80.2) belongs to Orvena"),
         line("+ HTTP Response code is 301 Moved Permanently"), httpsToo});

    // Every name server, each address, and DNSSEC (nsa and nsb.orvena.ru,
    // each with its own copy of the zone).
    add("ns-silent.test: a name server that does not answer", "ns-silent.test", O::Problems,
        {ofHosting(error("ns-no-answer", {QStringLiteral("nsc.orvena.ru"), QStringLiteral("127.0.11.3")}))},
        QStringList{line("+ NS records at ISP DNS are up to date"), line("Resolving ns-silent.test IN SOA at nsc.orvena.ru(127.0.11.3)"),
                    line("- nsc.orvena.ru(127.0.11.3) does not answer"), line("DNSSEC is not enabled"),
                    line("+ nsa.orvena.ru(127.0.11.1) NS server IP belongs to Orvena")}
            + webOk);
    add("ns-refusing.test: a name server that does not serve the zone", "ns-refusing.test", O::Problems,
        {ofHosting(error("ns-not-authoritative", {QStringLiteral("nsb.orvena.ru"), QStringLiteral("127.0.11.2"), QStringLiteral("ns-refusing.test")}))},
        QStringList{line("- nsb.orvena.ru(127.0.11.2) is not authoritative for ns-refusing.test"), line("DNSSEC is not enabled")} + webOk);
    const QString serials = QStringLiteral("nsa.orvena.ru=2026121802, nsb.orvena.ru=2026121801");
    add("old-serial.test: an older serial at one server", "old-serial.test", O::Problems, {warning("soa-serial-differs", {serials})},
        QStringList{QStringLiteral("- SOA serial differs: ") + serials, line("DNSSEC is not enabled")} + webOk);
    add("ns-differ.test: parent and zone name other servers", "ns-differ.test", O::Problems,
        {warning("ns-parent-differs", {QStringLiteral("nsa.orvena.ru, nsb.orvena.ru"), QStringLiteral("nsa.orvena.ru")})},
        QStringList{line("+ All 2 name server addresses answer with serial 1"),
                    line("- NS at parent (nsa.orvena.ru, nsb.orvena.ru) differ from NS in zone (nsa.orvena.ru)")}
            + webOk);
    add("wrong-glue.test: the parent's glue is not the zone's address", "wrong-glue.test", O::Problems,
        {warning("glue-differs", {QStringLiteral("ns2.wrong-glue.test"), QStringLiteral("127.0.11.1"), QStringLiteral("127.0.11.2")})},
        QStringList{line("+ All 2 name server addresses answer with serial 1"),
                    line("- Glue for ns2.wrong-glue.test is 127.0.11.1 but the zone says 127.0.11.2")}
            + webOk);
    add("ds-unsigned.test: DS for an unsigned zone", "ds-unsigned.test", O::Problems, {error("ds-without-dnskey")},
        QStringList{line("Resolving ds-unsigned.test IN DS at ns.tld.lab(127.0.2.1)"),
                    line("+ All 2 name server addresses answer with serial 1"), line("- DS at parent but no DNSKEY in zone")}
            + webOk);
    // The DS of the zone's one key, as dig prints it, for the registrar.
    add("ds-mismatch.test: a DS that matches no key", "ds-mismatch.test", O::Problems,
        {error("ds-no-match", {QStringLiteral("ds-mismatch.test"),
                               QStringLiteral("ds-mismatch.test. 3600 IN DS 43293 13 2 "
                                              "91BDE766DBC3857819CB0C30B461CD46EC28CB46FDAE504D711556F7 6721CAEB")})},
        QStringList{line("- DS at parent matches no DNSKEY (DS key tags 60485, DNSKEY key tags 43293)")} + webOk);
    // Signed at lab start with a new key: the tag comes from its DS.
    add("signed.test: signed, the DS matches", "signed.test", O::Healthy, {},
        QStringList{line("+ All 2 name server addresses answer with serial 1"),
                    QStringLiteral("+ DNSSEC: DS matches DNSKEY ") + dsTag("signed.test")}
            + webOk)
        .notRunBy[F::Windows] = datedRows;
    {
        // A computer whose clock runs a month ahead: every signature of the
        // chain looks expired (the root's first: the lab signs it for 30
        // days), and the rows blame the clock, not the zone (the web
        // server's Date header tells). 30 days, 30 min and 20 s:
        // away from a minute's edge, whatever the second of the Date header.
        Case &c = add("signed.test, this computer's clock a month ahead", "signed.test", O::Problems,
                      {warning("clock-off", {line("720 ч 31 мин")})},
                      {line("+ DNSSEC: DS matches DNSKEY *"),
                       line("- DNSSEC of signed.test is bogus: signature of . DNSKEY expired on *"),
                       line("- DNSSEC dates of signed.test not judged: this computer's clock is off by 30 d 0 h"),
                       line("- This computer's clock is *")});
        c.clockOffsetSeconds = (30 * 24 * 60 + 30) * 60 + 20;
        c.notRunBy[F::Check] = checkRunsABatch;
    }
    // Chains validated from the root by every front end, Windows (libcrypto
    // cross-built) included; tst_diagnosis's dnssec table holds every case,
    // each against the lab's validating resolver.
    add("alg15.test: signed with Ed25519", "alg15.test", O::Healthy, {},
        {line("+ DNSSEC of alg15.test validates from the root (. > test > alg15.test)")});
    add("ds-sha384.test: a DS of digest type 4", "ds-sha384.test", O::Healthy, {},
        {line("+ DNSSEC: DS matches DNSKEY *"), line("+ DNSSEC of ds-sha384.test validates from the root (. > test > ds-sha384.test)")});
    add("signed-n3.ru: signed, under the NSEC3 parent", "signed-n3.ru", O::Healthy, {},
        {line("+ DNSSEC of signed-n3.ru validates from the root (. > ru > signed-n3.ru)")});
    add("dnssec-badsig.test: a damaged signature over www", "dnssec-badsig.test", O::Problems,
        {error("dnssec-bad-signature", {QStringLiteral("dnssec-badsig.test"), QStringLiteral("www.dnssec-badsig.test A")})},
        {line("- DNSSEC of dnssec-badsig.test is bogus: bad signature over www.dnssec-badsig.test A")});

    // Name servers as resolvers meet them, each beside nsa (which serves
    // the zone as it should): the verdict follows what resolvers do.
    add("noaa.test: a name server that answers without AA", "noaa.test", O::Problems,
        {ofHosting(warning("ns-not-aa", {QStringLiteral("ns-noaa.orvena.ru"), QStringLiteral("127.0.11.4"), QStringLiteral("noaa.test")}))},
        QStringList{line("Resolving noaa.test IN SOA at ns-noaa.orvena.ru(127.0.11.4)"),
                    line("- ns-noaa.orvena.ru(127.0.11.4) answers for noaa.test without AA"),
                    line("+ ns-noaa.orvena.ru(127.0.11.4) NS server IP belongs to Orvena")}
            + webOk);
    add("recursive-ns.test: a resolver named as a server of the zone", "recursive-ns.test", O::Problems,
        {ofHosting(warning("ns-recursive",
                           {QStringLiteral("ns-recursive.orvena.ru"), QStringLiteral("127.0.11.5"), QStringLiteral("recursive-ns.test")}))},
        QStringList{line("Resolving recursive-ns.test IN SOA at ns-recursive.orvena.ru(127.0.11.5)"),
                    line("- ns-recursive.orvena.ru(127.0.11.5) is a recursive server, not a server of recursive-ns.test"),
                    line("+ ns-recursive.orvena.ru(127.0.11.5) NS server IP belongs to Orvena")}
            + webOk);
    add("noedns.test: a name server that drops queries with EDNS", "noedns.test", O::Problems,
        {ofHosting(warning("ns-no-edns", {QStringLiteral("ns-noedns.orvena.ru"), QStringLiteral("127.0.11.6")}))},
        QStringList{line("Resolving noedns.test IN SOA at ns-noedns.orvena.ru(127.0.11.6)"),
                    line("dns: 127.0.11.6 does not speak EDNS, asking again without it"),
                    line("- ns-noedns.orvena.ru(127.0.11.6) does not speak EDNS")}
            + webOk);
    add("notcp.test: a name server that refuses TCP", "notcp.test", O::Problems,
        {ofHosting(warning("ns-no-tcp", {QStringLiteral("ns-notcp.orvena.ru"), QStringLiteral("127.0.11.7")}))},
        QStringList{line("dns: Connection refused by 127.0.11.7"),
                    line("- ns-notcp.orvena.ru(127.0.11.7) does not answer over TCP")}
            + webOk);
    // The test programs are no lab build: a unique-local address is no IPv6
    // connectivity to them, so the address is listed and not asked.
    add("v6ns.test: a name server with only an IPv6 address", "v6ns.test", O::Healthy, {},
        QStringList{line("- ns6.orvena.ru(fd77::11:8) not checked over IPv6: this computer has no IPv6 connectivity"),
                    line("+ All 1 name server addresses answer with serial 1"),
                    line("+ ns6.orvena.ru(fd77::11:8) NS server IP belongs to Orvena")}
            + webOk);
    // A load balancer's own zone below the domain's: the chain is followed
    // into it (a CNAME beside the address behind it, as for www.cname.test).
    add("www.cname-sub.test: a CNAME into a delegated subzone", "www.cname-sub.test", O::Problems, {warning("a-and-cname")},
        QStringList{line("Running test for www.cname-sub.test"),
                    line("dns: CNAME target www.lb.cname-sub.test is delegated, following it"),
                    line("+ NS records at ISP DNS are up to date"),
                    line("Resolving www.lb.cname-sub.test IN A at nsa.orvena.ru(127.0.11.1)"),
                    line("+ A record at ISP DNS is up to date"), line("+ A record IP(127.0.80.1) belongs to Orvena"),
                    line("- both A and CNAME found")}
            + httpOk);

    // The web server's answer: every redirect a browser follows (as a PHP
    // header('Location: ...') sends it).
    add("redirect301.test: 301 then 200", "redirect301.test", O::Healthy, {},
        {line("Sending HTTP request..."), line("+ HTTP Response code is 301 Moved Permanently"),
         line("Sending HTTP request to http://redirect301.test/home..."), line("HTTP request finished in *"),
         line("+ HTTP Response code is 200 Ok"), line("Sending HTTP request to https://redirect301.test/..."), httpsToo});
    add("redirect302.test: 302 then 200", "redirect302.test", O::Healthy, {},
        {line("Sending HTTP request..."), line("+ HTTP Response code is 302 Found"),
         line("Sending HTTP request to http://redirect302.test/home..."), line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("redirect303.test: 303 then 200", "redirect303.test", O::Healthy, {},
        {line("+ HTTP Response code is 303 See Other"), line("Sending HTTP request to http://redirect303.test/home..."),
         line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("redirect307.test: 307 then 200", "redirect307.test", O::Healthy, {},
        {line("+ HTTP Response code is 307 Temporary Redirect"), line("Sending HTTP request to *"),
         line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("redirect308.test: 308 then 200", "redirect308.test", O::Healthy, {},
        {line("+ HTTP Response code is 308 Permanent Redirect"), line("Sending HTTP request to http://redirect308.test/home..."),
         line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("mixed-chain.test: 302, 303, 308, then 200", "mixed-chain.test", O::Healthy, {},
        {line("+ HTTP Response code is 302 Found"), line("Sending HTTP request to http://mixed-chain.test/step1..."),
         line("+ HTTP Response code is 303 See Other"), line("Sending HTTP request to /step2..."),
         line("+ HTTP Response code is 308 Permanent Redirect"), line("Sending HTTP request to http://mixed-chain.test/home..."),
         line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("port8080.test: redirect to another port", "port8080.test", O::Healthy, {},
        {line("Sending HTTP request to http://port8080.test:8080/..."), line("+ HTTP Response code is 200 Ok"), httpsToo});

    // A Location a browser does not open as a page is not requested at all.
    const struct
    {
        const char *name;
        const char *domain;
        const char *target;
    } unsupported[] = {
        {"to-ftp.test: redirect to ftp:", "to-ftp.test", "ftp://to-ftp.test/pub/"},
        {"to-file.test: redirect to file:", "to-file.test", "file:///etc/passwd"},
        {"to-data.test: redirect to data:", "to-data.test", "data:text/plain;base64,aGk="},
        {"to-javascript.test: redirect to javascript:", "to-javascript.test", "javascript:alert(1)"},
    };
    for (const auto &u : unsupported) {
        add(u.name, u.domain, O::Problems, {error("http-redirect-unsupported", {QLatin1String(u.target)})},
            {QStringLiteral("- Redirect to an unsupported address: ") + QLatin1String(u.target)});
    }

    // A failed page, named by its cause.
    add("forbidden.test: 403", "forbidden.test", O::Problems, {error("http-forbidden")}, {line("- HTTP Response code is 403")});
    add("notfound.test: 404", "notfound.test", O::Problems, {error("http-not-found")}, {line("- HTTP Response code is 404")});
    add("servererror.test: 500", "servererror.test", O::Problems, {error("http-server-error", {QStringLiteral("500")})},
        {line("- HTTP Response code is 500")});
    add("unavailable.test: 503", "unavailable.test", O::Problems, {error("http-server-error", {QStringLiteral("503")})},
        {line("- HTTP Response code is 503")});
    add("gone.test: another status", "gone.test", O::Problems, {error("http-status", {QStringLiteral("410")})},
        {line("- HTTP Response code is 410")});
    add("to-nowhere.test: redirect to a name in no zone", "to-nowhere.test", O::Problems,
        {redirected(error("http-host-not-found", {QStringLiteral("nowhere.test")}), "to-nowhere.test", "http://nowhere.test/")},
        {line("+ HTTP Response code is 302 Found"), line("Sending HTTP request to http://nowhere.test/..."), failed, noStatus});
    add("to-port.test: redirect to a port that refuses", "to-port.test", O::Problems,
        {redirected(error("http-refused", {QStringLiteral("to-port.test:8081")}), "to-port.test", "http://to-port.test:8081/")},
        {line("Sending HTTP request to http://to-port.test:8081/..."), failed, noStatus});
    add("nolocation.test: 301 without Location", "nolocation.test", O::Problems, {error("http-no-location")},
        {line("+ HTTP Response code is 301 Moved Permanently"), line("No 'Location' header - giving up"),
         line("- HTTP Response code is 301")});
    {
        QStringList loop{line("Sending HTTP request..."), line("+ HTTP Response code is 301 Moved Permanently")};
        for (int i = 0; i < 10; ++i)
            loop << line("Sending HTTP request to http://loop.test/...");
        loop << line("Max redirection depth is reached - giving up") << line("- HTTP Response code is 301");
        add("loop.test: endless redirects, ten followed", "loop.test", O::Problems, {error("http-redirect-loop")}, loop);
    }
    add("chain9.test: nine redirects then 200", "chain9.test", O::Healthy, {},
        {line("Sending HTTP request to http://chain9.test/9..."), line("+ HTTP Response code is 200 Ok"), httpsToo});
    // Ten redirects are followed; only an eleventh is too many.
    add("chain10.test: the tenth redirect answers 200", "chain10.test", O::Healthy, {},
        {line("Sending HTTP request to http://chain10.test/10..."), line("+ HTTP Response code is 200 Ok"), httpsToo});
    // The target is asked as it stands: https, port 8443 (where nothing
    // listens) and the query.
    add("https.test: https Location with a port and a query", "https.test", O::Problems,
        {redirected(error("http-refused", {QStringLiteral("https.test:8443")}), "https.test", "https://https.test:8443/home?from=front")},
        {line("Sending HTTP request to https://https.test:8443/home?from=front..."), failed, noStatus});
    add("relative-root.test: relative Location", "relative-root.test", O::Healthy, {},
        {line("Sending HTTP request to /index.php..."), line("+ HTTP Response code is 200 Ok"), httpsToo});
    add("to-refused.test: redirect to a host that refuses", "to-refused.test", O::Problems,
        {redirected(error("http-refused", {QStringLiteral("refused.test")}), "to-refused.test", "http://refused.test/")},
        {line("Sending HTTP request to http://refused.test/..."), failed, noStatus});
    add("noweb.test: no web server at the address", "noweb.test", O::Problems,
        {error("http-refused", {QStringLiteral("noweb.test")})},
        {line("+ A record IP(127.0.80.251) belongs to Orvena"), line("Sending HTTP request..."), failed, noStatus});
    {
        Case &c = add("silent.test: a web server that never answers", "silent.test", O::Problems,
                      {error("http-timeout", {QStringLiteral("silent.test")})},
                      {line("- HTTP request failed: no response within 15000 ms"), noStatus});
        c.notRunBy[F::Window] = c.notRunBy[F::Check] = c.notRunBy[F::Windows] = slowBound;
    }
    {
        // Every redirect answers just inside one request's bound; the
        // chain's own bound ends it during the third request.
        Case &c = add("slow-chain.test: each redirect takes 14 s", "slow-chain.test", O::Problems,
                      {error("http-chain-slow")},
                      {line("+ HTTP Response code is 301 Moved Permanently"), line("Sending HTTP request to http://slow-chain.test/next..."),
                       line("+ HTTP Response code is 301 Moved Permanently"), line("Sending HTTP request to http://slow-chain.test/next..."),
                       line("- Redirect chain took longer than 30 s, giving up")});
        c.notRunBy[F::Window] = c.notRunBy[F::Check] = c.notRunBy[F::Windows] = slowChain;
    }

    // The look at https after plain http (the TLS sites, their authority in
    // the lab's trust store), then an https step of the redirect chain.
    const auto followUp = [&](const char *host, const QString &last) {
        return QStringList{QStringLiteral("Running test for ") + QLatin1String(host), line("+ HTTP Response code is 200 Ok"),
                           QStringLiteral("Sending HTTP request to https://%1/...").arg(QLatin1String(host)),
                           line("HTTP request finished in *"), last};
    };
    const auto validUntil = [&](const char *host) {
        return QStringLiteral("+ HTTPS certificate of %1 is valid until %2 (issued for %1, www.%1)")
            .arg(QLatin1String(host), isoDate(expiry(host)));
    };
    add("secure.test: a valid certificate", "secure.test", O::Healthy, {},
        followUp("secure.test", validUntil("secure.test")) + QStringList{httpsToo})
        .notRunBy[F::Windows] = datedRows;
    {
        // https:// typed: the domain is checked, its chain starts at
        // http://, and the look at https still comes.
        Case &c = add("https://secure.test/login typed", "secure.test", O::Healthy, {},
                      {line("Running test for secure.test"), line("Sending HTTP request..."), line("+ HTTP Response code is 200 Ok"),
                       line("Sending HTTP request to https://secure.test/..."), line("+ HTTPS certificate of secure.test is valid until *"),
                       httpsToo});
        c.typed = QStringLiteral("https://secure.test/login");
        c.notRunBy[F::Worker] = c.notRunBy[F::Windows] = typedReading;
    }
    add("expired.test: the certificate expired", "expired.test", O::Problems,
        {error("tls-expired", {QStringLiteral("expired.test"), rowDate(expiry("expired.test"))})},
        followUp("expired.test", QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test"))))
        .notRunBy[F::Windows] = datedRows;
    add("notyet.test: the certificate is not valid yet", "notyet.test", O::Problems,
        {error("tls-not-yet-valid", {QStringLiteral("notyet.test"), rowDate(start("notyet.test"))})},
        followUp("notyet.test", QStringLiteral("- HTTPS certificate of notyet.test is not valid before ") + isoDate(start("notyet.test"))))
        .notRunBy[F::Windows] = datedRows;
    add("wrongname.test: issued for another name", "wrongname.test", O::Problems,
        {error("tls-name-mismatch", {QStringLiteral("wrongname.test"), QStringLiteral("other-name.test, www.other-name.test")})},
        followUp("wrongname.test", line("- HTTPS certificate of wrongname.test is issued for other-name.test, www.other-name.test")));
    add("selfsigned.test: self-signed", "selfsigned.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("selfsigned.test")})},
        followUp("selfsigned.test",
                 line("- HTTPS certificate of selfsigned.test is not issued by a trusted authority (self-signed)")));
    add("selfsigned-leaf.test: self-signed, its key may not sign certificates", "selfsigned-leaf.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("selfsigned-leaf.test")})},
        followUp("selfsigned-leaf.test",
                 line("- HTTPS certificate of selfsigned-leaf.test is not issued by a trusted authority (self-signed)")));
    add("unknownca.test: an unknown authority", "unknownca.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("unknownca.test")})},
        followUp("unknownca.test",
                 line("- HTTPS certificate of unknownca.test is not issued by a trusted authority (Unknown Lab Issuing CA)")));
    add("nochain.test: the intermediate is missing", "nochain.test", O::Problems,
        {error("tls-chain-incomplete", {QStringLiteral("nochain.test")})},
        followUp("nochain.test", line("- HTTPS certificate chain of nochain.test is incomplete")))
        .notRunBy[F::Windows] = windowsFetchesIssuers;
    // A leaf sent alone: the chain is incomplete only when the issuer the
    // leaf names (Authority Information Access), fetched, chains to the
    // trust store; naming none, or an issuer nobody trusts, is an
    // authority nobody trusts.
    add("nochain-noaia.test: the intermediate is missing and not named", "nochain-noaia.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("nochain-noaia.test")})},
        followUp("nochain-noaia.test",
                 line("- HTTPS certificate of nochain-noaia.test is not issued by a trusted authority (Orvena Lab Issuing CA)")));
    add("unknownca-leaf.test: an unknown authority's leaf alone, naming no issuer", "unknownca-leaf.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("unknownca-leaf.test")})},
        followUp("unknownca-leaf.test",
                 line("- HTTPS certificate of unknownca-leaf.test is not issued by a trusted authority (Unknown Lab Issuing CA)")));
    add("unknownca-aia.test: an unknown authority's leaf alone, naming its intermediate", "unknownca-aia.test", O::Problems,
        {error("tls-untrusted", {QStringLiteral("unknownca-aia.test")})},
        followUp("unknownca-aia.test",
                 line("- HTTPS certificate of unknownca-aia.test is not issued by a trusted authority (Unknown Lab Issuing CA)")))
        .notRunBy[F::Windows] = windowsJudgesFetchedIssuers;
    add("expiring.test: expires in 5 days", "expiring.test", O::Problems,
        {warning("tls-expiring", {QStringLiteral("expiring.test"), rowDate(expiry("expiring.test")), QStringLiteral("5")})},
        followUp("expiring.test", validUntil("expiring.test")) + QStringList{httpsToo})
        .notRunBy[F::Windows] = datedRows;
    {
        const QString words = handshake("tls10.test");
        // The row names the cause in Russian; the backend's words are the log's.
        add("tls10.test: TLS 1.0 only", "tls10.test", O::Problems, {error("tls-old-protocol", {QStringLiteral("tls10.test")})},
            followUp("tls10.test", QStringLiteral("- TLS handshake with tls10.test failed: ") + words))
            .notRunBy[F::Windows] = backendWords;
    }
    add("httponly.test: plain http only, 443 refused", "httponly.test", O::Problems, {warning("https-missing")},
        followUp("httponly.test", line("- HTTPS is not set up")));
    {
        // Port 443 accepts and never answers: browsers that go to https hang.
        Case &c = add("https-silent.test: http answers, 443 never does", "https-silent.test", O::Problems,
                      {warning("https-timeout")},
                      followUp("https-silent.test", line("- HTTPS request failed: no response within 15000 ms")));
        c.notRunBy[F::Window] = c.notRunBy[F::Check] = c.notRunBy[F::Windows] = slowBound;
    }
    add("tohttps.test: http moves to https, valid", "tohttps.test", O::Healthy, {},
        {line("+ HTTP Response code is 301 Moved Permanently"), line("Sending HTTP request to https://tohttps.test/..."),
         line("HTTP request finished in *"), validUntil("tohttps.test"), line("+ HTTP Response code is 200 Ok")})
        .notRunBy[F::Windows] = datedRows;
    add("to-expired.test: http moves to an expired https", "to-expired.test", O::Problems,
        {worded(error("tls-expired", {QStringLiteral("to-expired.test"), QStringLiteral("https://expired.test/"),
                                      QStringLiteral("expired.test"), rowDate(expiry("expired.test"))}),
                "tls-expired-redirected")},
        {line("+ HTTP Response code is 301 Moved Permanently"), line("Sending HTTP request to https://expired.test/..."),
         line("HTTP request finished in *"), QStringLiteral("- HTTPS certificate of expired.test expired on ") + isoDate(expiry("expired.test"))})
        .notRunBy[F::Windows] = datedRows;
    {
        // The 15 s bound holds for a handshake that never ends, too.
        Case &c = add("to-slowtls.test: http moves to an https peer that never answers", "to-slowtls.test", O::Problems,
                      {redirected(error("http-timeout", {QStringLiteral("slowtls.test")}), "to-slowtls.test", "https://slowtls.test/")},
                      {line("+ HTTP Response code is 301 Moved Permanently"), line("Sending HTTP request to https://slowtls.test/..."),
                       line("HTTP request finished in *"), line("- HTTP request failed: no response within 15000 ms"), noStatus});
        c.notRunBy[F::Window] = c.notRunBy[F::Check] = c.notRunBy[F::Windows] = slowBound;
    }

    // The public resolvers' view, asked as a validating stub asks (EDNS
    // with DO): RemoteLab's resolvers and the lab's validating one.
    const auto outside = [&](Case &c, const char *resolvers) {
        c.publicResolvers = QLatin1String(resolvers);
        c.notRunBy[F::Check] = c.notRunBy[F::Windows] = settingsAtRunTime;
    };
    const auto publicLine = [](const char *name, const char *address, const char *answer) {
        return QStringLiteral("Public resolver %1 (%2): %3").arg(QLatin1String(name), QLatin1String(address), QLatin1String(answer));
    };
    outside(add("good.test: a public resolver that drops EDNS", "good.test", O::Healthy, {},
                {publicLine("Lab A", "127.0.55.1", "NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.1; AAAA none"),
                 publicLine("Lab E", "127.0.55.3", "NS ns1.orvena.ru, ns2.orvena.ru; A 127.0.80.1; AAAA none"),
                 line("- Public resolver Lab E (127.0.55.3) does not take EDNS; asked again without it")}),
            "Lab A=127.0.55.1;Lab E=127.0.55.3");
    {
        // The zone's DS names a key that signs nothing: a real validator
        // turns the zone away, as the program's own validation does.
        const QString tag = dsTag("dnssec-keyroll.test");
        outside(add("dnssec-keyroll.test: a validating public resolver refuses the zone", "dnssec-keyroll.test", O::Problems,
                    {error("dnssec-key-not-signing", {QStringLiteral("dnssec-keyroll.test"), tag})},
                    {QStringLiteral("- DNSSEC of dnssec-keyroll.test is bogus: DNSKEY not signed by the key of DS ") + tag,
                     publicLine("Lab A", "127.0.55.1", "NS nsa.orvena.ru, nsb.orvena.ru; A 127.0.80.1; AAAA none"),
                     publicLine("Lab V", "127.0.53.5", "NS SERVFAIL; A SERVFAIL; AAAA SERVFAIL"),
                     line("- Public resolver Lab V refuses dnssec-keyroll.test (SERVFAIL): DNSSEC validation fails there")}),
                "Lab A=127.0.55.1;Lab V=127.0.53.5");
    }
    // Secure at both: the validator answers, and nothing is added.
    outside(add("signed.test: a validating public resolver agrees", "signed.test", O::Healthy, {},
                {line("+ DNSSEC of signed.test validates from the root (. > test > signed.test)"),
                 publicLine("Lab V", "127.0.53.5", "NS nsa.orvena.ru, nsb.orvena.ru; A 127.0.80.1; AAAA none")}),
            "Lab V=127.0.53.5");

    {
        // A network that lets DNS out only through its own resolver: the
        // run goes through the ISP's, leaves out what needs the zone's own
        // servers, and checks the site as usual.
        const QString notAsked = line(": the root servers do not answer from this network");
        Case &c = add("good.test: the root servers do not answer, the ISP's resolver does", "good.test", O::Problems,
                      {warning("outbound-dns-blocked")},
                      QStringList{line("Running test for good.test"),
                                  line("- The root servers do not answer from this network; checking through the ISP's resolver only"),
                                  line("Provider NS lookup result:\n*"),
                                  line("- NS records not compared with the zone's own") + notAsked,
                                  line("- Name servers and DNSSEC not checked") + notAsked,
                                  line("- Name server addresses not checked") + notAsked,
                                  line("Provider A lookup result:\n*"),
                                  line("- A records not compared with the zone's own") + notAsked}
                          + webOk + QStringList{line("Site at 127.0.80.1 answers 200")});
        c.rootsSilent = true;
        c.notRunBy[F::Check] = c.notRunBy[F::Windows] = settingsAtRunTime;
    }

    // Runs that end early: the message (the window's box, orvena-check's
    // error), and the same as the report's one row.
    const auto early = [&](const char *name, const char *domain, const char *code, const QString &last) -> Case & {
        Case &c = add(name, domain, O::Undiagnosed, {error(code)}, {QStringLiteral("Running test for ") + QLatin1String(domain), last});
        c.earlyEnd = QLatin1String(code);
        return c;
    };
    early("free.test: not delegated", "free.test", "not-delegated", line("domain is not delegated"));
    early("lame.test: servers do not serve the zone", "lame.test", "zone-no-answer",
          line("Recursive NS lookup failed though domain is delegated"));

    // What is typed is what is checked.
    {
        Case &c = add("typed with scheme, user, port and path", "redirect301.test", O::Healthy, {},
                      {line("Running test for redirect301.test")});
        c.typed = QStringLiteral("  HTTPS://admin@Redirect301.test:8080/wp-admin/?x=1#top ");
        c.notRunBy[F::Worker] = c.notRunBy[F::Windows] = typedReading;
    }
    {
        Case &c = early("typed cyrillic name", "xn--80atc1g.xn--p1ai", "not-delegated", line("domain is not delegated"));
        c.typed = QString::fromUtf8("ёлка.рф");
    }

    // Every path a visitor takes: the other of the domain and www, every
    // address over http and https (the certificate judged at each), CAA, and
    // the registration at the registry (the .ru registry's WHOIS, RDAP at
    // rdap.lab). The registry's dates count from the lab's start (an hour
    // on top keeps the whole days), a run takes seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    add("nowww.test: no www record", "nowww.test", O::Problems, {warning("www-missing", {QStringLiteral("nowww.test")})},
        {line("+ A record IP(127.0.80.1) belongs to Orvena"), line("- www.nowww.test is not in DNS")});
    add("wwwonly.test: www only, the domain has no address", "wwwonly.test", O::Problems,
        {error("no-address"), error("http-host-not-found", {QStringLiteral("wwwonly.test")}),
         warning("apex-missing", {QStringLiteral("wwwonly.test")})},
        {line("- no A or CNAME records found"), line("+ www.wwwonly.test is in DNS: 127.0.80.1"),
         line("Sending HTTP request to http://www.wwwonly.test/..."),
         line("+ HTTPS certificate of www.wwwonly.test is valid until *")})
        .shown = {error("site-no-address", {QStringLiteral("wwwonly.test")}),
                  warning("apex-missing", {QStringLiteral("wwwonly.test")})};
    add("apexcert.test: a certificate for the domain without www", "apexcert.test", O::Problems,
        {error("tls-name-mismatch", {QStringLiteral("www.apexcert.test"), QStringLiteral("apexcert.test")})},
        {line("+ HTTPS certificate of apexcert.test is valid until *"), httpsToo,
         line("Sending HTTP request to https://www.apexcert.test/..."),
         line("- HTTPS certificate of www.apexcert.test is issued for apexcert.test")});
    add("half-tls.test: the second address serves an expired certificate", "half-tls.test", O::Problems,
        {warning("a-many"),
         error("tls-expired", {Advice::text(QStringLiteral("tls-host-at-address"), {QStringLiteral("half-tls.test"), QStringLiteral("127.0.83.22")}),
                               rowDate(expiry("half-tls-old.test"))})},
        {line("+ HTTPS certificate of half-tls.test is valid until *"), line("Site at 127.0.83.21 answers 200"),
         line("Site at 127.0.83.22 answers 200"), line("HTTPS site at 127.0.83.21 answers 200 (certificate valid until *"),
         QStringLiteral("HTTPS site at 127.0.83.22: HTTPS certificate of half-tls.test expired on ") + isoDate(expiry("half-tls-old.test"))})
        .notRunBy[F::Windows] = datedRows;
    // Without IPv6 here (the lab as it stands) the AAAA address is left out;
    // tst_diagnosis ipv6AddressThatRefuses gives the lab the address.
    add("v6-refused.test: an AAAA address, no IPv6 here", "v6-refused.test", O::Healthy, {},
        {line("- fd77::80:1 not checked over IPv6: this computer has no IPv6 connectivity"),
         line("Site at 127.0.80.1 answers 200")});
    add("renew-late.test: a 90-day certificate with 20 days left", "renew-late.test", O::Problems,
        {warning("tls-renewal-overdue", {QStringLiteral("renew-late.test"), rowDate(expiry("renew-late.test"))})},
        {QStringLiteral("+ HTTPS certificate of renew-late.test is valid until %1*").arg(isoDate(expiry("renew-late.test")))})
        .notRunBy[F::Windows] = datedRows;
    add("renew-ok.test: a 90-day certificate with 40 days left", "renew-ok.test", O::Healthy, {},
        {line("+ HTTPS certificate of renew-ok.test is valid until *"), httpsToo});
    add("caa-other.test: CAA for another authority only", "caa-other.test", O::Problems,
        {warning("caa-blocks", {QStringLiteral("caa-other.test"), QStringLiteral("otherca.example"),
                                QStringLiteral("0 issue \"letsencrypt.org\"")})},
        {line("CAA records of caa-other.test:\n*"),
         line("- CAA of caa-other.test permits none of the hosting's certificate authorities (letsencrypt.org)")});
    add("caa-ok.test: CAA that permits the hosting's authority", "caa-ok.test", O::Healthy, {},
        {line("+ CAA of caa-ok.test permits the hosting's certificate authority")});
    add("reg-soon.ru: registration ending in 10 days", "reg-soon.ru", O::Problems,
        {warning("domain-expiring", {QStringLiteral("reg-soon.ru"), rowDate(now.addDays(10).addSecs(3600)), QStringLiteral("10")})},
        {line("- Registration of reg-soon.ru ends on *")})
        .notRunBy[F::Windows] = datedRows;
    add("reg-lapsed.ru: past paid-till", "reg-lapsed.ru", O::Problems,
        {error("domain-expired", {QStringLiteral("reg-lapsed.ru"), rowDate(now.addDays(-5).addSecs(3600)),
                                  now.addDays(25).toString(QStringLiteral("dd.MM.yyyy"))})},
        {line("- Registration of reg-lapsed.ru ends on *")})
        .notRunBy[F::Windows] = datedRows;
    add("reg-ok.ru: registration paid for long", "reg-ok.ru", O::Healthy, {},
        {line("+ Domain reg-ok.ru is registered until *")});
    add("rdap-soon.test: RDAP, registration ending in 20 days", "rdap-soon.test", O::Problems,
        {warning("domain-expiring", {QStringLiteral("rdap-soon.test"), rowDate(now.addDays(20).addSecs(3600)), QStringLiteral("20")})},
        {line("Asking RDAP: https://rdap.lab/rdap/domain/rdap-soon.test"), line("- Registration of rdap-soon.test ends on *")})
        .notRunBy[F::Windows] = datedRows;

    return table;
}

int exitStatus(const Case &c)
{
    if (c.outcome == Outcome::Undiagnosed)
        return 3;
    int status = 0;
    for (const ExpectedRow &row : c.rows) {
        if (row.severity == Finding::Severity::Error)
            return 2;
        if (row.severity == Finding::Severity::Warning)
            status = 1;
    }
    return status;
}

QList<ProxyCase> proxyCases()
{
    const QString proxy = QStringLiteral("127.0.87.1:3128");
    const QString down = QStringLiteral("127.0.87.2:3128");
    const QString through = line("Proxy server %1 from this computer's settings: the site is asked through it");
    const QString direct = line("Sending HTTP request to http://good.test/ directly, without the proxy...");
    const QString denied = line("- Proxy server %1 does not pass the request: %2");
    return {
        // refused.test's own address refuses every connection: only the
        // proxy reaches its site. Port 443 answers neither way.
        {QStringLiteral("site reached only through the proxy"), QStringLiteral("refused.test"), proxy,
         {warning("https-missing")},
         {line("Sending HTTP request..."), through.arg(proxy), line("HTTP request finished in *"),
          line("+ HTTP Response code is 200 Ok")},
         {line("GET http://refused.test/ HTTP/1.1")}},
        {QStringLiteral("proxy refuses the site"), QStringLiteral("good.test"), proxy,
         {error("proxy-failed", {proxy, QStringLiteral("HTTP 403 Forbidden")})},
         {line("Sending HTTP request..."), through.arg(proxy), direct, denied.arg(proxy, QStringLiteral("HTTP 403 Forbidden")),
          line("HTTP request finished in *"), line("+ HTTP Response code is 200 Ok"), line("+ HTTPS works too")},
         {line("GET http://good.test/ HTTP/1.1")}},
        {QStringLiteral("proxy down"), QStringLiteral("good.test"), down,
         {error("proxy-failed", {down, QStringLiteral("Connection refused")})},
         {line("Sending HTTP request..."), through.arg(down), direct, denied.arg(down, QStringLiteral("Connection refused")),
          line("+ HTTP Response code is 200 Ok"), line("+ HTTPS works too")},
         {}},
    };
}

} // namespace LabScenarios
