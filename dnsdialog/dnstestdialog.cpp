#include "dnstestdialog.h"
#include "ui_dnstestdialog.h"

#include "advice.h"
#include "dnsquerythread.h"
#include "dnsrecord.h"
#include "dnstypes.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QTreeWidgetItem>

namespace {

const quint32 classIn = 1;

// Positions of serverComboBox's items.
enum ServerChoice { ProviderServer = 0, HostingServer = 1, GoogleServer = 2, Recursive = 3 };

// typeComboBox lists the rows of the record type table, each with its code.
void fillTypes(QComboBox *types)
{
    types->clear();
    for (const DnsTypeInfo &row : dnsTypeTable())
        types->addItem(QString::fromLatin1(row.mnemonic), row.code);
}

QTreeWidgetItem *sectionItem(QTreeWidget *tree, const QString &title)
{
    auto *item = new QTreeWidgetItem(tree);
    item->setText(0, title);
    return item;
}

// The value column of the tree; its values (a whole SOA) may be long.
constexpr int valueColumn = 4;

void addRows(QTreeWidgetItem *section, const QList<DnsQueryResult::Row> &rows, const QIcon &icon)
{
    for (const DnsQueryResult::Row &row : rows) {
        auto *item = new QTreeWidgetItem(section);
        item->setIcon(0, icon);
        item->setText(0, row.name);
        // Every query asks class IN; a reply's class is not examined.
        item->setText(1, QStringLiteral("IN"));
        item->setText(2, row.type);
        item->setText(3, row.ttl);
        item->setText(valueColumn, row.value);
        // Long names and values are shown whole when the pointer rests on them.
        item->setToolTip(0, row.name);
        item->setToolTip(valueColumn, row.value);
        // An RRSIG's dates in words, under it.
        if (!row.validity.isEmpty()) {
            auto *dates = new QTreeWidgetItem(item);
            dates->setText(valueColumn, row.validity);
            dates->setToolTip(valueColumn, row.validity);
        }
        // The signatures over a record set, under its first record.
        addRows(item, row.signatures, icon);
        // A key's tag, role and algorithm, under it and its signatures.
        if (!row.note.isEmpty()) {
            auto *note = new QTreeWidgetItem(item);
            note->setText(valueColumn, row.note);
            note->setToolTip(valueColumn, row.note);
        }
    }
}

// A line of words in a section, across the columns: no record, no icon.
QTreeWidgetItem *noteItem(QTreeWidgetItem *section, const QString &text)
{
    auto *item = new QTreeWidgetItem(section);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setFirstColumnSpanned(true);
    return item;
}

} // namespace

