#ifndef DNSTESTDIALOG_H
#define DNSTESTDIALOG_H

#include <QDialog>

#include "dnsqueryresult.h"
#include "dnsresponse.h"

namespace Ui {
class DnsTestDialog;
}
class DnsQueryThread;
class QAction;
class QTreeWidgetItem;

// Asks one name server (or the walk from the root servers) for the records
// of one type of a domain and shows the whole response as a tree, with its
// response code and flags above it. Each query runs in its own thread: the
// dialog and the window stay responsive, and "Стоп" ends a query.
class DnsTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DnsTestDialog(QWidget *parent = nullptr);
    ~DnsTestDialog() override;

    // Shows and raises the dialog. The domain field takes host (the window's
    // current domain) unless the user has typed in it since it was last
    // opened, or host is empty.
    void showForHost(const QString &host);

    // Whether a query is under way: from the fetch until its thread has ended.
    bool isQuerying() const;

signals:
    // The resolver's English log lines of the current query.
    void log(QString line);

protected:
    void changeEvent(QEvent *event) override;
    // Esc stops a query under way; otherwise it closes the dialog as usual.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_fetchPushButton_clicked();
    void on_stopPushButton_clicked();
    // Shows response (null: a failed query) and deletes it.
    void dnsResolved(DnsResponse *response);
    void showResult(const DnsQueryResult &result);
    void queryEnded();

private:
    void setBusy(bool busy);
    // The tree's context menu: its texts, and what it can copy now.
    void nameCopyActions();
    void updateCopyActions();
    // What "Копировать значение" copies of item: its value, or the words of
    // a line across the columns; empty for a section or a question.
    static QString valueOf(const QTreeWidgetItem *item);
    // The section of a walk's servers, last in the tree.
    void showPath(const QList<DnsQueryResult::Row> &path);

    Ui::DnsTestDialog *ui;
    DnsQueryThread *query;
    // Set by the user's own typing in the domain field; cleared at each opening.
    bool domainTypedSinceShown = false;
    bool querying = false;
    // The result in view, for "Копировать весь ответ".
    DnsQueryResult shown;
    QAction *copyValueAction;
    QAction *copyResponseAction;
};

#endif
