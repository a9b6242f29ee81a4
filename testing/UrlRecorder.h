#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the web browser: QDesktopServices::setUrlHandler sends it what would open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};
