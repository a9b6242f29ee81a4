#pragma once

#include "common/ProgramFolder.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>

class QPushButton;

// Whether the settings' address may be opened: only web pages (http, https) with a host. Any
// other scheme (file:, a program's own scheme) is refused, since the file is plain text anyone
// with access to the program folder can edit.
bool IsWebAddress(const QString& address);
// Opens a web address in the user's browser; anything else is refused. Returns whether it went.
bool OpenWebAddress(const QString& address);

// A label that reads like a web link while it has one: blue, hand cursor, underlined while the
// pointer is over it. Without a link it is plain text and a click does nothing.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent);
    void SetLink(bool on);
    bool IsLink() const { return fLink; }

signals:
    void Click();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUnderline(bool on);
    bool fLink = false;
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

    // The pages a click on WebLabel opens: one for German, one for every other language (from the
    // settings file; none is set until start-up reads it).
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
    void showWebAddress();
    void renderTitle();
    int scaled(int n) const;

    QImage fTitle;
    int fPpi;
};
