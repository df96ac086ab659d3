#ifndef FINDING_H
#define FINDING_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One thing a diagnosis found: how bad it is, a stable code that names it
// (the advice catalogue's key, also what a program reading the results
// matches on), the advice for the customer and the facts it is about.
struct Finding
{
    enum class Severity { Error, Warning, Info };

    Severity severity = Severity::Error;
    QString code;
    // Plain text; whoever shows it as markup escapes it.
    QString advice;
    // Addresses, names, codes, times: name -> value.
    QVariantMap facts;

    bool operator==(const Finding &other) const
    {
        return severity == other.severity && code == other.code && advice == other.advice
               && facts == other.facts;
    }

    // "error", "warning" or "info".
    static QString severityName(Severity severity);
};

// Everything one diagnosis run produced, as values: what the window shows and
// what a program reading the results needs.
struct DiagnosisResult
{
    // The domain as it was handed to the run (ASCII form).
    QString domain;
    // The zone the checks settled on (the domain itself, or the zone that
    // holds a host name); empty when the walk never got that far.
    QString checkedZone;
    // True when no finding is an error or a warning.
    bool ok = false;
    // The verdict line the window shows.
    QString verdict;
    QList<Finding> findings;
    // The run's log lines, its clients' included, in order, without stamps.
    QStringList log;
    qint64 durationMs = 0;
    // The message of a run that could not diagnose the domain (not
    // delegated, zone without an answer); empty otherwise.
    QString error;
    // The hosting's check service's answer (its JSON as a map); empty when
    // it was not asked or did not answer.
    QVariantMap remote;
};

Q_DECLARE_METATYPE(Finding)
Q_DECLARE_METATYPE(DiagnosisResult)

#endif
