#pragma once

#include "common/Report.h"

#include <QMessageBox>

// A message box that does not wait for its answer, so nothing runs inside a second event loop
// and no remote reply is held back; it deletes itself when closed. The caller shows it.
QMessageBox* NewNotice(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text);

// The box of a notice, the program's report. A box that waits for a window and names none
// takes mainWindow. A notice that waits for nobody and whose box is still open is not shown
// twice: that box comes to the front.
void ShowNotice(const TNotice& notice, QWidget* mainWindow);
