#include "widgettesthelpers.h"

#include "advice.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

QList<ShownRow> shownRows(QWidget &window)
{
    QList<ShownRow> rows;
    QList<QWidget *> cards = window.findChildren<QWidget *>(QStringLiteral("findingCard"));
    std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    for (QWidget *card : std::as_const(cards)) {
        const auto *text = card->findChild<QLabel *>(QStringLiteral("findingText"));
        rows << ShownRow{card->property("icon").toString(), text ? text->text() : QString()};
    }
    return rows;
}

QString shownRowsText(const QList<ShownRow> &rows)
{
    QStringList lines;
    for (const ShownRow &r : rows)
        lines << r.icon + QStringLiteral(" | ") + r.text;
    return lines.join(QLatin1Char('\n'));
}

bool isHeadline(const QString &text, const QString &code, const QString &domain)
{
    const QString pattern = QRegularExpression::escape(Advice::text(code, {domain, QStringLiteral("HHMM")}))
                                .replace(QStringLiteral("HHMM"), QStringLiteral("\\d\\d:\\d\\d"));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(text).hasMatch();
}

QString cardsNotInView(QWidget &window)
{
    auto *pane = window.findChild<QScrollArea *>(QStringLiteral("resultScrollArea"));
    if (!pane)
        return QStringLiteral("no findings pane");
    if (pane->horizontalScrollBar()->isVisible() || pane->horizontalScrollBar()->maximum() > 0)
        return QStringLiteral("the findings pane scrolls sideways");
    QWidget *viewport = pane->viewport();
    for (QWidget *card : window.findChildren<QWidget *>(QStringLiteral("findingCard"))) {
        auto *text = card->findChild<QLabel *>(QStringLiteral("findingText"));
        if (!text || !card->isVisible())
            return QStringLiteral("a card without its text");
        // The label is as high as its wrapped lines need, and as wide as it
        // is laid out: no line cut at its foot or its end.
        const int needed = text->heightForWidth(text->width());
        if (text->height() < needed)
            return QStringLiteral("\"%1\": %2 px high for %3 px of lines at %4 px wide")
                .arg(text->text()).arg(text->height()).arg(needed).arg(text->width());
        // Nor taller: a card with a gap above its text reads as cut too.
        if (text->height() > needed + text->fontMetrics().lineSpacing())
            return QStringLiteral("\"%1\": %2 px high for %3 px of lines").arg(text->text()).arg(text->height()).arg(needed);
        const QRect inViewport(text->mapTo(viewport, QPoint(0, 0)), text->size());
        if (!viewport->rect().contains(inViewport))
            return QStringLiteral("\"%1\": at %2,%3 %4x%5 outside the pane's %6x%7")
                .arg(text->text()).arg(inViewport.x()).arg(inViewport.y()).arg(inViewport.width())
                .arg(inViewport.height()).arg(viewport->width()).arg(viewport->height());
    }
    return QString();
}

namespace {

int catchers = 0;
// A box nobody expects is closed this soon.
constexpr int guardIntervalMs = 100;

} // namespace

void useOwnSettings()
{
    // Lives as long as the program; removed at its end.
    static QTemporaryDir folder;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder.path());
}

int MessageBoxCatcher::alive()
{
    return catchers;
}

MessageBoxCatcher::~MessageBoxCatcher()
{
    --catchers;
}

UnexpectedBoxGuard::UnexpectedBoxGuard()
{
    timer.setInterval(guardIntervalMs);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (MessageBoxCatcher::alive() > 0)
            return;
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const auto *box = qobject_cast<QMessageBox *>(dialog);
        closed << dialog->windowTitle() + QStringLiteral(": ") + (box ? box->text() : dialog->objectName());
        dialog->reject();
    });
    timer.start();
}

QStringList UnexpectedBoxGuard::take()
{
    QStringList all;
    all.swap(closed);
    return all;
}

MessageBoxCatcher::MessageBoxCatcher()
{
    ++catchers;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        texts << title + QStringLiteral(": ") + text;
        ++count;
        cursorWasBusy = cursorWasBusy || QApplication::overrideCursor();
        buttonWasEnabled = buttonWasEnabled || (watched && watched->isEnabled());
        box->accept();
    });
    timer.start();
}
