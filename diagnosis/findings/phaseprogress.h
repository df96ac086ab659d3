#ifndef PHASEPROGRESS_H
#define PHASEPROGRESS_H

#include <QList>
#include <QMetaType>
#include <QString>

// How far one phase of a run has come, as the worker's step signal reports
// it. A phase that ended takes the state of the worst finding it added:
// Error, Warning, or Passed when it added none (or only info findings).
enum class PhaseState { Waiting, Running, Passed, Warning, Error };

// One row of the run's phase table as a front end lists it.
struct PhaseInfo
{
    // Stable: what the step signal names the phase by.
    QString id;
    // The catalogue's title of the phase ("phase-<id>").
    QString title;
};

Q_DECLARE_METATYPE(PhaseState)

#endif
