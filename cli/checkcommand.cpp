#include "checkcommand.h"

#include "bundlecompare.h"
#include "checkoptions.h"
#include "checkreport.h"
#include "checkrunner.h"
#include "consoleoutput.h"
#include "domaininput.h"
#include "dnsratelimit.h"
#include "domainlist.h"
#include "exchangerecorder.h"
#include "findingfacts.h"
#include "reportbundle.h"
#include "stopsignal.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <optional>
#include <QStringDecoder>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {

using ConsoleOutput::Stream;

// Output for scripts (JSON, bundles' comparisons, findings' list) arrives
// as UTF-8 bytes; a console is handed it as text all the same.
void writeOut(Stream stream, const QByteArray &utf8)
{
    ConsoleOutput::write(stream, QString::fromUtf8(utf8));
}

void say(const QString &text)
{
    ConsoleOutput::write(Stream::Err, QStringLiteral("orvena-check: ") + text + QLatin1Char('\n'));
}

// The log's destination: the file of --log, else stderr unless --quiet.
class LogOutput
{
public:
    explicit LogOutput(const CheckOptions &options) : options(options) {}

    // False (and said) when the file of --log cannot be written.
    bool open()
    {
        if (options.logFile.isEmpty())
            return true;
        file.setFileName(options.logFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        say(QStringLiteral("cannot write the log to %1: %2").arg(options.logFile, file.errorString()));
        return false;
    }

    void write(const LogLine &line)
    {
        const QString text = CheckReport::stampedLine(line) + QLatin1Char('\n');
        if (file.isOpen()) {
            file.write(text.toUtf8());
            file.flush();
        } else if (!options.quiet) {
            ConsoleOutput::write(Stream::Err, text);
        }
    }

    void close() { file.close(); }

private:
    const CheckOptions &options;
    QFile file;
};

ReportBundle bundleOf(const DomainCheck &check)
{
    ReportBundle bundle;
    bundle.setProgram(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    bundle.created = QDateTime::currentDateTimeUtc();
    bundle.typed = check.typed;
    bundle.domain = check.host;
    bundle.result = check.result;
    for (const LogLine &line : check.log)
        bundle.log << ReportBundle::LogLine{line.time, line.line};
    if (check.recorder)
        bundle.exchanges = check.recorder->exchanges();
    bundle.readComputer();
    return bundle;
}

// A bundle as the run that wrote it: what --show prints and --compare
// compares against.
DomainCheck checkOf(const ReportBundle &bundle)
{
    DomainCheck check;
    check.typed = bundle.typed;
    check.host = bundle.domain;
    check.result = bundle.result;
    for (const ReportBundle::LogLine &line : bundle.log)
        check.log << LogLine{line.time, line.line};
    check.started = check.done = true;
    return check;
}

std::optional<ReportBundle> readBundle(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read the bundle %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QString error;
    std::optional<ReportBundle> bundle = ReportBundle::fromJson(file.readAll(), &error);
    if (!bundle)
        say(path + QStringLiteral(": ") + error);
    return bundle;
}

int show(const CheckOptions &options)
{
    const std::optional<ReportBundle> bundle = readBundle(options.showFile);
    if (!bundle)
        return CheckCommand::exitUsage;
    LogOutput log(options);
    if (!log.open())
        return CheckCommand::exitUsage;
    const DomainCheck check = checkOf(*bundle);
    for (const LogLine &line : check.log)
        log.write(line);
    writeOut(Stream::Out, options.json ? CheckReport::json({check}) : CheckReport::text(check).toUtf8());
    return CheckReport::exitCode(check);
}

} // namespace

QStringList CheckCommand::arguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments();
#else
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        // Stateless: each argument is decoded on its own, so each keeps
        // its own leading mark.
        QStringDecoder decode(QStringDecoder::System,
                              QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        list << decode(QByteArrayView(argv[i]));
    }
    return list;
#endif
}

int CheckCommand::run(QCoreApplication &app, const QStringList &arguments)
{
    const CheckOptions options = CheckOptions::parse(arguments);
    switch (options.action) {
    case CheckOptions::Action::Help:
        ConsoleOutput::write(Stream::Out, options.helpText);
        return 0;
    case CheckOptions::Action::Version:
        ConsoleOutput::write(Stream::Out, options.versionText);
        return 0;
    case CheckOptions::Action::ListFindings:
        ConsoleOutput::write(Stream::Out, FindingFacts::markdown());
        return 0;
    case CheckOptions::Action::UsageError:
        say(options.usageError);
        say(QStringLiteral("try 'orvena-check --help'"));
        return exitUsage;
    case CheckOptions::Action::Show:
        return show(options);
    case CheckOptions::Action::Compare:
    case CheckOptions::Action::Run:
        break;
    }

    // --compare: the bundle's domain (or the one given) is checked again.
    std::optional<ReportBundle> earlier;
    CheckOptions runOptions = options;
    if (options.action == CheckOptions::Action::Compare) {
        earlier = readBundle(options.compareFile);
        if (!earlier)
            return exitUsage;
        if (runOptions.domains.isEmpty())
            runOptions.domains = QStringList{earlier->typed};
    }
    return check(app, runOptions, earlier);
}

