#include "mainwidget.h"
#include "ui_mainwidget.h"

#include "advice.h"
#include "exchangerecorder.h"
#include "report.h"
#include "dnstestdialog.h"
#include "domaininput.h"
#include "reportexport.h"
#include "safetext.h"
#include "tester.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The window opens this wide; the user may make it wider or narrower.
constexpr int openWidth = 610;
// The height the results area opens with the first time (the form's height).
constexpr int resultsWindowHeight = 533;
// The log shows at least this many lines.
constexpr int logLines = 12;
// The progress list keeps at least this many rows when the window is low
// (it scrolls to the phase under way), and is never taller than all of them.
constexpr int phaseRowsAtLeast = 2;
// How often the seconds counter looks at the clock: the shown second
// changes at most this late.
constexpr int elapsedTickMs = 200;

// The image and the catalogue code of each state of a phase.
QString stateImage(PhaseState state)
{
    switch (state) {
    case PhaseState::Waiting:
        return QStringLiteral(":/icons/state-waiting.png");
    case PhaseState::Running:
        return QStringLiteral(":/icons/state-running.png");
    case PhaseState::Passed:
        return QStringLiteral(":/icons/state-passed.png");
    case PhaseState::Warning:
        return QStringLiteral(":/icons/warning.png");
    case PhaseState::Error:
        break;
    }
    return QStringLiteral(":/icons/error.png");
}

QString stateName(PhaseState state)
{
    switch (state) {
    case PhaseState::Waiting:
        return Advice::text(QStringLiteral("phase-state-waiting"));
    case PhaseState::Running:
        return Advice::text(QStringLiteral("phase-state-running"));
    case PhaseState::Passed:
        return Advice::text(QStringLiteral("phase-state-passed"));
    case PhaseState::Warning:
        return Advice::text(QStringLiteral("phase-state-warning"));
    case PhaseState::Error:
        break;
    }
    return Advice::text(QStringLiteral("phase-state-error"));
}


// The "@2x"/"@3x" file beside an embedded image, painted for scaled screens.
QString scaledFile(const QString &path, int scale)
{
    QString file = path;
    if (scale > 1)
        file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    return file;
}