DnsTestDialog::DnsTestDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::DnsTestDialog)
{
    ui->setupUi(this);
    fillTypes(ui->typeComboBox);
    QHeaderView *header = ui->responseTreeWidget->header();
    for (int column = 0; column < valueColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The value column is as wide as its longest value (the tree scrolls
    // sideways) and the user may narrow or widen it.
    header->setSectionResizeMode(valueColumn, QHeaderView::Interactive);
    header->setStretchLastSection(false);
    ui->responseTreeWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The busy indicator keeps its place while hidden: nothing moves when a query starts.
    QSizePolicy keep = ui->queryProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ui->queryProgressBar->setSizePolicy(keep);
    ui->queryProgressBar->hide();
    // Enter in the domain field sends the query (the default button), it does
    // not close the dialog.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setDefault(false);
    ui->fetchPushButton->setDefault(true);
    connect(ui->domainLineEdit, &QLineEdit::textEdited, this, [this] { domainTypedSinceShown = true; });

    // Right-click on the tree: the value of the row under the pointer (the
    // press makes it current), or the whole response as dig prints it.
    copyValueAction = new QAction(ui->responseTreeWidget);
    copyValueAction->setObjectName(QStringLiteral("copyValueAction"));
    copyResponseAction = new QAction(ui->responseTreeWidget);
    copyResponseAction->setObjectName(QStringLiteral("copyResponseAction"));
    nameCopyActions();
    ui->responseTreeWidget->addAction(copyValueAction);
    ui->responseTreeWidget->addAction(copyResponseAction);
    ui->responseTreeWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copyValueAction, &QAction::triggered, this, [this] {
        const QString value = valueOf(ui->responseTreeWidget->currentItem());
        if (!value.isEmpty())
            QGuiApplication::clipboard()->setText(value);
    });
    connect(copyResponseAction, &QAction::triggered, this, [this] {
        const QString text = shown.digText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    connect(ui->responseTreeWidget, &QTreeWidget::currentItemChanged, this, &DnsTestDialog::updateCopyActions);
    updateCopyActions();

    qRegisterMetaType<DnsQueryResult>();
    query = new DnsQueryThread(this);
    connect(query, &DnsQueryThread::resolved, this, &DnsTestDialog::showResult);
    connect(query, &DnsQueryThread::log, this, &DnsTestDialog::log);
    connect(query, &QThread::finished, this, &DnsTestDialog::queryEnded);
}

DnsTestDialog::~DnsTestDialog()
{
    delete ui;
}

void DnsTestDialog::showForHost(const QString &host)
{
    if (!domainTypedSinceShown && !host.isEmpty())
        ui->domainLineEdit->setText(host);
    domainTypedSinceShown = false;
    show();
    raise();
    activateWindow();
    // Ready for typing a domain or pressing Enter.
    ui->domainLineEdit->setFocus(Qt::OtherFocusReason);
}

bool DnsTestDialog::isQuerying() const
{
    return querying;
}

void DnsTestDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        nameCopyActions();
        fillTypes(ui->typeComboBox);
        // The items are refilled in the new language: the choice starts over
        // at the first type and the first server.
        ui->typeComboBox->setCurrentIndex(0);
        ui->serverComboBox->setCurrentIndex(0);
    }
}

void DnsTestDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && querying) {
        on_stopPushButton_clicked();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DnsTestDialog::on_fetchPushButton_clicked()
{
    const quint32 type = ui->typeComboBox->currentData().toUInt();

    if (querying)
        return;
    // The last query has reported its end; its thread may still be leaving run().
    query->wait();

    DnsQuestion question;
    question.name = ui->domainLineEdit->text();
    question.type = type;
    question.dnsClass = classIn;

    DnsQueryThread::Server server = DnsQueryThread::Server::Provider;
    switch (ui->serverComboBox->currentIndex()) {
    case HostingServer:
        server = DnsQueryThread::Server::Hosting;
        break;
    case GoogleServer:
        server = DnsQueryThread::Server::Google;
        break;
    case Recursive:
        server = DnsQueryThread::Server::Recursive;
        break;
    default:
        break;
    }
    setBusy(true);
    ui->responseCodeLabel->setText(Advice::text(QStringLiteral("dialog-waiting")));
    ui->responseCodeLabel->setToolTip(QString());
    query->ask(server, question);
}

void DnsTestDialog::on_stopPushButton_clicked()
{
    if (!querying)
        return;
    // The resolver's waits end within one slice; the button stays until then
    // (a second press changes nothing) and hands the focus back to "Получить".
    query->stop();
    ui->responseCodeLabel->setText(Advice::text(QStringLiteral("dialog-stopping")));
}

void DnsTestDialog::setBusy(bool busy)
{
    querying = busy;
    // The keyboard focus goes from one button to the other, not on to
    // whatever follows a button that turns off.
    QPushButton *on = busy ? ui->stopPushButton : ui->fetchPushButton;
    QPushButton *off = busy ? ui->fetchPushButton : ui->stopPushButton;
    const bool moveFocus = off->hasFocus();
    on->setEnabled(true);
    if (moveFocus)
        on->setFocus(Qt::OtherFocusReason);
    off->setEnabled(false);
    ui->queryProgressBar->setVisible(busy);
}

void DnsTestDialog::queryEnded()
{
    setBusy(false);
}

void DnsTestDialog::dnsResolved(DnsResponse *response)
{
    if (!response) {
        showResult(DnsQueryResult::failed(Advice::text(QStringLiteral("dialog-no-response"))));
        return;
    }
    const DnsQueryResult result = DnsQueryResult::fromResponse(*response);
    delete response;
    showResult(result);
}

void DnsTestDialog::showResult(const DnsQueryResult &result)
{
    // A query's own result leaves the busy state to the end of its thread.
    if (!querying)
        setBusy(false);
    QTreeWidget *tree = ui->responseTreeWidget;
    tree->clear();
    shown = result;
    updateCopyActions();
    if (!result.answered) {
        // A failed query says why and leaves no earlier server in view.
        ui->responseCodeLabel->setText(result.failure);
        ui->responseCodeLabel->setToolTip(result.detail);
        ui->dnsServerLineEdit->clear();
        ui->dnsServerIpLineEdit->clear();
        ui->authoritativeCheckBox->setChecked(false);
        // A walk that found nothing still shows whom it asked.
        if (!result.path.isEmpty())
            showPath(result.path);
        return;
    }

    // The DNSSEC line of an answer walked from the root, under the code line.
    ui->responseCodeLabel->setText(result.dnssecLine.isEmpty() ? result.codeLine()
                                                               : result.codeLine() + QLatin1Char('\n') + result.dnssecLine);
    ui->responseCodeLabel->setToolTip(result.dnssecDetail);
    // A server without a name in the reverse zone goes by its address: that
    // is shown once, in the address field.
    ui->dnsServerLineEdit->setText(result.serverName == result.serverAddress ? QString() : result.serverName);
    ui->dnsServerIpLineEdit->setText(result.serverAddress);
    ui->authoritativeCheckBox->setChecked(result.authoritative);

    const QIcon queryIcon(QStringLiteral(":/icons/query.png"));
    const QIcon recordIcon(QStringLiteral(":/icons/record.png"));
    QTreeWidgetItem *questions = sectionItem(tree, Advice::text(QStringLiteral("dialog-section-questions")));
    for (const DnsQueryResult::Row &q : result.questions) {
        auto *item = new QTreeWidgetItem(questions);
        item->setIcon(0, queryIcon);
        item->setText(0, q.name);
        item->setText(1, QStringLiteral("IN"));
        item->setText(2, q.type);
    }
    QTreeWidgetItem *answers = sectionItem(tree, Advice::text(QStringLiteral("dialog-section-answer")));
    addRows(answers, result.answers, recordIcon);
    if (!result.emptyAnswer.isEmpty())
        noteItem(answers, result.emptyAnswer);
    addRows(sectionItem(tree, Advice::text(QStringLiteral("dialog-section-authority"))), result.authority, recordIcon);
    addRows(sectionItem(tree, Advice::text(QStringLiteral("dialog-section-additional"))), result.additional, recordIcon);
    if (!result.edns.isEmpty()) {
        // The OPT pseudo-record has no owner, class or TTL of a record's
        // meaning (they carry the payload and the flags): its words only.
        auto *edns = new QTreeWidgetItem(sectionItem(tree, Advice::text(QStringLiteral("dialog-section-edns"))));
        edns->setText(2, QStringLiteral("OPT"));
        edns->setText(valueColumn, result.edns);
        edns->setToolTip(valueColumn, result.edns);
    }
    if (!result.extendedErrors.isEmpty())
        addRows(sectionItem(tree, Advice::text(QStringLiteral("dialog-section-extended-errors"))), result.extendedErrors,
                recordIcon);
    if (!result.path.isEmpty())
        showPath(result.path);
    tree->expandAll();
    tree->resizeColumnToContents(valueColumn);
}

void DnsTestDialog::showPath(const QList<DnsQueryResult::Row> &path)
{
    QTreeWidget *tree = ui->responseTreeWidget;
    addRows(sectionItem(tree, Advice::text(QStringLiteral("dialog-section-path"))), path,
            QIcon(QStringLiteral(":/icons/query.png")));
    tree->expandAll();
    tree->resizeColumnToContents(valueColumn);
}

void DnsTestDialog::nameCopyActions()
{
    copyValueAction->setText(Advice::text(QStringLiteral("dialog-copy-value")));
    copyResponseAction->setText(Advice::text(QStringLiteral("dialog-copy-response")));
}

void DnsTestDialog::updateCopyActions()
{
    copyValueAction->setEnabled(!valueOf(ui->responseTreeWidget->currentItem()).isEmpty());
    copyResponseAction->setEnabled(shown.answered);
}

QString DnsTestDialog::valueOf(const QTreeWidgetItem *item)
{
    if (!item || !item->parent())
        return QString();
    if (item->isFirstColumnSpanned())
        return item->text(0);
    return item->text(valueColumn);
}
