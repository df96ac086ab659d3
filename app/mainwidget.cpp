#include "mainwidget.h"
#include "ui_mainwidget.h"

#include "advice.h"
#include "appsettings.h"
#include "buildconfig.h"
#include "dnstestdialog.h"
#include "exchangerecorder.h"
#include "domaininput.h"
#include "report.h"
#include "reportexport.h"
#include "safetext.h"
#include "tester.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The window opens this wide; the user may make it wider or narrower.
constexpr int openWidth = 610;
// The height the results area opens with the first time (the form's height).
constexpr int resultsWindowHeight = 533;
// The log, when open, shows at least this many lines.
constexpr int logLines = 8;
// The settings key of the folder the last report was saved in.
constexpr char saveFolderKey[] = "report/folder";
// How often the seconds counter looks at the clock: the shown second
// changes at most this late.
constexpr int elapsedTickMs = 200;
// The images of the headline and of a card, in logical pixels.
constexpr int headlineImageSize = 18;
constexpr int cardImageSize = 16;
// A card's text is never narrower than this (a few words a line).
constexpr int minimumTextWidth = 120;
// Where the window remembers whether the log is open.
const char logOpenKey[] = "window/logOpen";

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

// An embedded image at size logical pixels for the widget's screen, from
// the file painted for the next scale up (brought down for 150 %), so
// nothing is blocky.
QPixmap sharpPixmap(const QString &path, const QWidget *on, int size)
{
    const qreal ratio = on->devicePixelRatioF();
    QImage image(scaledFile(path, std::clamp(int(std::ceil(ratio - 0.01)), 1, 3)));
    if (image.isNull())
        image.load(path);
    const QSize device(qRound(size * ratio), qRound(size * ratio));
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

// The domain as people write it: an IDN in Unicode (сайт.рф), whatever
// its top-level domain (Qt's own list of such domains is for browsers
// guarding against look-alikes; the customer typed this one).
QString shownName(const QString &ascii)
{
    return QUrl::fromAce(ascii.toLatin1(), QUrl::IgnoreIDNWhitelist);
}

// The support page a build may open: any in a normal build; in a lab build
// only one on a 127.x address, so that nothing leaves the lab.
bool mayOpen(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
#ifdef ORVENA_LAB_BUILD
    const QHostAddress host(url.host());
    return host.protocol() == QAbstractSocket::IPv4Protocol && host.isInSubnet(QHostAddress(0x7f000000), 8);
#else
    return true;
#endif
}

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

QIcon MainWidget::stateIcon(PhaseState state)
{
    auto icon = stateIcons.constFind(int(state));
    if (icon == stateIcons.constEnd())
        icon = stateIcons.insert(int(state), sharpIcon(stateImage(state)));
    return *icon;
}

void MainWidget::setItemState(QListWidgetItem *item, PhaseState state)
{
    item->setIcon(stateIcon(state));
    item->setData(PhaseStateRole, int(state));
    // What a screen reader says: "title: state".
    item->setData(Qt::AccessibleTextRole, item->text() + QStringLiteral(": ") + stateName(state));
}

QPixmap MainWidget::imageFor(const QString &path, int size)
{
    const QString key = path + QLatin1Char('@') + QString::number(size) + QLatin1Char('x')
                        + QString::number(devicePixelRatioF());
    auto pixmap = pixmaps.constFind(key);
    if (pixmap == pixmaps.constEnd())
        pixmap = pixmaps.insert(key, sharpPixmap(path, this, size));
    return *pixmap;
}

MainWidget::MainWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWidget)
{
    ui->setupUi(this);
    setWindowIcon(sharpIcon(QStringLiteral(":/icons/icons/16x16.png")));
    setWindowTitle(Advice::text(QStringLiteral("window-title")));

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

    // The input row; a refused text is said in red under it, and the
    // result of the check before stays as it was.
    ui->domainLineEdit->setToolTip(Advice::text(QStringLiteral("domain-tooltip")));
    ui->domainLineEdit->setPlaceholderText(Advice::text(QStringLiteral("domain-placeholder")));
    QPalette problemPalette = ui->inputErrorLabel->palette();
    problemPalette.setColor(QPalette::WindowText, QColor(0xc0, 0x10, 0x10));
    ui->inputErrorLabel->setPalette(problemPalette);
    ui->inputErrorLabel->hide();
    connect(ui->domainLineEdit, &QLineEdit::textEdited, ui->inputErrorLabel, &QLabel::hide);

    tester = new Tester(this);
    connect(tester, &Tester::finished, this, &MainWidget::finished);
    connect(tester, &Tester::log, this, &MainWidget::log);
    // The run's findings as values; they arrive just before its verdict. A
    // run that ends early (not delegated, no answer) has its message as
    // its one row: Tester::error repeats it and is not shown.
    connect(tester, &Tester::result, this, &MainWidget::takeResult);

    // An opened report says so above its headline; one opens with Ctrl+O
    // or by dropping its file on the window.
    openedLabel = new QLabel(ui->additionalWidget);
    openedLabel->setObjectName(QStringLiteral("openedReportLabel"));
    openedLabel->setWordWrap(true);
    openedLabel->hide();
    ui->resultsLayout->insertWidget(ui->resultsLayout->indexOf(ui->headlineLayout), openedLabel);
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

    // The checklist: during a run each phase's state, after it what was checked.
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
    phaseList->setAccessibleName(Advice::text(QStringLiteral("progress-list-name")));
    ui->checklistLabel->setText(Advice::text(QStringLiteral("checklist-title")));
    ui->stepLabel->setAccessibleName(Advice::text(QStringLiteral("progress-step-name")));
    ui->elapsedLabel->setAccessibleName(Advice::text(QStringLiteral("progress-elapsed-name")));
    connect(tester, &Tester::step, this, &MainWidget::showStep);
    elapsedTimer = new QTimer(this);
    elapsedTimer->setInterval(elapsedTickMs);
    connect(elapsedTimer, &QTimer::timeout, this, &MainWidget::showElapsed);
    ui->progressWidget->hide();
    fitChecklist();

    // The findings: the pane only scrolls up and down; the cards wrap.
    ui->resultScrollArea->setAccessibleName(Advice::text(QStringLiteral("findings-name")));
    // Its width changes with the window and with its own scroll bar: the
    // cards are measured again each time.
    ui->resultScrollArea->viewport()->installEventFilter(this);
    ui->resultLayout->setContentsMargins(6, 6, 6, 6);
    QPalette paneBackground = ui->resultWidget->palette();
    ui->resultScrollArea->viewport()->setAutoFillBackground(false);
    ui->resultWidget->setAutoFillBackground(false);
    ui->resultWidget->setPalette(paneBackground);

    // Sharing: the report (domain, time, verdict, rows, log) to the
    // clipboard, a file, or support.
    ui->copyPushButton->setText(Advice::text(QStringLiteral("button-copy")));
    ui->copyPushButton->setAccessibleName(Advice::text(QStringLiteral("button-copy-name")));
    ui->saveReportPushButton->setText(Advice::text(QStringLiteral("button-save")));
    ui->saveReportPushButton->setAccessibleName(Advice::text(QStringLiteral("button-save-name")));
    ui->supportPushButton->setText(Advice::text(QStringLiteral("button-support")));
    ui->supportPushButton->setAccessibleName(Advice::text(QStringLiteral("button-support-name")));
    urlOpener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    setSupportUrl(QUrl(QString::fromUtf8(ORVENA_SUPPORT_URL)));

    // The log, folded under its title unless the user left it open.
    ui->logToggleButton->setText(Advice::text(QStringLiteral("log-section-title")));
    ui->logToggleButton->setAccessibleName(Advice::text(QStringLiteral("log-section-name")));
    QTextBrowser *logView = ui->textBrowser;
    // Its lines are never wrapped: the sideways scroll bar takes its room too.
    logView->setMinimumHeight(logLines * logView->fontMetrics().lineSpacing()
                              + 2 * int(std::ceil(logView->document()->documentMargin())) + 2 * logView->frameWidth()
                              + logView->horizontalScrollBar()->sizeHint().height());
    {
        const std::unique_ptr<QSettings> settings = AppSettings::open();
        setLogOpen(settings && settings->value(QLatin1String(logOpenKey), false).toBool());
    }
    connect(ui->logToggleButton, &QToolButton::toggled, this, [this](bool open) {
        setLogOpen(open);
        if (const std::unique_ptr<QSettings> settings = AppSettings::open())
            settings->setValue(QLatin1String(logOpenKey), open);
    });
    // The log follows its end until the user scrolls up, also when its pane
    // changes height and the document is laid out again piece by piece.
    QScrollBar *logBar = logView->verticalScrollBar();
    connect(logBar, &QScrollBar::valueChanged, this, [this, logBar](int value) {
        logFollowsEnd = value == logBar->maximum();
    });
    connect(logBar, &QScrollBar::rangeChanged, this, [this, logBar](int, int maximum) {
        if (logFollowsEnd)
            logBar->setValue(maximum);
    });

    // Stop and keyboard. The thread's end (after the verdict or a stop)
    // puts the start button back.
    connect(tester, &QThread::finished, this, &MainWidget::runEnded);
    // Enter in the field starts a check; during a run the field is read-only
    // and Enter does nothing (the button reads "Стоп").
    connect(ui->domainLineEdit, &QLineEdit::returnPressed, this, [this] {
        if (!runUnderWay())
            ui->testDomainPushButton->click();
    });
    auto *stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stopShortcut, &QShortcut::activated, this, &MainWidget::stopRun);

    // The style draws no focus on a pane's frame: a focus frame in the
    // highlight colour follows the keyboard focus onto the log and the findings.
    auto *focusFrame = new QFocusFrame(this);
    focusFrame->setObjectName(QStringLiteral("paneFocusFrame"));
    QPalette framePalette = focusFrame->palette();
    framePalette.setBrush(QPalette::WindowText, framePalette.brush(QPalette::Highlight));
    focusFrame->setPalette(framePalette);
    const QWidget *panes[] = {ui->textBrowser, ui->resultScrollArea};
    connect(qApp, &QApplication::focusChanged, focusFrame, [panes, focusFrame](QWidget *before, QWidget *now) {
        const bool pane = now && (now == panes[0] || now == panes[1]);
        focusFrame->setWidget(pane ? now : nullptr);
        // A frame is drawn again on its own only when its content changes:
        // its focused look must follow the focus.
        for (const QWidget *p : panes) {
            if (p == before || p == now)
                const_cast<QWidget *>(p)->update();
        }
    });

    ui->additionalWidget->hide();
    updateShareButtons();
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

