// Decoding typical replies with our decoder and with ldns (ldns_wire2pkt),
// message by message and as one corpus; the ratio is printed at the end.
// The goal: at least as fast as ldns per message.

#include "dns.h"
#include "dnsresponse.h"
#include "typicalreplies.h"

#include <benchmark/benchmark.h>
#include <ldns/ldns.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

#include <cstdio>
#include <cstdlib>

namespace {

QList<QPair<const char *, QByteArray>> corpus()
{
    return {
        {"root referral", typicalreplies::rootReferral()},
        {"NS answer", typicalreplies::nsAnswer()},
        {"A behind CNAME", typicalreplies::cnameA()},
        {"TXT answer", typicalreplies::txtAnswer()},
        {"SOA negative", typicalreplies::soaNegative()},
    };
}

bool decodeOurs(const QByteArray &datagram)
{
    DnsResponse *r = Dns::decodeDatagram(datagram);
    const bool ok = r != nullptr;
    delete r;
    return ok;
}

bool decodeLdns(const QByteArray &datagram)
{
    ldns_pkt *packet = nullptr;
    const ldns_status status = ldns_wire2pkt(
        &packet, reinterpret_cast<const uint8_t *>(datagram.constData()), size_t(datagram.size()));
    if (packet)
        ldns_pkt_free(packet);
    return status == LDNS_STATUS_OK;
}

template <bool (*Decode)(const QByteArray &)>
void decodeCorpus(benchmark::State &state, QList<QByteArray> messages)
{
    for (auto _ : state) {
        for (const QByteArray &m : messages) {
            if (!Decode(m)) {
                state.SkipWithError("a message did not decode");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * messages.size());
}

// Collects the CPU time per iteration of every run besides printing it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With --benchmark_repetitions the median stands for the name.
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            cpuNs[QString::fromStdString(run.run_name.str())] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<QString, double> cpuNs;
};

} // namespace

int main(int argc, char **argv)
{
    QList<QByteArray> all;
    QStringList names;
    for (const auto &entry : corpus()) {
        const QList<QByteArray> one{entry.second};
        const std::string name = entry.first;
        benchmark::RegisterBenchmark(("orvena/" + name).c_str(), decodeCorpus<decodeOurs>, one);
        benchmark::RegisterBenchmark(("ldns/" + name).c_str(), decodeCorpus<decodeLdns>, one);
        all << entry.second;
        names << QString::fromStdString(name);
    }
    benchmark::RegisterBenchmark("orvena/corpus", decodeCorpus<decodeOurs>, all);
    benchmark::RegisterBenchmark("ldns/corpus", decodeCorpus<decodeLdns>, all);
    names << QStringLiteral("corpus");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nCPU time ours / ldns (below 1 means faster than ldns):\n");
    for (const QString &name : names) {
        const double ours = reporter.cpuNs.value("orvena/" + name);
        const double theirs = reporter.cpuNs.value("ldns/" + name);
        if (ours > 0 && theirs > 0)
            std::printf("  %-16s %8.0f ns %8.0f ns  ratio %.2f\n", qPrintable(name), ours, theirs,
                        ours / theirs);
    }
    return EXIT_SUCCESS;
}
