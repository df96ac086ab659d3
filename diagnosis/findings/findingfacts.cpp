#include "findingfacts.h"

#include "advice.h"

#include <algorithm>
#include <iterator>

namespace {

struct Row
{
    const char *code;
    const char *name;
    const char *meaning;
};

// Shared meanings, so that one fact reads the same wherever it appears.
constexpr char url[] = "string: the URL of the request that gave the finding";
constexpr char status[] = "number: the HTTP status of the response, 0 when none came";
constexpr char httpError[] = "string: why the request got no response (the network library's text); only when none came";
constexpr char tlsHost[] = "string: the host as the row names it, with \":port\" when the port is not 443";
constexpr char zone[] = "string: the zone checked";
constexpr char address[] = "string: the IPv4 or IPv6 address";
constexpr char server[] = "string: the name server's host name";
constexpr char records[] = "array of objects {name, type, value}: the answer's records, sorted, TTLs left out";
constexpr char negative[] = "boolean: the ISP keeps an answer without records (its copy lives for the SOA's negative TTL)";
constexpr char secondsLeft[] = "number: seconds until the ISP's copy expires";
constexpr char expires[] = "string: when the ISP's copy expires, ISO 8601 UTC";
constexpr char dnssecChain[] = "string: the zones validated from the root, as \". > test > good.test\"";
constexpr char dnssecReason[] = "string: the first fault found, as the log line names it";
constexpr char dnssecSubject[] = "string: the owner and type of the record set at fault, as \"good.test A\"";

// One row per fact, grouped by code in catalogue order. A code the run
// gives facts to and that is missing here fails the suites that read the
// runs' facts (tests/cli).
const Row table[] = {
    {"not-delegated", "domain", "string: the domain whose delegation was looked for"},
    {"zone-no-answer", "domain", "string: the domain whose zone gave no answer"},
    {"dns-no-answer", "domain", "string: the zone being looked up when no server answered"},
    {"ns-cache-stale", "recursive", records},
    {"ns-cache-stale", "provider", records},
    {"ns-cache-stale", "ispCopyNegative", negative},
    {"ns-cache-stale", "ispCopySecondsLeft", secondsLeft},
    {"ns-cache-stale", "ispCopyExpires", expires},
    {"a-cache-stale", "recursive", records},
    {"a-cache-stale", "provider", records},
    {"a-cache-stale", "ispCopyNegative", negative},
    {"a-cache-stale", "ispCopySecondsLeft", secondsLeft},
    {"a-cache-stale", "ispCopyExpires", expires},
    {"ns-no-answer", "server", server},
    {"ns-no-answer", "address", address},
    {"ns-no-answer", "zone", zone},
    {"ns-not-authoritative", "server", server},
    {"ns-not-authoritative", "address", address},
    {"ns-not-authoritative", "zone", zone},
    {"ns-not-aa", "server", server},
    {"ns-not-aa", "address", address},
    {"ns-not-aa", "zone", zone},
    {"ns-recursive", "server", server},
    {"ns-recursive", "address", address},
    {"ns-recursive", "zone", zone},
    {"ns-empty-reply", "server", server},
    {"ns-empty-reply", "address", address},
    {"ns-empty-reply", "zone", zone},
    {"ns-no-edns", "server", server},
    {"ns-no-edns", "address", address},
    {"ns-no-edns", "zone", zone},
    {"ns-no-tcp", "server", server},
    {"ns-no-tcp", "address", address},
    {"ns-no-tcp", "zone", zone},
    {"ns-no-ipv4", "zone", zone},
    {"ns-no-ipv4", "addresses", "array of strings: every address of every name server of the zone, all IPv6"},
    {"zone-unusable", "zone", zone},
    {"ns-lame-for-type", "server", server},
    {"ns-lame-for-type", "address", address},
    {"ns-lame-for-type", "zone", zone},
    {"ns-lame-for-type", "type", "string: the record type the server answers with a referral instead of records (A or AAAA)"},
    {"soa-serial-differs", "serials", "object: name server host name -> the SOA serial it gives (number)"},
    {"ns-parent-differs", "parent", "array of strings: the NS names the parent zone (the registrar) gives, sorted"},
    {"ns-parent-differs", "zone", "array of strings: the NS names the zone itself gives, sorted"},
    {"glue-differs", "server", server},
    {"glue-differs", "glue", "array of strings: the addresses the parent gives for it (glue)"},
    {"glue-differs", "zone", "array of strings: the addresses the zone gives for it"},
    {"ds-without-dnskey", "zone", zone},
    {"ds-without-dnskey", "ds", "array of numbers: the key tags of the parent's DS records"},
    {"ds-without-dnskey", "dnskey", "array of numbers: the key tags of the zone's DNSKEY records (empty)"},
    {"ds-no-match", "zone", zone},
    {"ds-no-match", "ds", "array of numbers: the key tags of the parent's DS records"},
    {"ds-no-match", "dnskey", "array of numbers: the key tags of the zone's DNSKEY records"},
    {"ds-no-match", "wantedDs", "string: the DS record of the zone's key, as dig prints it: what the registrar should have"},
    {"dnssec-expired", "zone", zone},
    {"dnssec-expired", "chain", dnssecChain},
    {"dnssec-expired", "reason", dnssecReason},
    {"dnssec-expired", "subject", dnssecSubject},
    {"dnssec-expired", "expired", "string: when the signature expired, ISO 8601 UTC"},
    {"dnssec-not-yet-valid", "zone", zone},
    {"dnssec-not-yet-valid", "chain", dnssecChain},
    {"dnssec-not-yet-valid", "reason", dnssecReason},
    {"dnssec-not-yet-valid", "subject", dnssecSubject},
    {"dnssec-not-yet-valid", "inception", "string: when the signature begins to be valid, ISO 8601 UTC"},
    {"dnssec-expiring", "zone", zone},
    {"dnssec-expiring", "chain", dnssecChain},
    {"dnssec-expiring", "reason", dnssecReason},
    {"dnssec-expiring", "expires", "string: the earliest expiration among the signatures checked, ISO 8601 UTC"},
    {"dnssec-key-not-signing", "zone", zone},
    {"dnssec-key-not-signing", "chain", dnssecChain},
    {"dnssec-key-not-signing", "reason", dnssecReason},
    {"dnssec-key-not-signing", "subject", dnssecSubject},
    {"dnssec-key-not-signing", "ds", "number: the key tag of the parent's DS whose key signs nothing"},
    {"dnssec-bad-signature", "zone", zone},
    {"dnssec-bad-signature", "chain", dnssecChain},
    {"dnssec-bad-signature", "reason", dnssecReason},
    {"dnssec-bad-signature", "subject", dnssecSubject},
    {"dnssec-missing-signature", "zone", zone},
    {"dnssec-missing-signature", "chain", dnssecChain},
    {"dnssec-missing-signature", "reason", dnssecReason},
    {"dnssec-missing-signature", "subject", dnssecSubject},
    {"dnssec-no-denial", "zone", zone},
    {"dnssec-no-denial", "chain", dnssecChain},
    {"dnssec-no-denial", "reason", dnssecReason},
    {"dnssec-no-denial", "subject", dnssecSubject},
    {"clock-off", "offsetSeconds", "number: how far this computer's clock is from the web server's Date header, in seconds (positive: ahead)"},
    {"ns-unresolvable", "server", server},
    {"ns-foreign", "server", server},
    {"ns-foreign", "address", address},
    {"whois-failed", "server", "string: the name server whose address it is; only for a name server's address"},
    {"whois-failed", "address", address},
    {"a-foreign", "address", address},
    {"no-address", "domain", "string: the zone without A and CNAME records"},
    {"a-many", "addresses", "array of strings: the A records' addresses"},
    {"cname-many", "count", "number: how many CNAME records there are"},
    {"a-and-cname", "addresses", "array of strings: the A records' addresses"},
    {"www-missing", "name", "string: the name that is not in DNS (www.<domain>)"},
    {"www-missing", "domain", "string: the delegated domain"},
    {"www-missing", "otherName", "string: the name checked beside the run's own (the missing one)"},
    {"apex-missing", "name", "string: the name that is not in DNS (the domain without www)"},
    {"apex-missing", "domain", "string: the delegated domain"},
    {"apex-missing", "otherName", "string: the name checked beside the run's own (www.<domain>)"},
    {"http-refused", "url", url},
    {"http-refused", "status", status},
    {"http-refused", "error", httpError},
    {"http-timeout", "url", url},
    {"http-timeout", "status", status},
    {"http-timeout", "error", httpError},
    {"http-host-not-found", "url", url},
    {"http-host-not-found", "status", status},
    {"http-host-not-found", "error", httpError},
    {"http-failed", "url", url},
    {"http-failed", "status", status},
    {"http-failed", "error", httpError},
    {"http-forbidden", "url", url},
    {"http-forbidden", "status", status},
    {"http-not-found", "url", url},
    {"http-not-found", "status", status},
    {"http-server-error", "url", url},
    {"http-server-error", "status", status},
    {"http-status", "url", url},
    {"http-status", "status", status},
    {"http-no-location", "url", url},
    {"http-no-location", "status", status},
    {"http-redirect-loop", "url", url},
    {"http-redirect-loop", "status", status},
    {"http-redirect-loop", "redirects", "number: how many redirects were followed"},
    {"proxy-failed", "proxy", "string: the proxy server of this computer's settings, as host:port"},
    {"proxy-failed", "url", url},
    {"proxy-failed", "status", "number: the proxy's own status (403, 407, 502, ...), 0 when it gave none"},
    {"proxy-failed", "error", "string: what the proxy said, as the row gives it (\"HTTP 403 Forbidden\", or the network library's text)"},
    {"http-chain-slow", "url", "string: the URL the chain had reached"},
    {"http-redirect-unsupported", "url", url},
    {"http-redirect-unsupported", "status", status},
    {"http-redirect-unsupported", "location", "string: the redirect's target, as the Location header gave it"},
    {"aaaa-cache-stale", "recursive", records},
    {"aaaa-cache-stale", "provider", records},
    {"aaaa-cache-stale", "ispCopyNegative", negative},
    {"aaaa-cache-stale", "ispCopySecondsLeft", secondsLeft},
    {"aaaa-cache-stale", "ispCopyExpires", expires},
    {"aaaa-foreign", "address", address},
    {"hosts-file-entry", "hostsFile", "string: the hosts file of this computer's system"},
    {"hosts-file-entry", "line", "number: the line of the hosts file, from 1"},
    {"hosts-file-entry", "name", "string: the name the line gives an address"},
    {"hosts-file-entry", "address", "string: the address it gives"},
    {"address-unexplained", "name", "string: the name resolved"},
    {"address-unexplained", "address", "string: the address this computer got that DNS does not give"},
    {"site-new-address-answers", "address", "string: the new address (from the authoritative servers)"},
    {"site-new-address-answers", "ispAddresses", "array of strings: the old addresses the ISP still gives"},
    {"site-new-address-answers", "status", "number: the HTTP status the new address answered with"},
    {"site-new-address-fails", "address", "string: the new address (from the authoritative servers)"},
    {"site-new-address-fails", "ispAddresses", "array of strings: the old addresses the ISP still gives"},
    {"site-new-address-fails", "error", "string: why the request to the new address failed"},
    {"site-address-fails", "address", address},
    {"site-address-fails", "error", "string: why the request to that address failed"},
    {"site-address-fails", "ispAddresses", "array of strings: the addresses the ISP gives; only where they differ"},
    {"tls-expired", "url", url},
    {"tls-expired", "host", tlsHost},
    {"tls-expired", "expiry", "string: the certificate's end of validity, ISO 8601 UTC"},
    {"tls-not-yet-valid", "url", url},
    {"tls-not-yet-valid", "host", tlsHost},
    {"tls-not-yet-valid", "effective", "string: the certificate's start of validity, ISO 8601 UTC"},
    {"tls-name-mismatch", "url", url},
    {"tls-name-mismatch", "host", tlsHost},
    {"tls-name-mismatch", "names", "array of strings: the DNS names the certificate is issued for"},
    {"tls-untrusted", "url", url},
    {"tls-untrusted", "host", tlsHost},
    {"tls-untrusted", "issuer", "string: the issuer's common name, or \"self-signed\""},
    {"tls-untrusted", "issuerUrl", "string: the issuer's certificate URL the leaf names (caIssuers), when it names one"},
    {"tls-chain-incomplete", "url", url},
    {"tls-chain-incomplete", "host", tlsHost},
    {"tls-chain-incomplete", "issuerUrl", "string: the issuer's certificate URL the leaf names (caIssuers), fetched and found to chain to the trust store"},
    {"tls-handshake", "url", url},
    {"tls-handshake", "host", tlsHost},
    {"tls-handshake", "error", "string: why the handshake failed (the TLS library's text)"},
    {"tls-old-protocol", "url", url},
    {"tls-old-protocol", "host", tlsHost},
    {"tls-old-protocol", "error", "string: why the handshake failed (the TLS library's text)"},
    {"tls-expiring", "url", url},
    {"tls-expiring", "host", tlsHost},
    {"tls-expiring", "expiry", "string: the certificate's end of validity, ISO 8601 UTC"},
    {"tls-expiring", "daysLeft", "number: whole days left, at least 1"},
    {"tls-expiring", "names", "array of strings: the DNS names the certificate is issued for"},
    {"tls-renewal-overdue", "url", url},
    {"tls-renewal-overdue", "host", tlsHost},
    {"tls-renewal-overdue", "effective", "string: the certificate's start of validity, ISO 8601 UTC"},
    {"tls-renewal-overdue", "expiry", "string: the certificate's end of validity, ISO 8601 UTC"},
    {"tls-renewal-overdue", "daysLeft", "number: whole days left, at least 1"},
    {"https-missing", "url", url},
    {"https-missing", "host", tlsHost},
    {"https-missing", "error", "string: why nothing answered on port 443"},
    {"https-timeout", "url", url},
    {"https-timeout", "host", tlsHost},
    {"https-timeout", "error", "string: the time-out's text"},
    {"outbound-dns-blocked", "resolver", "string: the ISP's resolver the check went through (the computer's DNS server)"},
    {"outbound-dns-blocked", "roots", "array of strings: the root server addresses that did not answer"},
    {"outbound-dns-blocked", "notChecked", "array of strings: the checks left out, by phase id (they need the zone's own servers)"},
    {"caa-blocks", "domain", "string: the name whose CAA records apply (the name or the parent that holds them)"},
    {"caa-blocks", "permitted", "array of strings: the authorities the CAA \"issue\" records permit"},
    {"caa-blocks", "hostingAuthorities", "array of strings: the authorities the hosting's free certificates come from"},
    {"domain-expiring", "domain", "string: the registered domain"},
    {"domain-expiring", "paidTill", "string: when the registration ends, ISO 8601 UTC"},
    {"domain-expiring", "freeDate", "string: when the domain is free again, YYYY-MM-DD; only when the registry names it"},
    {"domain-expiring", "daysLeft", "number: whole days left, at least 1"},
    {"domain-expired", "domain", "string: the registered domain"},
    {"domain-expired", "paidTill", "string: when the registration ended, ISO 8601 UTC"},
    {"domain-expired", "freeDate", "string: when the domain is free again, YYYY-MM-DD; only when the registry names it"},
};

// Facts of a path a visitor takes, which a finding of the page check or of
// a certificate may carry beside its own: the other of the domain and www
// (the finding is about that name's page), and the address whose
// certificate disagrees with the site's other addresses.
const char *const pageCodes[] = {
    "http-refused", "http-timeout", "http-host-not-found", "http-failed", "http-forbidden", "http-not-found",
    "http-server-error", "http-status", "http-no-location", "http-redirect-loop", "http-chain-slow",
    "http-redirect-unsupported", "tls-expired", "tls-not-yet-valid", "tls-name-mismatch", "tls-untrusted",
    "tls-chain-incomplete", "tls-handshake", "tls-expiring", "tls-renewal-overdue", "https-missing", "https-timeout",
};
const char *const certificateCodes[] = {
    "tls-expired", "tls-not-yet-valid", "tls-name-mismatch", "tls-untrusted", "tls-chain-incomplete",
    "tls-handshake", "tls-expiring", "tls-renewal-overdue",
};
// The findings about one name server, which say who mends it once the
// hosting check knows whose server it is (ServerOwners).
const char *const serverCodes[] = {
    "ns-no-answer", "ns-not-authoritative", "ns-not-aa", "ns-recursive",
    "ns-empty-reply", "ns-no-edns", "ns-no-tcp", "ns-lame-for-type",
};
// The findings about a page, which a redirect may have led to another name
// or port than the site's (the web check's list).
const char *const redirectCodes[] = {
    "http-refused", "http-timeout", "http-host-not-found", "http-failed", "http-forbidden", "http-not-found",
    "http-server-error", "http-status", "tls-expired", "tls-not-yet-valid", "tls-name-mismatch",
    "tls-untrusted", "tls-chain-incomplete", "tls-old-protocol", "tls-handshake", "tls-expiring",
    "tls-renewal-overdue",
};
const Row pathFacts[] = {
    {"", "otherName", "string: the name checked beside the run's own (www.<domain>, or the domain beside www) when the finding is about its page; absent for the run's own name"},
    {"", "address", "string: the address that serves this certificate, when the site's addresses disagree; absent otherwise"},
    {"", "serverOwner", "string: \"hosting\" when the server is the hosting's (support mends it), \"foreign\" when it is not (the customer changes it at the registrar); absent when its owner is unknown"},
    {"", "redirectedFrom", "string: the site whose redirects led the visitor to the URL (the row begins with how); absent when the URL is the site's own"},
};

template <size_t N>
bool listed(const QString &code, const char *const (&codes)[N])
{
    return std::any_of(std::begin(codes), std::end(codes), [&](const char *c) { return code == QLatin1String(c); });
}

QString severityWord(const QString &code)
{
    return Finding::severityName(Advice::severity(code));
}

// A catalogue text in a table cell: line feeds as <br>, bars escaped.
QString cell(QString text)
{
    return text.replace(QLatin1Char('|'), QStringLiteral("\\|")).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

namespace FindingFacts {

QList<Fact> of(const QString &code)
{
    QList<Fact> facts;
    for (const Row &row : table) {
        if (code == QLatin1String(row.code))
            facts << Fact{QString::fromLatin1(row.name), QString::fromUtf8(row.meaning)};
    }
    if (listed(code, pageCodes))
        facts << Fact{QString::fromLatin1(pathFacts[0].name), QString::fromUtf8(pathFacts[0].meaning)};
    if (listed(code, certificateCodes))
        facts << Fact{QString::fromLatin1(pathFacts[1].name), QString::fromUtf8(pathFacts[1].meaning)};
    if (listed(code, serverCodes))
        facts << Fact{QString::fromLatin1(pathFacts[2].name), QString::fromUtf8(pathFacts[2].meaning)};
    if (listed(code, redirectCodes))
        facts << Fact{QString::fromLatin1(pathFacts[3].name), QString::fromUtf8(pathFacts[3].meaning)};
    return facts;
}

bool documents(const QString &code, const QString &name)
{
    const QList<Fact> facts = of(code);
    return std::any_of(facts.cbegin(), facts.cend(), [&](const Fact &f) { return f.name == name; });
}

QString markdown()
{
    QString text = QStringLiteral(
        "# Finding codes\n\n"
        "<!-- Generated by `orvena-check --list-findings` from the catalogue\n"
        "     (diagnosis/findings/advice.cpp, findingfacts.cpp); the test\n"
        "     findings_doc_current fails when this file is stale. -->\n\n"
        "Every finding a diagnosis can give, in the order a run meets them: its\n"
        "stable code (what `orvena-check --json` and the report bundle name it by),\n"
        "its severity, the advice the customer reads (with `%1`, `%2`, ... filled in\n"
        "by the run) and the facts it carries (`facts` in JSON: plain values, numbers\n"
        "as numbers, lists as arrays).\n\n"
        "A run that cannot diagnose the domain ends with `not-delegated`,\n"
        "`zone-no-answer`, `dns-no-answer` or `dns-no-server` (exit status 3).\n");
    for (const QString &code : Advice::codes()) {
        if (!Advice::isFinding(code))
            continue;
        text += QStringLiteral("\n## `%1`\n\n").arg(code);
        text += QStringLiteral("Severity: %1\n\n").arg(severityWord(code));
        for (const QString &line : Advice::text(code).split(QLatin1Char('\n')))
            text += QStringLiteral("> %1\n").arg(line);
        // The texts of a server of the hosting's and of a foreign one, and
        // of a page a redirect led to.
        static const struct
        {
            const char *suffix;
            const char *when;
        } variants[] = {
            {"hosting", "When `serverOwner` is `hosting`:"},
            {"foreign", "When `serverOwner` is `foreign`:"},
            {"redirected", "When `redirectedFrom` is set:"},
        };
        for (const auto &v : variants) {
            const QString variant = code + QLatin1Char('-') + QLatin1String(v.suffix);
            if (!Advice::has(variant))
                continue;
            text += QStringLiteral("\n%1\n\n").arg(QLatin1String(v.when));
            for (const QString &line : Advice::text(variant).split(QLatin1Char('\n')))
                text += QStringLiteral("> %1\n").arg(line);
        }
        const QList<Fact> facts = of(code);
        if (facts.isEmpty()) {
            text += QStringLiteral("\nNo facts.\n");
            continue;
        }
        text += QStringLiteral("\n| Fact | Value |\n|---|---|\n");
        for (const Fact &fact : facts)
            text += QStringLiteral("| `%1` | %2 |\n").arg(fact.name, cell(fact.meaning));
    }
    return text;
}

} // namespace FindingFacts