void MainWidget::setSupportUrl(const QUrl &url)
{
    support = mayOpen(url) ? url : QUrl();
    ui->supportPushButton->setToolTip(Advice::text(support.isEmpty() ? QStringLiteral("support-tooltip-copy")
                                                                     : QStringLiteral("support-tooltip")));
}

void MainWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitResults();
}

bool MainWidget::eventFilter(QObject *watched, QEvent *event)
{
    // After the scroll area has placed its scroll bars (it sizes its
    // content before a scroll bar comes or goes): the content is measured
    // again at the viewport's final width.
    if (watched == ui->resultScrollArea->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &MainWidget::fitResults);
    return QWidget::eventFilter(watched, event);
}

void MainWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another screen, another scale or font: the images for it, the rows
    // measured again.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        refreshImages();
        fitChecklist();
        fitResults();
    }
}

void MainWidget::on_copyPushButton_clicked()
{
    const QString text = sharedText();
    // Nothing to copy leaves what the clipboard holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MainWidget::on_supportPushButton_clicked()
{
    on_copyPushButton_clicked();
    if (!support.isEmpty() && urlOpener)
        urlOpener(support);
}

void MainWidget::on_saveReportPushButton_clicked()
{
    const QString textFilter = Advice::text(QStringLiteral("save-filter-text"));
    const QString htmlFilter = Advice::text(QStringLiteral("save-filter-html"));
    const QString bundleFilter = Advice::text(QStringLiteral("save-filter-bundle"));
    // The domain as people write it and when it was checked, so that files
    // of several checks sort by domain and time.
    const QString when = (checkedAt.isValid() ? checkedAt : QDateTime::currentDateTimeUtc())
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    const QString name = QStringLiteral("orvena-%1-%2.txt")
                             .arg(shownDomain.isEmpty() ? QStringLiteral("report") : shownName(shownDomain), when);
    // The folder of the last report saved, remembered between runs; the
    // documents folder the first time.
    const std::unique_ptr<QSettings> settings = AppSettings::open();
    QString folder = settings ? settings->value(QLatin1String(saveFolderKey)).toString() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder).filePath(name);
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
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            showCritical(Advice::text(QStringLiteral("save-failed"), {QDir::toNativeSeparators(path), file.errorString()}));
            return;
        }
        if (settings)
            settings->setValue(QLatin1String(saveFolderKey), QFileInfo(path).absolutePath());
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
    if (!written) {
        showCritical(Advice::text(QStringLiteral("save-failed"), {QDir::toNativeSeparators(path), file.errorString()}));
        return;
    }
    if (settings)
        settings->setValue(QLatin1String(saveFolderKey), QFileInfo(path).absolutePath());
}