// An embedded image for the widget's screen, from the file painted for the
// next scale up (brought down for 150 %), so nothing is blocky.
QPixmap sharpPixmap(const QString &path, const QWidget *on)
{
    const qreal ratio = on->devicePixelRatioF();
    const QSize logical = QImage(path).size();
    QImage image(scaledFile(path, std::clamp(int(std::ceil(ratio - 0.01)), 1, 3)));
    if (image.isNull())
        image.load(path);
    const QSize device(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    if (image.size() != device)
        image = image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// Every scale of an embedded image in one icon.
QIcon sharpIcon(const QString &path)
{
    QIcon icon;
    for (int scale : {1, 2, 3})
        icon.addFile(scaledFile(path, scale));
    return icon;
}

} // namespace

void MainWidget::setItemState(QListWidgetItem *item, PhaseState state)
{
    auto icon = stateIcons.constFind(int(state));
    if (icon == stateIcons.constEnd())
        icon = stateIcons.insert(int(state), sharpIcon(stateImage(state)));
    item->setIcon(*icon);
    item->setData(MainWidget::PhaseStateRole, int(state));
    // What a screen reader says: "title: state".
    item->setData(Qt::AccessibleTextRole, item->text() + QStringLiteral(": ") + stateName(state));
}

QPixmap MainWidget::verdictPixmap(const QString &path)
{
    const QString key = path + QLatin1Char('@') + QString::number(devicePixelRatioF());
    auto pixmap = verdictPixmaps.constFind(key);
    if (pixmap == verdictPixmaps.constEnd())
        pixmap = verdictPixmaps.insert(key, sharpPixmap(path, this));
    return *pixmap;
}

MainWidget::MainWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWidget)
{
    ui->setupUi(this);
    setWindowIcon(sharpIcon(QStringLiteral(":/icons/icons/16x16.png")));

    // The form has no place for the dialog: it opens from the window's
    // context menu and by its shortcut, which the domain field's tool tip names.
    dnsTestDialog = new DnsTestDialog(this);
    auto *dnsTestAction = new QAction(Advice::text(QStringLiteral("dns-dialog-action")), this);
    dnsTestAction->setObjectName(QStringLiteral("dnsTestAction"));
    dnsTestAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(dnsTestAction, &QAction::triggered, this, [this] {
        dnsTestDialog->showForHost(hostFromInput(ui->domainLineEdit->text()));
    });
    addAction(dnsTestAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->domainLineEdit->setToolTip(Advice::text(QStringLiteral("domain-tooltip")));

    tester = new Tester(this);
    connect(tester, &Tester::error, this, &MainWidget::error);
    connect(tester, &Tester::finished, this, &MainWidget::finished);
    connect(tester, &Tester::log, this, &MainWidget::log);
    // The run's findings as values, for sharing; they arrive just before its verdict.
    connect(tester, &Tester::result, this, [this](const DiagnosisResult &result) {
        shownFindings = result.findings;
        shownDomain = result.domain;
        shownResult = result;
    });

    // An opened report says so above its verdict; one opens with Ctrl+O or
    // by dropping its file on the window.
    openedLabel = new QLabel(ui->additionalWidget);
    openedLabel->setObjectName(QStringLiteral("openedReportLabel"));
    openedLabel->hide();
    ui->verticalLayout->insertWidget(ui->verticalLayout->indexOf(ui->horizontalLayout_2), openedLabel);
    auto *openShortcut = new QShortcut(QKeySequence::Open, this);
    connect(openShortcut, &QShortcut::activated, this, [this] {
        const QString path = openFileChooser
            ? openFileChooser(this)
            : QFileDialog::getOpenFileName(this, Advice::text(QStringLiteral("open-dialog-title")), QString(),
                                           Advice::text(QStringLiteral("save-filter-bundle")));
        if (!path.isEmpty())
            openReport(path);
    });
    setAcceptDrops(true);

    // Progress: the worker says what it does; the window only counts the seconds.
    QListWidget *phaseList = ui->phaseListWidget;
    for (const PhaseInfo &phase : Tester::phases()) {
        auto *item = new QListWidgetItem(phase.title, phaseList);
        item->setData(PhaseIdRole, phase.id);
        setItemState(item, PhaseState::Waiting);
    }
    phaseList->setIconSize(QSize(16, 16));
    // A list to read, not a pane to work in: on the window's own ground.
    QPalette listPalette = phaseList->palette();
    listPalette.setBrush(QPalette::Base, listPalette.brush(QPalette::Window));
    phaseList->setPalette(listPalette);
    const int rowHeight = qMax(phaseList->sizeHintForRow(0), 1);
    const int frame = 2 * phaseList->frameWidth();
    phaseList->setMinimumHeight(qMin(phaseRowsAtLeast, phaseList->count()) * rowHeight + frame);
    phaseList->setMaximumHeight(phaseList->count() * rowHeight + frame);
    // Asks for room for every phase, however many the run has.
    phaseList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    phaseList->setAccessibleName(Advice::text(QStringLiteral("progress-list-name")));
    ui->stepLabel->setAccessibleName(Advice::text(QStringLiteral("progress-step-name")));
    ui->elapsedLabel->setAccessibleName(Advice::text(QStringLiteral("progress-elapsed-name")));
    connect(tester, &Tester::step, this, &MainWidget::showStep);
    elapsedTimer = new QTimer(this);
    elapsedTimer->setInterval(elapsedTickMs);
    connect(elapsedTimer, &QTimer::timeout, this, &MainWidget::showElapsed);
    ui->progressWidget->hide();

    // Sharing: both buttons give the verdict, the rows' advice and the log.
    ui->copyPushButton->setAccessibleName(Advice::text(QStringLiteral("button-copy-name")));
    ui->saveReportPushButton->setText(Advice::text(QStringLiteral("button-save")));
    ui->saveReportPushButton->setAccessibleName(Advice::text(QStringLiteral("button-save-name")));

    // Stop, layout and keyboard. The thread's end (after the verdict, an
    // error, or a stop) puts the start button back; the report pane is fitted
    // after the verdict has filled it.
    connect(tester, &QThread::finished, this, &MainWidget::runEnded);
    connect(tester, &Tester::finished, this, &MainWidget::fitReport);
    // Enter in the field starts a check; during a run it does not stop it.
    connect(ui->domainLineEdit, &QLineEdit::returnPressed, this, [this] {
        if (!runUnderWay())
            ui->testDomainPushButton->click();
    });
    auto *stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stopShortcut, &QShortcut::activated, this, &MainWidget::stopRun);
    QTextBrowser *logView = ui->textBrowser;
    logView->setMinimumHeight(logLines * logView->fontMetrics().lineSpacing()
                              + 2 * int(std::ceil(logView->document()->documentMargin())) + 2 * logView->frameWidth());
    // The log follows its end until the user scrolls up, also when its pane
    // changes height (the progress list goes) and the document is laid out
    // again piece by piece.
    QScrollBar *logBar = logView->verticalScrollBar();
    connect(logBar, &QScrollBar::valueChanged, this, [this, logBar](int value) {
        logFollowsEnd = value == logBar->maximum();
    });
    connect(logBar, &QScrollBar::rangeChanged, this, [this, logBar](int, int maximum) {
        if (logFollowsEnd)
            logBar->setValue(maximum);
    });
    // The style draws no focus on a text pane's frame: a focus frame in the
    // highlight colour follows the keyboard focus onto the log and the report.
    auto *focusFrame = new QFocusFrame(this);
    focusFrame->setObjectName(QStringLiteral("paneFocusFrame"));
    QPalette framePalette = focusFrame->palette();
    framePalette.setBrush(QPalette::WindowText, framePalette.brush(QPalette::Highlight));
    focusFrame->setPalette(framePalette);
    const QWidget *panes[] = {ui->textBrowser, ui->resultTextBrowser};
    connect(qApp, &QApplication::focusChanged, focusFrame, [panes, focusFrame](QWidget *, QWidget *now) {
        const bool pane = now && (now == panes[0] || now == panes[1]);
        focusFrame->setWidget(pane ? now : nullptr);
    });

    ui->additionalWidget->hide();
    ui->resultTextBrowser->hide();
    adjustSize();
    resize(openWidth, height());
}

