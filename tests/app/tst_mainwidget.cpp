#include <QtTest>
#include "mainwidget.h"
class TestMainWidget : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_MAIN(TestMainWidget)
#include "tst_mainwidget.moc"
