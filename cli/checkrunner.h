#ifndef CHECKRUNNER_H
#define CHECKRUNNER_H

#include "finding.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class DnsBatchCache;
class ExchangeRecorder;
class Tester;
class WhoisRanges;

// One line of a run's technical log, stamped when it reached the event loop
// (as the window stamps its lines).
struct LogLine
{
    QDateTime time;   // UTC
    QString line;
};

// One domain of the command line and, once its run is over, what it gave.
struct DomainCheck
{
    QString typed;    // as given on the command line or the line of --from
    QString host;     // what the run was handed: ASCII, as the window passes it
    int index = 0;    // its place in the input, from 0
    // For a line of --from the window would refuse: the catalogue's code of
    // the reason ("input-bad-character", ...) and the window's message; the
    // line is never checked.
    QString refusalCode;
    QString refusal;
    QList<LogLine> log;
    DiagnosisResult result;
    // Every exchange of its run, when the runner records them (--bundle).
    std::shared_ptr<ExchangeRecorder> recorder;
    bool started = false;
    bool done = false;
    // Log lines already handed to the output (see CheckRunner::lineReady).
    int linesShown = 0;
};

// Runs the diagnoses of several domains, at most jobs at a time, each in its
// own Tester, and hands their log lines and results out in the order the
// domains were given: the first unfinished domain's lines as they come, the
// later ones' held back until every domain before them is done.
class CheckRunner : public QObject
{
    Q_OBJECT

public:
    CheckRunner(QList<DomainCheck> checks, int jobs, QObject *parent = nullptr);
    ~CheckRunner() override;

    // Every run records its exchanges (DomainCheck::recorder). Before start().
    void setRecording(bool on) { recording = on; }
    // The runs share what they learn (Tester::BatchShare). Before start().
    void setSharing(bool on) { sharing = on; }
    // What they shared, for the benchmark: delegation points and WHOIS
    // answers kept (0 without sharing).
    int sharedDelegations() const;
    int sharedWhoisAnswers() const;
    void start();
    // Asks every running diagnosis to stop and starts no more. Returns at once.
    void interrupt();
    // Waits up to ms for the interrupted runs' threads to end; true when none is left.
    bool waitForThreads(int ms);

    const QList<DomainCheck> &checks() const { return all; }
    // Drops what domain index holds (its log and result) once it has been
    // written, so that a long batch does not keep every log to its end.
    void release(int index);

signals:
    // In the order given: one log line of domain index...
    void lineReady(int index, const LogLine &line);
    // ...and, after its last line, its result.
    void checkReady(int index);
    // Domain index is done (its log and result complete), as soon as it is,
    // whatever the order given.
    void checkDone(int index);
    // Every domain is done (never after interrupt()).
    void allDone();

private:
    void startMore();
    void onLog(int index, const QString &line);
    void onRunEnded(int index);
    void showInOrder();

    QList<DomainCheck> all;
    std::vector<std::unique_ptr<Tester>> testers;
    int jobs;
    int running = 0;
    int nextToStart = 0;
    int nextToShow = 0;
    bool recording = false;
    bool sharing = false;
    std::shared_ptr<DnsBatchCache> batchDns;
    std::shared_ptr<WhoisRanges> batchWhois;
    bool stopping = false;
    bool allShown = false;
};

#endif
