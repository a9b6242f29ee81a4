#include "widgets/Notice.h"

QMessageBox* NewNotice(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    return box;
}
