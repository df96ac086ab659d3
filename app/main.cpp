#include "appsettings.h"
#include "labguard.h"
#include "mainwidget.h"
#include "mallocarenas.h"
#include "runningcopy.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    // Check after check, the runs' threads would spread the heap over dozens
    // of arenas that never shrink.
    MallocArenas::limit();
    // Answered before any window exists, so that it works without a
    // display (a package's check, a script).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("orvena-assistant " ORVENA_VERSION "\n", stdout);
        return 0;
    }
    QApplication app(argc, argv);
    AppSettings::setUp(QCoreApplication::applicationDirPath());

    // Qt's own texts (the file dialog, a text field's context menu) in
    // Russian, as the window's: qtbase_ru.qm from Qt's translations, or on
    // Windows from "translations" beside the program.
    QTranslator qtTexts;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (qtTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || qtTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))))
        QApplication::installTranslator(&qtTexts);

    MainWidget window;
    // The installer asks before it replaces the program's files: every
    // window closes as if the user had closed it, and the program ends (a
    // check under way stops as the window goes).
    RunningCopy running;
    QObject::connect(&running, &RunningCopy::closeRequested, &app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}
