#ifndef TESTER_H
#define TESTER_H

#include "finding.h"
#include "phaseprogress.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class DnsBatchCache;
class ExchangeRecorder;
class StopSource;
class WhoisRanges;

// The diagnosis worker. One start() is one run: the phases, in order, each
// adding findings over the run's context; the run ends with result() and
// finished(QString,bool) carrying the rendered report. A run that cannot
// diagnose the domain (not delegated, no answer from its zone) first emits
// error(QString) with the reason, which is also its report's one row.
// Along the way step() tells which phase runs, what it does now, and how
// each phase ended.
class Tester : public QThread
{
    Q_OBJECT

public:
    explicit Tester(QObject *parent = nullptr);
    // Stops a run under way and waits for it.
    ~Tester() override;

    // Stops the run under way (its clients' waits end at once); the run
    // then ends quietly, with no result. Safe from any thread.
    void stop();

    // The domain to check, in ASCII form, as the window wrote it before
    // start(); the run works on its own copy and never changes this.
    QString domain;
    // Set before start() to have every exchange of the run recorded there
    // (the report bundle); none: nothing is recorded.
    std::shared_ptr<ExchangeRecorder> recorder;
    // Set before start() when the run is one of a batch: what the batch's
    // runs share (delegations with their TTLs, WHOIS answers by range);
    // none: the run learns alone, as the window's do.
    struct BatchShare
    {
        std::shared_ptr<DnsBatchCache> dns;
        std::shared_ptr<WhoisRanges> whois;
    };
    BatchShare batch;

    // What the last run that ended produced; empty before the first one.
    DiagnosisResult lastResult() const;

    // The phases of every run, in order, with their titles; a phase the
    // build leaves out (no check service, no public resolvers) is not listed.
    static QList<PhaseInfo> phases();

signals:
    void finished(QString result, bool ok);
    void error(QString err);
    void log(QString str);
    // The run's findings and facts as values, emitted just before finished().
    void result(DiagnosisResult result);
    // A phase began (Running, empty text), reports what it does now
    // (Running, the step's Russian text) or ended (Passed, Warning, Error).
    void step(QString phase, PhaseState state, QString text);

protected:
    void run() override;

private:
    mutable QMutex resultMutex;
    DiagnosisResult last;
    std::shared_ptr<StopSource> running;  // the run under way's stop
};

#endif
