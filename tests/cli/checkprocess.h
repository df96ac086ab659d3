#ifndef CHECKPROCESS_H
#define CHECKPROCESS_H

// Runs the lab's copy of orvena-check (it walks from the lab's root servers)
// and reads what it wrote.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

struct CheckRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
    // stdout as the --json array; an empty array when it is not one.
    QJsonArray json(QString *parseError = nullptr) const;
    // Exit code, then stderr, for a failure message.
    QString describe() const;
};

namespace CheckProcess {

// Path of the lab copy of the program.
QString program();

// Runs it with args to the end (bounded by timeoutMs).
CheckRun run(const QStringList &args, int timeoutMs = 60000);
// The same with input on its standard input.
CheckRun runWithInput(const QStringList &args, const QByteArray &input, int timeoutMs = 60000);

// The objects of --ndjson output, one a line; *problem says what is wrong
// when a line is not one whole JSON object.
QList<QJsonObject> ndjson(const QByteArray &out, QString *problem);

// Validates a document against docs/orvena-check.schema.json; empty when
// valid, else the validator's report.
QString schemaErrors(const QByteArray &document);
// The same against docs/orvena-bundle.schema.json.
QString bundleSchemaErrors(const QByteArray &document);

// A run's findings as "severity code: advice" lines (what the window and
// the program must agree on).
QStringList findingLines(const QJsonArray &findings);

} // namespace CheckProcess

#endif
