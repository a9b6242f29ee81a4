/*
 * Shows a notice as a message box, after reporting it on stderr if it names a source. The wait
 * decides the kind of box: Answer blocks in exec() on a local box, Window opens a window-modal box
 * and returns, and None shows a modeless one unless openBox finds the same notice already open.
 * The boxes of the last two live on the heap and delete themselves.
 */
#include "widgets/Notice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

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

void selectable(QMessageBox& box, const TNotice& notice) {
    if (notice.selectable) box.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Deletes itself when closed.
QMessageBox* newBox(const TNotice& notice, QWidget* parent) {
    auto* box =
        new QMessageBox(boxIcon(notice.icon), notice.title, notice.text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    selectable(*box, notice);
    return box;
}

// The same notice means the same owner, title and text; the icon is not compared. Modal boxes are
// passed over, so a notice shown with Window or Answer is never reused here.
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
    // Gives null when there is no owner or when it is not a widget; an Answer or None box then has
    // no parent.
    QWidget* owner = qobject_cast<QWidget*>(notice.owner);
    switch (notice.wait) {
    case TNotice::TWait::Answer: {
        QMessageBox box(boxIcon(notice.icon), notice.title, notice.text, QMessageBox::Ok, owner);
        selectable(box, notice);
        box.exec();
        return;
    }
    case TNotice::TWait::Window:
        newBox(notice, owner ? owner : mainWindow)->open();
        return;
    case TNotice::TWait::None:
        break;
    }
    if (QMessageBox* open = openBox(owner, notice)) {
        open->raise();
        return;
    }
    QMessageBox* box = newBox(notice, owner);
    box->setModal(false); // a message box is modal unless told otherwise
    // The box is the timer's context object, so nothing is shown if it is destroyed before the
    // timer fires.
    if (notice.later)
        // Shown once its window is on the screen, or the window manager stacks that over it.
        QTimer::singleShot(0, box, &QWidget::show);
    else
        box->show();
}
