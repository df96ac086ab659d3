// Where the window program keeps its settings: beside the program when the
// portable zip's marker is there, the platform's usual place otherwise.

#include "appsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_AppSettings : public QObject
{
    Q_OBJECT

private slots:
    void beforeSetUp();
    void place_data();
    void place();
    void portableKeepsValues();
};

void tst_AppSettings::beforeSetUp()
{
    // Tests never call setUp(): the window stores nothing while they run.
    QVERIFY(!AppSettings::open());
    QVERIFY(!AppSettings::isPortable());
}

void tst_AppSettings::place_data()
{
    QTest::addColumn<QString>("marker");  // "file", "folder" or "none"
    QTest::addColumn<bool>("portable");
    QTest::newRow("marker file") << "file" << true;
    QTest::newRow("no marker") << "none" << false;
    QTest::newRow("a folder named like the marker") << "folder" << false;
}

void tst_AppSettings::place()
{
    QFETCH(QString, marker);
    QFETCH(bool, portable);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QDir dir(program.path());
    const QString markerPath = dir.filePath(QLatin1String(AppSettings::portableMarker));
    if (marker == QLatin1String("file")) {
        QFile file(markerPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (marker == QLatin1String("folder")) {
        QVERIFY(dir.mkdir(QLatin1String(AppSettings::portableMarker)));
    }

    AppSettings::setUp(program.path());
    QCOMPARE(AppSettings::isPortable(), portable);
    const std::unique_ptr<QSettings> settings = AppSettings::open();
    QVERIFY(settings);
    const QString beside = dir.filePath(QLatin1String(AppSettings::portableFile));
    if (portable) {
        QCOMPARE(settings->format(), QSettings::IniFormat);
        QCOMPARE(settings->fileName(), beside);
    } else {
        QCOMPARE(settings->format(), QSettings::NativeFormat);
        QVERIFY2(!settings->fileName().startsWith(program.path()), qPrintable(settings->fileName()));
    }
}

void tst_AppSettings::portableKeepsValues()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QDir dir(program.path());
    QFile marker(dir.filePath(QLatin1String(AppSettings::portableMarker)));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    AppSettings::setUp(program.path());
    AppSettings::open()->setValue(QStringLiteral("report/folder"), QStringLiteral("D:/Отчёты"));
    QVERIFY(QFile::exists(dir.filePath(QLatin1String(AppSettings::portableFile))));
    QCOMPARE(AppSettings::open()->value(QStringLiteral("report/folder")).toString(), QStringLiteral("D:/Отчёты"));
}

QTEST_APPLESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
