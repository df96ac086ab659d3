// libFuzzer entry: any byte string as a report bundle opened by support
// (orvena-check --show/--compare, the window's Ctrl+O). A bundle is refused
// with a reason, or read as one of a version this program reads; what it
// writes back reads again as the same bundle.

#include "reportbundle.h"
#include "fuzzscratch.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using FuzzScratch::check;

namespace {

// Two lists of the same length whose items are the same, item by item.
template <typename T, typename Same>
bool sameLists(const QList<T> &a, const QList<T> &b, Same same)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), same);
}

void checkSame(const ReportBundle &a, const ReportBundle &b)
{
    check(a.programName == b.programName && a.programVersion == b.programVersion && a.platform == b.platform);
    check(a.created == b.created);
    check(a.typed == b.typed && a.domain == b.domain);
    check(a.result.checkedZone == b.result.checkedZone && a.result.ok == b.result.ok);
    check(a.result.verdict == b.result.verdict && a.result.error == b.result.error);
    check(a.result.durationMs == b.result.durationMs);
    check(a.result.findings == b.result.findings);
    check(a.result.log == b.result.log);
    check(sameLists(a.log, b.log, [](const ReportBundle::LogLine &x, const ReportBundle::LogLine &y) {
        return x.time == y.time && x.line == y.line;
    }));
    check(sameLists(a.exchanges, b.exchanges, [](const ExchangeRecorder::Exchange &x, const ExchangeRecorder::Exchange &y) {
        return x.kind == y.kind && x.started == y.started && x.durationMs == y.durationMs && x.fields == y.fields;
    }));
    check(a.dnsServers == b.dnsServers);
    check(sameLists(a.hostsLines, b.hostsLines, [](const ReportBundle::HostsLine &x, const ReportBundle::HostsLine &y) {
        return x.line == y.line && x.address == y.address && x.name == y.name;
    }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<ReportBundle> bundle = ReportBundle::fromJson(bytes, &error);
    if (!bundle) {
        check(!error.isEmpty());
        return 0;
    }
    check(error.isEmpty());
    // The version read is the one the file names, a whole number this
    // program reads: a newer bundle is never taken for an older one.
    const QJsonValue version = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("version"));
    check(version.isDouble() && version.toDouble() == double(bundle->version));
    check(bundle->version >= 0 && bundle->version <= ReportBundle::formatVersion);
    check(bundle->result.log.size() == bundle->log.size());

    // Written again (as --show's reader or a later --compare keeps it) and
    // read back: the same bundle, and then the same bytes.
    const QByteArray written = bundle->toJson();
    QString againError;
    const std::optional<ReportBundle> again = ReportBundle::fromJson(written, &againError);
    check(again.has_value());
    check(again->version == ReportBundle::formatVersion);
    checkSame(*bundle, *again);
    check(again->toJson() == written);
    return 0;
}
