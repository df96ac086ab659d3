#ifndef DNSTESTDIALOG_H
#define DNSTESTDIALOG_H

#include <QDialog>

#include "dnsresponse.h"

namespace Ui {
class DnsTestDialog;
}
class Dns;

// Asks one name server (or the walk from the root servers) for the records
// of one type of a domain and shows the whole response as a tree. Queries
// block the GUI thread until the resolver returns.
class DnsTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DnsTestDialog(QWidget *parent = nullptr);
    ~DnsTestDialog() override;

    // Shows and raises the dialog; an empty domain field is filled with host first.
    void showForHost(const QString &host);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_fetchPushButton_clicked();
    // Shows response (null: a failed query) and deletes it.
    void dnsResolved(DnsResponse *response);

private:
    Ui::DnsTestDialog *ui;
    Dns *dns;
};

#endif