MainWidget::~MainWidget()
{
    // A QThread destroyed while running aborts the process: stop the run
    // (every wait of it ends on its stop token) and wait for it.
    tester->stop();
    tester->wait();
    // Focus moves while the children go: the frame must not follow it then.
    delete findChild<QFocusFrame *>(QStringLiteral("paneFocusFrame"));
    delete ui;
}

QString MainWidget::hostFromInput(const QString &text)
{
    return DomainInput::parse(text).host;
}

void MainWidget::on_copyPushButton_clicked()
{
    QApplication::clipboard()->setText(sharedText());
}

void MainWidget::on_saveReportPushButton_clicked()
{
    const QString textFilter = Advice::text(QStringLiteral("save-filter-text"));
    const QString htmlFilter = Advice::text(QStringLiteral("save-filter-html"));
    const QString bundleFilter = Advice::text(QStringLiteral("save-filter-bundle"));
    const QString name = QStringLiteral("orvena-%1.txt")
                             .arg(shownDomain.isEmpty() ? QStringLiteral("report") : shownDomain);
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
    QString filter = textFilter;
    const QString path = saveFileChooser
        ? saveFileChooser(this, suggested, {textFilter, htmlFilter, bundleFilter}, &filter)
        : QFileDialog::getSaveFileName(this, Advice::text(QStringLiteral("save-dialog-title")), suggested,
                                       textFilter + QStringLiteral(";;") + htmlFilter + QStringLiteral(";;") + bundleFilter,
                                       &filter);
    if (path.isEmpty())
        return;

    // The bundle: by its double suffix, or its filter for a name without a known one.
    const QString lowered = QFileInfo(path).fileName().toLower();
    const QString known = QFileInfo(path).suffix().toLower();
    if (lowered.endsWith(QLatin1String(".orvena.json"))
        || (filter == bundleFilter && known != QLatin1String("txt") && known != QLatin1String("html")
            && known != QLatin1String("htm"))) {
        QSaveFile file(path);
        const QByteArray bytes = sharedBundle().toJson();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            showCritical(Advice::text(QStringLiteral("save-failed"), {QDir::toNativeSeparators(path), file.errorString()}));
        return;
    }

    // The name's suffix decides; a name without a known one, the filter chosen.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool asHtml = suffix == QLatin1String("html") || suffix == QLatin1String("htm")
                        || (suffix != QLatin1String("txt") && filter == htmlFilter);
    QSaveFile file(path);
    // A text file gets the platform's line ends; the page is written as it is.
    bool written = file.open(asHtml ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Text);
    if (written) {
        const QByteArray bytes = (asHtml ? sharedHtml() : sharedText() + QLatin1Char('\n')).toUtf8();
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written)
        showCritical(Advice::text(QStringLiteral("save-failed"), {QDir::toNativeSeparators(path), file.errorString()}));
}