int CheckCommand::check(QCoreApplication &app, const CheckOptions &options, const std::optional<ReportBundle> &earlier)
{
    // Every domain is read as the window reads it; one bad domain on the
    // command line stops everything before any check starts, while a bad
    // line of a list is reported in its place and the batch goes on.
    QList<DomainCheck> checks;
    bool allValid = true;
    auto add = [&checks](const QString &typed, const DomainInput &input) {
        DomainCheck check;
        check.typed = typed;
        check.host = input.host;
        check.index = int(checks.size());
        if (!input.isValid()) {
            check.refusalCode = input.problem;
            check.refusal = input.message();
        }
        checks.append(check);
    };
    for (const QString &typed : options.domains) {
        const DomainInput input = DomainInput::parse(typed);
        if (!input.isValid()) {
            allValid = false;
            for (const QString &line : input.message().split(QLatin1Char('\n')))
                say(DomainInput::shown(typed) + QStringLiteral(": ") + line);
            continue;
        }
        add(typed, input);
    }
    if (!allValid)
        return exitUsage;
    if (!options.fromFile.isEmpty()) {
        QFile list;
        const bool opened = options.fromFile == QLatin1String("-") ? list.open(stdin, QIODevice::ReadOnly)
                                                                   : (list.setFileName(options.fromFile), list.open(QIODevice::ReadOnly));
        if (!opened) {
            say(QStringLiteral("cannot read the list %1: %2").arg(options.fromFile, list.errorString()));
            return exitUsage;
        }
        for (const QString &typed : DomainList::parse(list.readAll()))
            add(typed, DomainInput::parse(typed));
    }
    if (checks.isEmpty()) {
        say(QStringLiteral("no domain given"));
        say(QStringLiteral("try 'orvena-check --help'"));
        return exitUsage;
    }

    LogOutput logFile(options);
    if (!logFile.open())
        return exitUsage;

    StopSignal stopSignal;
    CheckRunner runner(checks, options.jobs);

    runner.setRecording(!options.bundleFile.isEmpty() || earlier);
    // A batch shares what its runs learn; one domain runs as it does alone.
    runner.setSharing(checks.size() > 1);
    DnsRateLimit::setQueriesPerSecond(options.rate);
    QObject::connect(&runner, &CheckRunner::lineReady, &app, [&](int, const LogLine &line) { logFile.write(line); });
    // The worst status so far: a long batch drops each domain once written.
    int status = 0;
    QObject::connect(&runner, &CheckRunner::checkDone, &app, [&](int index) {
        const DomainCheck &check = runner.checks().at(index);
        status = std::max(status, CheckReport::exitCode(check));
        if (options.ndjson)
            writeOut(Stream::Out, CheckReport::ndjsonLine(check));
    });
    QObject::connect(&runner, &CheckRunner::checkReady, &app, [&](int index) {
        if (!options.bundleFile.isEmpty()) {
            QFile file(options.bundleFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bundleOf(runner.checks().at(index)).toJson()) < 0)
                say(QStringLiteral("cannot write the bundle %1: %2").arg(options.bundleFile, file.errorString()));
        }
        if (options.json || earlier)
            return;
        if (!options.ndjson)
            ConsoleOutput::write(Stream::Out, CheckReport::text(runner.checks().at(index)));
        runner.release(index);
    });
    QObject::connect(&runner, &CheckRunner::allDone, &app, [&] {
        if (earlier) {
            const ReportBundle now = bundleOf(runner.checks().constFirst());
            const BundleCompare::Comparison comparison = BundleCompare::compare(*earlier, now);
            writeOut(Stream::Out, options.json ? BundleCompare::json(*earlier, now, comparison)
                                          : BundleCompare::text(*earlier, comparison).toUtf8());
        } else if (options.json)
            writeOut(Stream::Out, CheckReport::json(runner.checks()));
        app.exit(status);
    });
    QObject::connect(&stopSignal, &StopSignal::received, &app, [&](int number) {
        // Nothing more goes out: with --json the document is never started,
        // so stdout stays empty; a plain-text run keeps the domains already
        // written, each whole, and --ndjson every domain done so far.
        runner.interrupt();
        const int code = exitSignalBase + number;
        const bool ended = runner.waitForThreads(interruptGraceMs);
        say(QStringLiteral("interrupted"));
        logFile.close();
        if (!ended) {
            // A run stuck in a call that does not look at the interruption
            // (the operating system's host lookup) would hold the process:
            // leave without it. Every output is already flushed.
            std::fflush(nullptr);
            std::_Exit(code);
        }
        app.exit(code);
    });

    // The runs start once the event loop turns, so that app.exit() from a
    // quick end is not lost.
    QMetaObject::invokeMethod(&runner, &CheckRunner::start, Qt::QueuedConnection);
    return app.exec();
}
