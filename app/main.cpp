#include "labguard.h"
#include "mainwidget.h"
#include "mallocarenas.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    // Check after check, the runs' threads would spread the heap over dozens
    // of arenas that never shrink.
    MallocArenas::limit();
    QApplication app(argc, argv);
    // Where the window remembers what the user left open (QSettings).
    QCoreApplication::setOrganizationName(QStringLiteral("Orvena"));
    QCoreApplication::setApplicationName(QStringLiteral("orvena-assistant"));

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
    window.show();
    return app.exec();
}