void MainWidget::on_testDomainPushButton_clicked()
{
    // During a run the button reads "Стоп".
    if (runUnderWay()) {
        stopRun();
        return;
    }

    ui->textBrowser->clear();
    const DomainInput input = DomainInput::parse(ui->domainLineEdit->text());
    if (!input.isValid()) {
        // What stays on screen must not read as the verdict on this text.
        clearVerdict();
        showCritical(input.message());
        return;
    }
    const QString host = input.host;

    // The previous run has delivered its verdict; let its thread end.
    tester->wait();
    tester->domain = host;
    runRecorder = std::make_shared<ExchangeRecorder>();
    tester->recorder = runRecorder;
    shownTyped = ui->domainLineEdit->text();
    shownResult = DiagnosisResult();
    shownLog.clear();
    openedReport.reset();
    openedLabel->hide();
    verdictArrived = false;
    shownErrors.clear();

    clearVerdict();
    startProgress();
    openResults();

    stopRequested = false;
    tester->start();
    showRunning(true);
}

void MainWidget::log(QString line)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    shownLog << ReportBundle::LogLine{now, line};
    appendLogLine(now, line);
    qDebug() << SafeText::forDisplayLines(line);
}

void MainWidget::appendLogLine(const QDateTime &time, QString line)
{
    const QString stamp = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Log lines carry names from DNS answers and what servers sent: they are
    // shown as plain text, never guessed to be markup, with control and
    // invisible characters escaped, as orvena-check writes them.
    line = SafeText::forDisplayLines(line);
    const QString text = QStringLiteral("[%1 UTC] %2").arg(stamp, 0).arg(line, 0);

    QScrollBar *bar = ui->textBrowser->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(ui->textBrowser->document());
    cursor.movePosition(QTextCursor::End);
    if (!ui->textBrowser->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

ReportBundle MainWidget::sharedBundle() const
{
    if (openedReport)
        return *openedReport;
    ReportBundle bundle;
    bundle.setProgram(QStringLiteral("orvena-assistant"), QCoreApplication::applicationVersion());
    bundle.created = QDateTime::currentDateTimeUtc();
    bundle.typed = shownTyped;
    bundle.domain = shownDomain;
    bundle.result = shownResult;
    bundle.log = shownLog;
    if (runRecorder)
        bundle.exchanges = runRecorder->exchanges();
    bundle.readComputer();
    return bundle;
}

bool MainWidget::openReport(const QString &path)
{
    if (runUnderWay())
        return false;
    QFile file(path);
    QString problem;
    std::optional<ReportBundle> bundle;
    if (file.open(QIODevice::ReadOnly))
        bundle = ReportBundle::fromJson(file.readAll(), &problem);
    else
        problem = file.errorString();
    if (!bundle) {
        showCritical(Advice::text(QStringLiteral("open-failed"), {QDir::toNativeSeparators(path), problem}));
        return false;
    }
    tester->wait();
    clearVerdict();
    openResults();
    ui->textBrowser->clear();
    for (const ReportBundle::LogLine &line : std::as_const(bundle->log))
        appendLogLine(line.time, line.line);
    ui->domainLineEdit->setText(bundle->typed);
    shownTyped = bundle->typed;
    shownResult = bundle->result;
    shownLog = bundle->log;
    runRecorder.reset();
    finished(Report::html(bundle->result.findings), bundle->result.ok);
    shownFindings = bundle->result.findings;
    shownDomain = bundle->domain;
    openedLabel->setText(Advice::text(QStringLiteral("report-opened"),
                                      {bundle->created.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))}));
    openedLabel->show();
    openedReport = std::move(bundle);
    return true;
}

