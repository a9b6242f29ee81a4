#include "i18n/HtmlHelp.h"
#include "remote_tool/TForm1.h"
#include "widgets/Notice.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The taskbar's name for the program; the window keeps its own caption.
    QApplication::setApplicationName(QStringLiteral("Remote Control"));
    THelpSession help;
    TForm1 form;
    const TReportInstall report([](const TNotice& notice) { ShowNotice(notice, nullptr); });
    form.show();
    return app.exec();
}