void MainWidget::on_testDomainPushButton_clicked()
{
    // During a run the button reads "Стоп".
    if (runUnderWay()) {
        stopRun();
        return;
    }

    const DomainInput input = DomainInput::parse(ui->domainLineEdit->text());
    if (!input.isValid()) {
        // Said under the field; the result of the check before stays.
        showInputProblem(input.inlineMessage());
        return;
    }
    ui->inputErrorLabel->hide();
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

    ui->textBrowser->clear();
    clearVerdict();
    shownDomain = host;
    checkedAt = QDateTime::currentDateTimeUtc();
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
    updateShareButtons();
}

void MainWidget::takeResult(const DiagnosisResult &result)
{
    shownFindings = result.findings;
    shownDomain = result.domain;
    shownResult = result;
    if (!checkedAt.isValid())
        checkedAt = QDateTime::currentDateTimeUtc().addMSecs(-result.durationMs);
    // Nothing is known about the domain after a run that ended early:
    // its own message, or no DNS server that answered or is configured.
    const QString last = result.findings.isEmpty() ? QString() : result.findings.constLast().code;
    shownUndiagnosed = !result.error.isEmpty() || last == QLatin1String("dns-no-answer")
                       || last == QLatin1String("dns-no-server");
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
    endProgress();
    openResults();
    ui->inputErrorLabel->hide();
    ui->textBrowser->clear();
    for (const ReportBundle::LogLine &line : std::as_const(bundle->log))
        appendLogLine(line.time, line.line);
    ui->domainLineEdit->setText(bundle->typed);
    shownTyped = bundle->typed;
    shownLog = bundle->log;
    runRecorder.reset();
    // The check's own time: its first log line, else the bundle's less the run.
    checkedAt = bundle->log.isEmpty() ? bundle->created.addMSecs(-bundle->result.durationMs)
                                      : bundle->log.constFirst().time;
    takeResult(bundle->result);
    if (shownDomain.isEmpty())
        shownDomain = bundle->domain;
    verdictArrived = true;
    finished(QString(), bundle->result.ok);
    openedLabel->setText(Advice::text(QStringLiteral("report-opened"),
                                      {bundle->created.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))}));
    openedLabel->show();
    openedReport = std::move(bundle);
    return true;
}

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