namespace {

// The first local file among what is dragged, or an empty string.
QString droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

} // namespace

void MainWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty() && !runUnderWay())
        event->acceptProposedAction();
}

void MainWidget::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    openReport(path);
}

void MainWidget::error(QString err)
{
    // A failing server may give the same message for every address it is
    // asked about: one box says it, the log has the rest.
    if (shownErrors.contains(err)) {
        ui->testDomainPushButton->setEnabled(true);
        return;
    }
    shownErrors.insert(err);
    QMessageBox box(QMessageBox::Critical, Advice::text(QStringLiteral("box-title")), err, QMessageBox::Ok, this);
    box.exec();
    ui->testDomainPushButton->setEnabled(true);
}

void MainWidget::finished(QString result, bool ok)
{
    verdictArrived = true;
    endProgress();
    if (ok) {
        shownVerdictImage = QStringLiteral(":/icons/good.png");
        ui->resultLabel->setText(Advice::text(QStringLiteral("verdict-ok")));
        ui->pixmapLabel->setPixmap(verdictPixmap(shownVerdictImage));
        // Info rows (the address the check service saw) are worth reading
        // beside a good verdict too.
        if (!shownFindings.isEmpty()) {
            ui->resultTextBrowser->setText(result);
            ui->resultTextBrowser->show();
        }
    } else {
        shownVerdictImage = QStringLiteral(":/icons/bad.png");
        ui->resultLabel->setText(Advice::text(QStringLiteral("verdict-problems")));
        ui->pixmapLabel->setPixmap(verdictPixmap(shownVerdictImage));
        ui->resultTextBrowser->setText(result);
        ui->resultTextBrowser->show();
    }
    ui->testDomainPushButton->setEnabled(true);
}

void MainWidget::showCritical(const QString &text)
{
    QMessageBox::critical(this, Advice::text(QStringLiteral("box-title")), text, QMessageBox::Ok);
}

void MainWidget::clearVerdict()
{
    shownFindings.clear();
    shownDomain.clear();
    shownVerdictImage.clear();
    ui->resultLabel->clear();
    ui->pixmapLabel->setPixmap(QPixmap());
    ui->resultTextBrowser->hide();
}

bool MainWidget::runUnderWay() const
{
    return tester->isRunning() && !verdictArrived;
}

void MainWidget::showRunning(bool running)
{
    ui->testDomainPushButton->setText(Advice::text(running ? QStringLiteral("button-stop")
                                                           : QStringLiteral("button-start")));
    ui->testDomainPushButton->setAccessibleName(Advice::text(running ? QStringLiteral("button-stop-name")
                                                                     : QStringLiteral("button-start-name")));
    ui->testDomainPushButton->setEnabled(true);
}

void MainWidget::openResults()
{
    if (!ui->additionalWidget->isHidden())
        return;
    ui->additionalWidget->show();
    // Once only: from then on the window keeps the size the user gives it.
    if (height() < resultsWindowHeight)
        resize(width(), resultsWindowHeight);
}

