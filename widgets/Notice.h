#pragma once

#include <QMessageBox>

// A message box that does not wait for its answer, so nothing runs inside a second event loop
// and no remote reply is held back; it deletes itself when closed. The caller shows it.
QMessageBox* NewNotice(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text);