void MainWidget::finished(QString, bool ok)
{
    verdictArrived = true;
    endProgress();
    // A run that could not diagnose the domain has its message as a row.
    const QString code = ok ? QStringLiteral("headline-ok")
                            : shownUndiagnosed ? QStringLiteral("headline-undiagnosed")
                                               : QStringLiteral("headline-problems");
    showHeadline(code, ok ? QStringLiteral(":/icons/good.png") : QStringLiteral(":/icons/bad.png"));
    showFindings();
    // The check is over for the customer: the field takes a new domain at
    // once, while the worker's thread may still be ending.
    showRunning(false);
    updateShareButtons();
}

void MainWidget::showInputProblem(const QString &text)
{
    ui->inputErrorLabel->setText(text);
    ui->inputErrorLabel->show();
}

void MainWidget::showCritical(const QString &text)
{
    QMessageBox::critical(this, Advice::text(QStringLiteral("box-title")), text, QMessageBox::Ok);
}

void MainWidget::clearVerdict()
{
    shownFindings.clear();
    shownUndiagnosed = false;
    shownDomain.clear();
    checkedAt = QDateTime();
    shownVerdictImage.clear();
    ui->resultLabel->clear();
    ui->pixmapLabel->setPixmap(QPixmap());
    showFindings();
    setWindowTitle(Advice::text(QStringLiteral("window-title")));
    updateShareButtons();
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
    ui->domainLineEdit->setReadOnly(running);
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
        showHeadline(QStringLiteral("headline-stopped"), QString());
        // The checklist shows where the run stopped.
        QListWidget *list = ui->phaseListWidget;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            if (PhaseState(item->data(PhaseStateRole).toInt()) != PhaseState::Running)
                continue;
            item->setData(PhaseStoppedRole, true);
            item->setText(Advice::text(QStringLiteral("phase-stopped-here"), {item->text()}));
            item->setIcon(stateIcon(PhaseState::Waiting));
            item->setData(Qt::AccessibleTextRole, item->text());
        }
    }
    stopRequested = false;
    endProgress();
    showRunning(false);
    updateShareButtons();
}

