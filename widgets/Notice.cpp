#include "widgets/Notice.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

QMessageBox* NewNotice(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    return box;
}

namespace {
QMessageBox::Icon boxIcon(TNotice::TIcon icon) {
    switch (icon) {
    case TNotice::TIcon::Information:
        return QMessageBox::Information;
    case TNotice::TIcon::Critical:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Warning;
    }
}

QMessageBox* openBox(QWidget* owner, const TNotice& notice) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && !box->isModal() && box->parentWidget() == owner &&
            box->windowTitle() == notice.title && box->text() == notice.text)
            return box;
    }
    return nullptr;
}
} // namespace

void ShowNotice(const TNotice& notice, QWidget* mainWindow) {
    if (!notice.source.isEmpty()) ReportOnStderr(notice);
    QWidget* owner = qobject_cast<QWidget*>(notice.owner);
    const QMessageBox::Icon icon = boxIcon(notice.icon);
    switch (notice.wait) {
    case TNotice::TWait::Answer:
        QMessageBox(icon, notice.title, notice.text, QMessageBox::Ok, owner).exec();
        return;
    case TNotice::TWait::Window: {
        auto* box = new QMessageBox(icon, notice.title, notice.text, QMessageBox::Ok,
                                    owner ? owner : mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    case TNotice::TWait::None:
        break;
    }
    if (QMessageBox* open = openBox(owner, notice)) {
        open->raise();
        return;
    }
    QMessageBox* box = NewNotice(owner, icon, notice.title, notice.text);
    if (notice.later)
        // Shown once its window is on the screen, or the window manager stacks that over it.
        QTimer::singleShot(0, box, &QWidget::show);
    else
        box->show();
}
