#ifndef MAINWIDGET_H
#define MAINWIDGET_H

#include "finding.h"
#include "phaseprogress.h"
#include "reportbundle.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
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
class QListWidgetItem;
class QTimer;
class Tester;

// The main window, top to bottom: the input row (and under it, in red, why
// a typed text is refused); once a check starts, the result: its headline
// (the domain, the verdict, the time), what the check does now, the
// findings one card a row, the phases as the result's checklist, the
// technical log folded under its title, and the sharing buttons.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainWidget(QWidget *parent = nullptr);
    ~MainWidget() override;

    // The domain in what the user typed, in ASCII (IDNA) form, or an empty
    // string when the text is not a domain name (DomainInput says why).
    static QString hostFromInput(const QString &text);

    // What each item of the checklist (phaseListWidget) carries: the
    // phase's id, its state (a PhaseState as int), and whether a stop
    // ended the run in it.
    enum PhaseItemRole { PhaseIdRole = Qt::UserRole, PhaseStateRole, PhaseStoppedRole };

    // What each finding card (a child named "findingCard") carries as
    // properties: "icon" (error, warning, good) and "code" (the row's code).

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
    // above its headline (Ctrl+O, or a file dropped on the window); false,
    // after a message, when it cannot be read.
    bool openReport(const QString &path);

    // Opens the support page; true when it was handed on. By default the
    // desktop's browser; tests put their own here, so that none opens.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }
    // The support page the button opens: the build's SUPPORT_URL (none in
    // a lab build that was not given one, and in a lab build only a 127.x
    // address); tests may give their own.
    QUrl supportUrl() const { return support; }
    void setSupportUrl(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_copyPushButton_clicked();
    void on_saveReportPushButton_clicked();
    void on_supportPushButton_clicked();
    void on_testDomainPushButton_clicked();
    void log(QString line);
    void finished(QString result, bool ok);
    // Stop and the run's end: the start button as "Стоп" during a run, the
    // headline and checklist of a stopped run.
    void stopRun();
    void runEnded();

private:
    void showInputProblem(const QString &text);
    void showCritical(const QString &text);
    void clearVerdict();
    // A run is under way and has not delivered its verdict.
    bool runUnderWay() const;
    void showRunning(bool running);
    // Opens the results area; the first time, the window grows to show it.
    void openResults();
    // The checklist reset at a start, one phase's new state and step, the
    // seconds since the start and since the step began, the step line
    // hidden at the end.
    void startProgress();
    void showStep(const QString &phase, PhaseState state, const QString &text);
    void showElapsed();
    void endProgress();
    // The headline: the domain as people write it, the verdict's words and
    // the check's local time; also the window's title.
    void showHeadline(const QString &code, const QString &image);
    // One card per report row, and the result pane fitted to them.
    void showFindings();
    // A run's result (or an opened report's) as the window keeps it.
    void takeResult(const DiagnosisResult &result);
    void fitResults();
    void fitChecklist();
    void setLogOpen(bool open);
    // A phase item's state: its image, the state for tests and tools, and
    // what a screen reader says.
    void setItemState(QListWidgetItem *item, PhaseState state);
    QIcon stateIcon(PhaseState state);
    // An embedded image at size logical pixels for this screen, made once
    // per image, size and scale.
    QPixmap imageFor(const QString &path, int size);
    // The images of the headline and the cards, for the screen's scale.
    void refreshImages();
    void updateShareButtons();
    // The report as the customer shares it.
    QString sharedText() const;
    QString sharedHtml() const;
    // The report bundle of the run (or the opened report) whose result shows.
    ReportBundle sharedBundle() const;
    void appendLogLine(const QDateTime &time, QString line);

    Ui::MainWidget *ui;
    // The DNS records dialog, hidden until the user opens it.
    DnsTestDialog *dnsTestDialog;
    Tester *tester;
    // Set when the current run has delivered its verdict; its thread may still be ending.
    bool verdictArrived = false;
    // Set when the user stopped the current run.
    bool stopRequested = false;
    // The run whose result shows: its domain (ASCII), when it began, its
    // findings and the headline's image; empty before the first.
    QString shownDomain;
    QDateTime checkedAt;
    QList<Finding> shownFindings;
    bool shownUndiagnosed = false;
    QString shownVerdictImage;
    // Seconds since the start of the run and since its last step, counted
    // by the window itself; the step's text, its seconds not yet filled in.
    QElapsedTimer runClock;
    QElapsedTimer stepClock;
    QString stepText;
    QTimer *elapsedTimer;
    // Each image made once and shown again and again: every new QIcon or
    // QPixmap drawn takes a new entry in the toolkit's pixmap cache (up to
    // its 10 MB), so images made per check, card or step would pile up there.
    QHash<int, QIcon> stateIcons;
    QHash<QString, QPixmap> pixmaps;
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
    UrlOpener urlOpener;
    QUrl support;
    // The log's view is at its last line, and stays there as it changes.
    bool logFollowsEnd = true;
};

#endif