void MainWidget::showHeadline(const QString &code, const QString &image)
{
    const QString domain = shownName(shownDomain);
    const QString time = checkedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    ui->resultLabel->setText(Advice::text(code, {domain, time}));
    shownVerdictImage = image;
    ui->pixmapLabel->setPixmap(image.isEmpty() ? QPixmap() : imageFor(image, headlineImageSize));
    setWindowTitle(Advice::text(QStringLiteral("window-title-domain"), {domain}));
}

void MainWidget::showFindings()
{
    QLayout *cards = ui->findingsLayout;
    while (QLayoutItem *item = cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Report::Row &row : Report::rows(shownFindings)) {
        auto *card = new QFrame(ui->findingsWidget);
        card->setObjectName(QStringLiteral("findingCard"));
        card->setProperty("icon", row.icon);
        card->setProperty("code", row.code);
        card->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QHBoxLayout(card);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(8);
        auto *icon = new QLabel(card);
        icon->setObjectName(QStringLiteral("findingIcon"));
        icon->setProperty("image", row.iconPath());
        icon->setPixmap(imageFor(row.iconPath(), cardImageSize));
        icon->setAlignment(Qt::AlignTop);
        icon->setAccessibleName(Advice::text(QStringLiteral("severity-") + Finding::severityName(row.severity)));
        auto *text = new QLabel(card);
        text->setObjectName(QStringLiteral("findingText"));
        text->setTextFormat(Qt::PlainText);
        // An advice over two lines reads as one paragraph.
        text->setText(row.advice.simplified());
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Its lines wrap to any width: the pane never grows wider than the
        // window for a long advice (the sideways scroll bar is off).
        text->setMinimumWidth(minimumTextWidth);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAccessibleName(icon->accessibleName() + QStringLiteral(": ") + text->text());
        const QStringList terms = Advice::termsIn(row.advice);
        if (!terms.isEmpty())
            card->setToolTip(terms.join(QLatin1Char('\n')));
        layout->addWidget(icon);
        layout->addWidget(text, 1);
        cards->addWidget(card);
    }
    ui->findingsWidget->setVisible(!shownFindings.isEmpty());
    fitResults();
}

