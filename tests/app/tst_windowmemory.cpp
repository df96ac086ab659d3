// The window's memory across many checks, against the lab: a customer (or
// a support engineer) may check domain after domain in one window, and
// nothing of a finished check may stay behind. 100 checks of lab domains
// (healthy ones and ones with report rows), the resident set read from
// /proc/self/status after the first ten and after the last: its growth is
// bounded. A bound on memory, not a timing. What it catches: images made
// anew for every step (each new icon drawn takes an entry in the toolkit's
// pixmap cache, up to 10 MB) and the runs' threads spread over ever more
// malloc arenas (MallocArenas).

#include "advice.h"
#include "dns.h"
#include "labworld.h"
#include "mainwidget.h"
#include "mallocarenas.h"
#include "scenariolab.h"
#include "tester.h"
#include "widgettesthelpers.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <malloc.h>

namespace {

// A lab diagnosis takes well under a second; this only ends a hung one.
constexpr int runTimeoutMs = 30000;
constexpr int checks = 100;
// The first checks fill what is made once (fonts, icons, the toolkit's
// caches, the run's thread pool): the growth is counted after them.
constexpr int warmUpChecks = 10;
constexpr qint64 growthBoundKb = 1024;

// VmRSS of this process in kB, after malloc gives back what it holds free
// (otherwise the heap's free pages count too and the reading wanders).
qint64 residentKb()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The window's log line goes to qDebug too: a hundred checks' worth is noise.
void quietDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

class TestWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    // No test may leave a modal box open: it would block until CTest kills the program.
    void cleanup();
    void initTestCase();
    void flatAcrossChecks();
    void cleanupTestCase();

private:
    UnexpectedBoxGuard boxGuard;
    ScenarioLab lab;
};

void TestWindowMemory::cleanup()
{
    const QStringList boxes = boxGuard.take();
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("a box nobody expected: ") + boxes.join(QStringLiteral("; "))));
}

void TestWindowMemory::initTestCase()
{
    useOwnSettings();
    if (qgetenv("ORVENA_LAB") != "1")
        QSKIP("needs the lab (run through ctest)");
    // As the program's main() does, before any run's thread.
    MallocArenas::limit();
    QVERIFY2(lab.start(), qPrintable(lab.errorText()));
    Dns::setRootServers(LabWorld::rootServers());
}

void TestWindowMemory::cleanupTestCase()
{
    lab.stop();
}

void TestWindowMemory::flatAcrossChecks()
{
    // Healthy, with warnings and with errors: the report pane is filled and
    // emptied again, the log cleared, the progress list reset.
    const QStringList domains = {QStringLiteral("good.test"), QStringLiteral("foreign-a.test"),
                                 QStringLiteral("multi-a.test"), QStringLiteral("noweb.test"),
                                 QStringLiteral("mixed-ns.test")};
    const QtMessageHandler previous = qInstallMessageHandler(quietDebug);
    MainWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = child<QLineEdit>(w, "domainLineEdit");
    auto *button = child<QPushButton>(w, "testDomainPushButton");
    auto *tester = w.findChild<Tester *>();

    qint64 afterWarmUp = 0;
    for (int i = 0; i < checks; ++i) {
        field->setText(domains.at(i % domains.size()));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(tester->isRunning() || button->text() == Advice::text(QStringLiteral("button-start")),
                 qPrintable(QString::number(i)));
        QVERIFY2(QTest::qWaitFor([&] {
                     return !tester->isRunning() && button->text() == Advice::text(QStringLiteral("button-start"));
                 }, runTimeoutMs),
                 qPrintable(QStringLiteral("check %1 of %2 did not end").arg(i + 1).arg(domains.at(i % domains.size()))));
        // What the window posted for later (deleteLater, layouts) goes too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (i + 1 == warmUpChecks)
            afterWarmUp = residentKb();
    }
    const qint64 atEnd = residentKb();
    qInstallMessageHandler(previous);
    QVERIFY(afterWarmUp > 0 && atEnd > 0);
    qInfo("VmRSS after %d checks: %lld kB, after %d: %lld kB (%+lld kB)", warmUpChecks, afterWarmUp, checks, atEnd,
          atEnd - afterWarmUp);
    QVERIFY2(atEnd - afterWarmUp < growthBoundKb,
             qPrintable(QStringLiteral("grew by %1 kB over %2 checks").arg(atEnd - afterWarmUp).arg(checks - warmUpChecks)));
}

QTEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
