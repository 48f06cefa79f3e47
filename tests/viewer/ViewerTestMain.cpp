// Runs every test class of the viewer's widgets that registered itself.
#include "QtTestMain.h"

CALYXA_QTEST_MAIN_REGISTERED(QApplication)
