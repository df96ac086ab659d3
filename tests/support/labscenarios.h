#ifndef LABSCENARIOS_H
#define LABSCENARIOS_H

// The lab's cases (the domains of tests/lab/, started by orvena-lab), each
// written once: what is typed, what the run checks, how it ends, its findings
// in order and the log lines that must appear. Every front end draws its
// rows from here: the worker (tst_diagnosis), the window
// (tst_windowscenarios), orvena-check and the window beside it
// (tst_orvenacheck, tst_checkwindow) and the Windows build under Wine
// (tst_windowsdiagnosis). A case a front end does not run says why.

#include "finding.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace LabScenarios {

// How a run ends (orvena-check's exit status for it: exitStatus()).
enum class Outcome { Healthy, Problems, Undiagnosed };

enum class FrontEnd {
    Worker,   // Tester in a test program (tst_diagnosis)
    Window,   // typed into the main window (tst_windowscenarios)
    Check,    // orvena-check, and the window beside it (tst_orvenacheck, tst_checkwindow)
    Windows,  // the Windows build's worker under Wine, a client of orvena-lab (tst_windowsdiagnosis)
};

// One finding, as the report shows it: its severity, its catalogue code and
// the arguments of its advice.
struct ExpectedRow
{
    Finding::Severity severity = Finding::Severity::Error;
    QString code;
    QStringList args;
    // The advice ends with the sentence on when the ISP's old copy expires
    // (cache-expiry): its clock time and time left are the run's own.
    bool expiry = false;
    // The catalogue code of the text the advice reads when it is not the
    // code's own (a name server's finding worded for its owner:
    // "ns-no-answer-hosting"); empty: the code's.
    QString text;
    // {site, target}: the row is about a page the site's redirects led to,
    // and begins with how (redirect-lead); empty otherwise.
    QStringList via;

    // The advice as the row reads it (before the cache-expiry sentence).
    QString advice() const;
};

// An old copy at the ISP whose remaining life is checked against the lab's
// TTLs (ScenarioLab::cachedAt()).
struct IspCopy
{
    QString code;      // the cache warning that carries it
    QString type;      // what the ISP was asked for before the zone changed
    int ttl = 0;       // what its copy lived from then on
    QString logType;   // the log's word for it: NS, A, AAAA or negative
};

struct Case
{
    QString name;     // the test row
    QString typed;    // as a customer types it, in the window or to orvena-check
    QString domain;   // what the run is handed: "Running test for <domain>"
    QString zone;     // the zone diagnosed (DiagnosisResult::checkedZone, orvena-check's "checked")
    Outcome outcome = Outcome::Healthy;
    QList<ExpectedRow> rows;   // every finding, in report order
    // The report's rows where findings of one cause make one row
    // (Report::rows); empty: one row per finding, as rows says.
    QList<ExpectedRow> shown;
    // The catalogue code of the message that ends the run early (the
    // window's message box, orvena-check's error); empty otherwise.
    QString earlyEnd;
    // Log lines that must appear in this order among the others; a line
    // ending in "*" matches any line that begins with the rest. For an early
    // end: the run's own lines, all of them.
    QStringList lines;
    std::optional<IspCopy> ispCopy;
    // Front ends that do not run the case, each with the reason.
    QMap<FrontEnd, QString> notRunBy;
    // Built without a lab fact it needs (LabFacts): its texts are incomplete.
    bool lacksFacts = false;
    // This computer's clock set this far off the machine's for the run
    // (Clock::setOffset, seconds, positive: ahead); the machine's own clock
    // and the lab's servers' stay as they are.
    qint64 clockOffsetSeconds = 0;
    // The public resolvers asked beside the ISP's, as PUBLIC_RESOLVERS spells
    // them (RemoteLab's, the lab's validating resolver); empty: none, as in
    // a lab build given none.
    QString publicResolvers;
    // The root servers do not answer from the customer's network (the walk
    // is pointed at silentRootServers()), while the ISP's resolver does.
    bool rootsSilent = false;

    bool runsOn(FrontEnd frontEnd) const { return !notRunBy.contains(frontEnd); }
    // The rows the report shows: shown, or one per finding.
    const QList<ExpectedRow> &reportRows() const { return shown.isEmpty() ? rows : shown; }
    // "severity code" of each row, in order.
    QStringList codes() const;
};

// What only a suite that starts the lab itself knows: the TLS sites'
// certificates are made at its start, the signed zone's key too, and a
// failed handshake is described by the TLS backend. A case that needs a fact
// not given is marked lacksFacts.
struct LabFacts
{
    std::function<QDateTime(const QString &host)> certificateExpiry;
    std::function<QDateTime(const QString &host)> certificateStart;
    std::function<QString(const QString &host)> handshakeError;
    std::function<QString(const QString &zone)> dsKeyTag;
};

// Where a case whose root servers do not answer sends the walk: a lab
// address where nothing listens, so that each question is turned away at
// once, as by a firewall that rejects.
QStringList silentRootServers();

// A case's settings outside the lab's defaults (Case::publicResolvers,
// Case::rootsSilent, Case::clockOffsetSeconds), made for one run in this process and undone when
// this goes: what a lab build would have compiled in.
class CaseSettings
{
public:
    explicit CaseSettings(const Case &c);
    ~CaseSettings();
    CaseSettings(const CaseSettings &) = delete;
    CaseSettings &operator=(const CaseSettings &) = delete;

private:
    QStringList roots;
    bool changedRoots = false;
    bool changedResolvers = false;
    bool changedClock = false;
};

// Every case, in table order.
QList<Case> cases(const LabFacts &facts = {});
// The cases frontEnd runs, in table order.
QList<Case> casesFor(FrontEnd frontEnd, const LabFacts &facts = {});

// orvena-check's exit status for a case, as monitoring tools read it: 0 no
// problem, 1 warnings only, 2 errors, 3 not diagnosed (info rows count as none).
int exitStatus(const Case &c);

// An argument of an expected row that stands for any local clock time
// ("HH:MM"): the time the ISP's copy expires, the run's own.
extern const QString anyClock;

// The findings of a run as "severity code", to compare with Case::codes().
QStringList codes(const QList<Finding> &findings);

// A row as the report's markup holds it and ReportReading::rows() reads it:
// "warning: advice", "error: advice", "info: advice", the advice HTML-escaped.
QString reportRow(const ExpectedRow &row);
// True when got (one of ReportReading::rows()) is row; an expiry row with
// any clock time and time left.
bool reportRowMatches(const QString &got, const ExpectedRow &row);
bool reportRowsMatch(const QStringList &got, const QList<ExpectedRow> &rows);

// A check made while this computer names a web proxy (the lab's WebProxy,
// or an address where none listens): what every front end that can name
// one (an environment variable; Windows: the Internet Options' settings)
// must give.
struct ProxyCase
{
    QString name;
    QString domain;
    QString proxy;              // host:port named as the computer's proxy
    QList<ExpectedRow> rows;    // every finding, in report order
    QStringList lines;          // in this order among the others ("*" as in Case)
    QStringList requests;       // what the proxy is sent, in this order (WebProxy's log)
};
QList<ProxyCase> proxyCases();

} // namespace LabScenarios

// A case, or its rows, as one column of a test table.
Q_DECLARE_METATYPE(LabScenarios::Case)
Q_DECLARE_METATYPE(QList<LabScenarios::ExpectedRow>)
Q_DECLARE_METATYPE(LabScenarios::ProxyCase)

#endif
