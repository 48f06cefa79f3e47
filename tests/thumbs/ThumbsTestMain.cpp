// Runs every test class of the thumbnail library that registered itself.
#include "QtTestMain.h"

CALYXA_QTEST_MAIN_REGISTERED(QApplication)
