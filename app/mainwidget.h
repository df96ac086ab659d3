#ifndef MAINWIDGET_H
#define MAINWIDGET_H

#include "finding.h"
#include "phaseprogress.h"
#include "reportbundle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWidget;
}
class DnsTestDialog;
class ExchangeRecorder;
class QLabel;
class QTimer;
class Tester;

// The main window: one input row; below it, once a check starts, the log,
// the verdict row and, on problems, the report.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainWidget(QWidget *parent = nullptr);
    ~MainWidget() override;

    // The domain in what the user typed, in ASCII (IDNA) form, or an empty
    // string when the text is not a domain name (DomainInput says why).
    static QString hostFromInput(const QString &text);

    // What each item of the progress list (phaseListWidget) carries: the
    // phase's id and its state (a PhaseState as int).
    enum PhaseItemRole { PhaseIdRole = Qt::UserRole, PhaseStateRole };

    // Asks where to save the report: the suggested path, the filters, the
    // one chosen (in and out); an empty path cancels. By default the
    // platform's file dialog; tests put their own here, since a native
    // dialog cannot be driven.
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &suggested,
                                                  const QStringList &filters, QString *selectedFilter)>;
    void setSaveFileChooser(SaveFileChooser chooser) { saveFileChooser = std::move(chooser); }
    // Asks which report bundle to open (Ctrl+O); an empty path cancels. By
    // default the platform's file dialog.
    using OpenFileChooser = std::function<QString(QWidget *parent)>;
    void setOpenFileChooser(OpenFileChooser chooser) { openFileChooser = std::move(chooser); }

    // Shows the report bundle at path, read-only, with "Открыт отчёт от ..."
    // above its verdict (Ctrl+O, or a file dropped on the window); false,
    // after a message, when it cannot be read.
    bool openReport(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_copyPushButton_clicked();
    void on_saveReportPushButton_clicked();
    void on_testDomainPushButton_clicked();
    void log(QString line);
    void error(QString err);
    void finished(QString result, bool ok);
    // Stop, layout and keyboard: the start button as "Стоп" during a run,
    // the verdict of a stopped run, and the report pane fitted to its rows.
    void stopRun();
    void runEnded();
    void fitReport();

private:
    void showCritical(const QString &text);
    void clearVerdict();
    // A run is under way and has not delivered its verdict.
    bool runUnderWay() const;
    void showRunning(bool running);
    // Opens the results area; the first time, the window grows to show it.
    void openResults();
    // Progress: the phase list reset and shown at a start, one phase's new
    // state and step, the seconds since the start, the list hidden at the end.
    void startProgress();
    void showStep(const QString &phase, PhaseState state, const QString &text);
    void showElapsed();
    void endProgress();
    // A phase item's state: its image, the state for tests and tools, and
    // what a screen reader says.
    void setItemState(class QListWidgetItem *item, PhaseState state);
    // The verdict's image for this screen, made once per image and scale.
    QPixmap verdictPixmap(const QString &path);
    // The verdict, the rows' advice and the log, as the customer shares them.
    QString sharedText() const;
    QString sharedHtml() const;
    // The report bundle of the run (or the opened report) whose verdict shows.
    ReportBundle sharedBundle() const;
    void appendLogLine(const QDateTime &time, QString line);

    Ui::MainWidget *ui;
    // The DNS records dialog, hidden until the user opens it.
    DnsTestDialog *dnsTestDialog;
    Tester *tester;
    // Set when the current run has delivered its verdict; its thread may still be ending.
    bool verdictArrived = false;
    // The error texts the current run has shown in a box: each only once.
    QSet<QString> shownErrors;
    // Set when the user stopped the current run.
    bool stopRequested = false;
    // The findings and domain of the run whose verdict shows; empty otherwise.
    QList<Finding> shownFindings;
    QString shownDomain;
    QString shownVerdictImage;
    // Seconds since the start of the run, counted by the window itself.
    QElapsedTimer runClock;
    QTimer *elapsedTimer;
    // Each image made once and shown again and again: every new QIcon or
    // QPixmap drawn takes a new entry in the toolkit's pixmap cache (up to
    // its 10 MB), so images made per check or per step would pile up there.
    QHash<int, QIcon> stateIcons;
    QHash<QString, QPixmap> verdictPixmaps;
    SaveFileChooser saveFileChooser;
    OpenFileChooser openFileChooser;
    // For the bundle: what was typed, the run's result, its log with the
    // times shown and every exchange it made; or the report opened.
    QString shownTyped;
    DiagnosisResult shownResult;
    QList<ReportBundle::LogLine> shownLog;
    std::shared_ptr<ExchangeRecorder> runRecorder;
    std::optional<ReportBundle> openedReport;
    QLabel *openedLabel = nullptr;
    // The log's view is at its last line, and stays there as it changes.
    bool logFollowsEnd = true;
};

#endif
