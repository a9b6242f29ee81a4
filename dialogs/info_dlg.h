#pragma once

#include "common/ProgramFolder.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>

class QPushButton;

// A label that reads like a web link: blue, hand cursor, underlined while the pointer is over it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent);

signals:
    void Click();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUnderline(bool on);
};

// The about box, and (after MachKlein) the borderless title picture shown at start-up.
class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget* parent = nullptr);

    // Title mode: no border, only the framed picture is seen. Call before the window is shown.
    void MachKlein(bool BigBitmap);

    // Loads the title picture (normally ProgramFolder() + "TITEL.BMP"). A missing or unreadable
    // file leaves the picture empty; the window works without it. Returns whether it loaded.
    bool LoadTitle(const QString& path);

    // Lays out the controls and completes the texts; runs every time the window is shown.
    void FormShow();

    // The pages a click on WebLabel opens: one for German, one for every other language.
    static void SetWebAddresses(const QString& german, const QString& other);
    static QString WebAddress();

    bool BisteKlein = false;
    QColor RahmenFarbe = Qt::white;

    QLabel* Titel;
    QLabel* NoticeLabel;
    QLabel* L_Adresse;
    TLinkLabel* WebLabel;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void WebLabelClick();
    void renderTitle();
    int scaled(int n) const;

    QImage fTitle;
    int fPpi;
};
