#include "checkoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

CheckOptions CheckOptions::parse(const QStringList &arguments)
{
    CheckOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Diagnoses why a site may be unreachable, as the Orvena site check assistant does:\n"
        "delegation, the ISP's DNS cache, the hosting network, A and CNAME records, the web server.\n"
        "Prints the verdict and the advice (in Russian) of each domain on stdout, the technical log on stderr.\n"
        "\n"
        "Exit status, as monitoring tools read it: 0 no problem, 1 warnings only, 2 errors,\n"
        "3 some domain could not be diagnosed (not delegated, no answer, no DNS server, a refused line of --from),\n"
        "64 usage error (a bad option or domain), 130 interrupted (SIGINT), 143 terminated (SIGTERM)."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
        QStringLiteral("Write one JSON document (an array with one object per domain) on stdout once every domain is done."));
    const QCommandLineOption ndjsonOption(QStringLiteral("ndjson"),
        QStringLiteral("Write one JSON object per domain, on a line of its own, as soon as that domain is done, "
                       "with its \"index\" in the input (from 0)."));
    const QCommandLineOption fromOption(QStringLiteral("from"),
        QStringLiteral("Check the domains listed in <file>, one a line (after those of the command line); "
                       "blank lines and lines starting with # are skipped; - reads standard input. "
                       "A line the window would refuse is reported with its reason and the others are checked."),
        QStringLiteral("file"));
    const QCommandLineOption bundleOption(QStringLiteral("bundle"),
        QStringLiteral("Also write the run's report bundle to <file> (one domain only): the report, the log and every "
                       "exchange of the run, for support (*.orvena.json)."),
        QStringLiteral("file"));
    const QCommandLineOption showOption(QStringLiteral("show"),
        QStringLiteral("Print the report bundle <file> as the text (or --json) output prints a run; nothing is checked."),
        QStringLiteral("file"));
    const QCommandLineOption compareOption(QStringLiteral("compare"),
        QStringLiteral("Check the domain of the report bundle <file> (or the one domain given) now and print what "
                       "differs: the ISP's and the authoritative answers, addresses, HTTP statuses, certificates, "
                       "WHOIS, findings added and gone (--json: as data)."),
        QStringLiteral("file"));
    const QCommandLineOption listFindingsOption(QStringLiteral("list-findings"),
        QStringLiteral("Print every finding code with its severity, advice and facts (Markdown: docs/findings.md) and exit."));
    const QCommandLineOption jobsOption({QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Check up to <n> domains at the same time (1 to %1, default %2). Output keeps the order given.")
            .arg(maxJobs).arg(defaultJobs),
        QStringLiteral("n"), QString::number(defaultJobs));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
        QStringLiteral("Send at most <n> queries per second to any one authoritative name server, over every domain "
                       "checked at once (1 to %1, default %2).")
            .arg(maxRate).arg(defaultRate),
        QStringLiteral("n"), QString::number(defaultRate));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Do not write the technical log on stderr."));
    const QCommandLineOption logOption(QStringLiteral("log"),
        QStringLiteral("Write the technical log to <file> instead of stderr."), QStringLiteral("file"));
    parser.addOptions({jsonOption, ndjsonOption, fromOption, jobsOption, rateOption, quietOption, logOption, bundleOption, showOption,
                       compareOption, listFindingsOption});
    parser.addPositionalArgument(QStringLiteral("domain"),
        QStringLiteral("A domain or a site's address, as typed in the window (e.g. orvena.ru, http://www.orvena.ru/)."),
        QStringLiteral("DOMAIN..."));

    auto usageError = [&options](const QString &text) {
        options.action = Action::UsageError;
        options.usageError = text;
        return options;
    };

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        options.action = Action::Help;
        options.helpText = parser.helpText();
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.action = Action::Version;
        options.versionText = QCoreApplication::applicationName() + QLatin1Char(' ')
                              + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return options;
    }

    if (parser.isSet(listFindingsOption)) {
        options.action = Action::ListFindings;
        return options;
    }

    bool number = false;
    options.jobs = parser.value(jobsOption).toInt(&number);
    if (!number || options.jobs < 1 || options.jobs > maxJobs)
        return usageError(QStringLiteral("--jobs wants a whole number from 1 to %1, not \"%2\"")
                              .arg(maxJobs).arg(parser.value(jobsOption)));
    options.rate = parser.value(rateOption).toInt(&number);
    if (!number || options.rate < 1 || options.rate > maxRate)
        return usageError(QStringLiteral("--rate wants a whole number from 1 to %1, not \"%2\"")
                              .arg(maxRate).arg(parser.value(rateOption)));
    options.json = parser.isSet(jsonOption);
    options.ndjson = parser.isSet(ndjsonOption);
    if (options.json && options.ndjson)
        return usageError(QStringLiteral("--json and --ndjson exclude each other"));
    options.fromFile = parser.value(fromOption);
    if (parser.isSet(fromOption) && options.fromFile.isEmpty())
        return usageError(QStringLiteral("--from wants a file name, or - for standard input"));
    options.quiet = parser.isSet(quietOption);
    options.logFile = parser.value(logOption);
    if (parser.isSet(logOption) && options.logFile.isEmpty())
        return usageError(QStringLiteral("--log wants a file name"));
    options.domains = parser.positionalArguments();
    options.bundleFile = parser.value(bundleOption);
    options.showFile = parser.value(showOption);
    if (parser.isSet(bundleOption) && (options.bundleFile.isEmpty() || options.domains.size() != 1 || parser.isSet(fromOption)))
        return usageError(QStringLiteral("--bundle wants a file name and exactly one domain"));
    if (parser.isSet(compareOption)) {
        options.compareFile = parser.value(compareOption);
        if (options.compareFile.isEmpty() || options.domains.size() > 1 || parser.isSet(fromOption) || options.ndjson
            || parser.isSet(showOption))
            return usageError(QStringLiteral("--compare wants a bundle file and at most one domain"));
        options.action = Action::Compare;
        return options;
    }
    if (parser.isSet(showOption)) {
        if (options.showFile.isEmpty() || !options.domains.isEmpty() || parser.isSet(fromOption) || options.ndjson
            || parser.isSet(bundleOption))
            return usageError(QStringLiteral("--show wants a bundle file and nothing to check"));
        options.action = Action::Show;
        return options;
    }
    if (options.domains.isEmpty() && options.fromFile.isEmpty())
        return usageError(QStringLiteral("no domain given"));
    return options;
}
