#include "labguard.h"
#include "mainwidget.h"
#include "mallocarenas.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    // Check after check, the runs' threads would spread the heap over dozens
    // of arenas that never shrink.
    MallocArenas::limit();
    QApplication app(argc, argv);
    MainWidget window;
    window.show();
    return app.exec();
}
