#include "labguard.h"
#include "mainwidget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ORVENA_LAB_GUARD();
    QApplication app(argc, argv);
    MainWidget window;
    window.show();
    return app.exec();
}