void MainWidget::fitResults()
{
    // With the log open the findings take what they need at the pane's
    // whole width (then no scroll bar takes from it) and the log the rest;
    // folded, the findings have the whole height. Either way the pane
    // scrolls, up and down only, when the window is too low for them; the
    // scroll area lays its content out at its width (height for width).
    QScrollArea *pane = ui->resultScrollArea;
    if (ui->textBrowser->isHidden()) {
        if (pane->maximumHeight() != QWIDGETSIZE_MAX)
            pane->setMaximumHeight(QWIDGETSIZE_MAX);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    QLayout *layout = ui->resultWidget->layout();
    const int width = pane->width() - 2 * pane->frameWidth();
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    const int most = wanted + 2 * pane->frameWidth();
    if (pane->maximumHeight() != most)
        pane->setMaximumHeight(most);
    // A pane that holds all of it needs no scroll bar; one left over from a
    // lower window would keep the content at the width without it, under it.
    // The pane's height is known once the window's layout has run.
    QTimer::singleShot(0, pane, [pane, most] {
        const Qt::ScrollBarPolicy policy = pane->height() >= most ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (pane->verticalScrollBarPolicy() != policy)
            pane->setVerticalScrollBarPolicy(policy);
    });
}

void MainWidget::fitChecklist()
{
    // Every phase in view: the list never scrolls.
    QListWidget *list = ui->phaseListWidget;
    const int rowHeight = qMax(list->sizeHintForRow(0), 1);
    list->setFixedHeight(list->count() * rowHeight + 2 * list->frameWidth());
}

void MainWidget::setLogOpen(bool open)
{
    const QSignalBlocker quiet(ui->logToggleButton);
    ui->logToggleButton->setChecked(open);
    ui->logToggleButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    ui->textBrowser->setVisible(open);
    fitResults();
}

void MainWidget::refreshImages()
{
    if (!shownVerdictImage.isEmpty())
        ui->pixmapLabel->setPixmap(imageFor(shownVerdictImage, headlineImageSize));
    for (QLabel *icon : ui->findingsWidget->findChildren<QLabel *>(QStringLiteral("findingIcon")))
        icon->setPixmap(imageFor(icon->property("image").toString(), cardImageSize));
}

void MainWidget::updateShareButtons()
{
    const bool something = !ui->textBrowser->document()->isEmpty() || !ui->resultLabel->text().isEmpty();
    ui->copyPushButton->setEnabled(something);
    ui->saveReportPushButton->setEnabled(something);
}

void MainWidget::startProgress()
{
    QListWidget *list = ui->phaseListWidget;
    const QList<PhaseInfo> phases = Tester::phases();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        item->setText(phases.value(row).title);
        item->setData(PhaseStoppedRole, false);
        setItemState(item, PhaseState::Waiting);
    }
    ui->stepLabel->clear();
    ui->stepLabel->setToolTip(QString());
    stepText.clear();
    runClock.start();
    stepClock.start();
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
        break;
    }
    if (state == PhaseState::Running && !text.isEmpty()) {
        stepText = text;
        stepClock.start();
        showElapsed();
    }
}

void MainWidget::showElapsed()
{
    const QString text = Advice::text(QStringLiteral("progress-elapsed"),
                                      {QString::number(runClock.elapsed() / 1000)});
    if (ui->elapsedLabel->text() != text)
        ui->elapsedLabel->setText(text);
    // A step that waits says how long it has waited, and how long it will at most.
    const QString step = Advice::withSeconds(stepText, stepClock.elapsed() / 1000);
    if (ui->stepLabel->text() != step) {
        ui->stepLabel->setText(step);
        ui->stepLabel->setToolTip(step);
    }
}

void MainWidget::endProgress()
{
    elapsedTimer->stop();
    ui->progressWidget->hide();
}

QString MainWidget::sharedText() const
{
    ReportExport::Content content;
    content.domain = shownName(shownDomain);
    content.checkedAt = checkedAt;
    content.verdict = ui->resultLabel->text();
    content.findings = shownFindings;
    content.log = ui->textBrowser->toPlainText();
    return ReportExport::plainText(content);
}

QString MainWidget::sharedHtml() const
{
    ReportExport::Content content;
    content.domain = shownName(shownDomain);
    content.checkedAt = checkedAt;
    content.verdict = ui->resultLabel->text();
    content.verdictImage = shownVerdictImage;
    content.findings = shownFindings;
    content.log = ui->textBrowser->toPlainText();
    return ReportExport::html(content);
}
