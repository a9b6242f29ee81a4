#pragma once

#include "common/Report.h"

class QWidget;

// The box of a notice: the report the programs install. A box that waits for a window and names
// none takes mainWindow. One that waits for nobody runs no second event loop and holds back no
// remote reply; while it is still open, the same notice brings it to the front.
void ShowNotice(const TNotice& notice, QWidget* mainWindow);