void MainWidget::stopRun()
{
    if (!runUnderWay() || stopRequested)
        return;
    // Every wait of the run ends on its stop token.
    stopRequested = true;
    tester->stop();
    ui->testDomainPushButton->setEnabled(false);
}

void MainWidget::runEnded()
{
    // A new run may already have started after this one's verdict.
    if (tester->isRunning())
        return;
    if (stopRequested && !verdictArrived) {
        log(QStringLiteral("Test stopped by the user"));
        ui->resultLabel->setText(Advice::text(QStringLiteral("verdict-stopped")));
        ui->pixmapLabel->setPixmap(QPixmap());
        shownVerdictImage.clear();
    }
    stopRequested = false;
    endProgress();
    showRunning(false);
}

void MainWidget::fitReport()
{
    QTextBrowser *report = ui->resultTextBrowser;
    if (report->isHidden())
        return;
    // The progress list has just gone: the splitter's height must be the new one.
    layout()->activate();
    // The report pane takes what its rows need, as far as the log's twelve
    // lines leave room; the rest stays with the log.
    QTextDocument *document = report->document();
    // The viewport of a pane just shown may not have its width yet: the splitter's is known.
    document->setTextWidth(ui->splitter->width() - 2 * report->frameWidth());
    const int wanted = int(std::ceil(document->size().height())) + 2 * report->frameWidth();
    const int room = ui->splitter->height() - ui->splitter->handleWidth();
    const int logPane = ui->widget->minimumSizeHint().height();
    const int reportPane = qBound(report->minimumSizeHint().height(), wanted, qMax(room - logPane, 0));
    QScrollBar *bar = ui->textBrowser->verticalScrollBar();
    const bool logAtEnd = bar->value() == bar->maximum();
    // The pane just shown takes its place in the splitter first, or the
    // splitter would share the space out again after us.
    ui->splitter->refresh();
    ui->splitter->setSizes({room - reportPane, reportPane});
    // The log pane got lower: its last line stays in view.
    if (logAtEnd)
        bar->setValue(bar->maximum());
}

void MainWidget::startProgress()
{
    QListWidget *list = ui->phaseListWidget;
    for (int row = 0; row < list->count(); ++row)
        setItemState(list->item(row), PhaseState::Waiting);
    list->scrollToTop();
    ui->stepLabel->clear();
    ui->stepLabel->setToolTip(QString());
    runClock.start();
    showElapsed();
    elapsedTimer->start();
    ui->progressWidget->show();
}

void MainWidget::showStep(const QString &phase, PhaseState state, const QString &text)
{
    // A run stopped or ended already: its last steps change nothing.
    if (ui->progressWidget->isHidden())
        return;
    QListWidget *list = ui->phaseListWidget;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (item->data(PhaseIdRole).toString() != phase)
            continue;
        setItemState(item, state);
        if (state == PhaseState::Running)
            list->scrollToItem(item);
        break;
    }
    if (state == PhaseState::Running && !text.isEmpty()) {
        ui->stepLabel->setText(text);
        // The label may be too narrow for a long address.
        ui->stepLabel->setToolTip(text);
    }
}

void MainWidget::showElapsed()
{
    const QString text = Advice::text(QStringLiteral("progress-elapsed"),
                                      {QString::number(runClock.elapsed() / 1000)});
    if (ui->elapsedLabel->text() != text)
        ui->elapsedLabel->setText(text);
}

void MainWidget::endProgress()
{
    elapsedTimer->stop();
    ui->progressWidget->hide();
}

QString MainWidget::sharedText() const
{
    ReportExport::Content content;
    content.verdict = ui->resultLabel->text();
    content.findings = shownFindings;
    content.log = ui->textBrowser->toPlainText();
    return ReportExport::plainText(content);
}

QString MainWidget::sharedHtml() const
{
    ReportExport::Content content;
    content.domain = shownDomain;
    content.verdict = ui->resultLabel->text();
    content.verdictImage = shownVerdictImage;
    content.findings = shownFindings;
    content.log = ui->textBrowser->toPlainText();
    return ReportExport::html(content);
}
