/*
 * Lets the user edit the five attenuator factors in a small table. FormShow writes Factor into
 * column 1, and OKBtnClick reads the cells back through CalibrationFactor, stopping at the first
 * one it refuses. WerteOK carries the outcome to the closing code: a refused OK sets it to false
 * and blocks the close button until Cancel, the defaults or a valid OK sets it again. Factor i
 * belongs to table row i + 1, because row 0 holds the headings.
 */
#include "dialogs/Dlg_Calib.h"

#include "common/Report.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "persistence/SettingsFile.h"
#include "widgets/Scaling.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {
// The table's own grid lines are one pixel of the window wide, which a fractional device ratio
// (1.5 at 144 PPI) draws one device pixel wide here and two there; these are always one.
class TGridLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell is painted first, as its background would cover the lines.
        QStyledItemDelegate::paint(painter, option, index);
        // The parent is cast without a check, so the delegate must be created with the view as its
        // parent.
        const auto* view = static_cast<const QWidget*>(parent());
        const QColor colour = QColor::fromRgba(static_cast<QRgb>(
            view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view)));
        const QRect r = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(colour, 0)); // cosmetic: one device pixel
        // Each cell draws its right and bottom edge only; the left and top lines come from its
        // neighbours, so no line is drawn twice.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

constexpr int RowHeight = 17;
constexpr int Column0Width = 111;
constexpr int Column1Width = 215;
} // namespace

// The comma is turned into a point before parsing, so "0,5" and "0.5" both give 0.5 whatever
// separator the cells are shown with. Both limits are allowed: 1 and 0.0001 pass, while 0 and 1,5
// are refused.
std::optional<double> CalibrationFactor(const QString& cell) {
    QString text = cell;
    text.replace(u',', u'.');
    const std::optional<double> f = ParseDecimal(text, u'.');
    if (!f || *f < 0.0001 || *f > 1.0) return std::nullopt;
    return f;
}

TCalib_Dlg::TCalib_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Calib_Dlg");
    setWindowTitle(QStringLiteral("Abschwächer kalibrieren"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(395, 253);

    // A plain 2 x 6 grid: row 0 and column 0 are the fixed header cells, drawn like headers.
    DbGrid = new QTableWidget(6, 2, this);
    DbGrid->setObjectName("DbGrid");
    DbGrid->setGeometry(18, 28, 359, 113);
    DbGrid->horizontalHeader()->hide();
    DbGrid->verticalHeader()->hide();
    // Without this the style's own minimum could keep the rows taller than the 17 pixels of
    // RowHeight.
    DbGrid->verticalHeader()->setMinimumSectionSize(1);
    // The delegate draws the lines in place of the table's own grid.
    DbGrid->setShowGrid(false);
    DbGrid->setItemDelegate(new TGridLines(DbGrid)); // owned by the grid
    DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into a cell replaces its text, as in a spreadsheet.
    DbGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // At design size the rows take 6 * 17 = 102 of 113 pixels and the columns 111 + 215 = 326 of
    // 359, so there is nothing to scroll to.
    DbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QBrush fixedCell = palette().button();
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem;
            if (row == 0 || column == 0) {
                // Without the selectable and editable flags the user can neither mark a heading
                // nor type into it.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedCell);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            }
            DbGrid->setItem(row, column, item);
        }
    }
    const char* rowLabels[] = {"  -3 dB", "  -6 dB", "-10 dB", "-20 dB", "-30 dB"};
    for (int row = 1; row < 6; ++row)
        DbGrid->item(row, 0)->setText(rowLabels[row - 1]);

    const auto button = [this](const char* name, const QString& text, QRect r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(r);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("&Standardwerte"), {18, 158, 110, 31});
    HelpBtn = button("HelpBtn", QStringLiteral("&Hilfe"), {18, 204, 92, 31});
    CancelBtn = button("CancelBtn", QStringLiteral("&Abbrechen"), {185, 204, 92, 31});
    OKBtn = button("OKBtn", QStringLiteral("&OK"), {285, 204, 92, 31});
    OKBtn->setDefault(true);

    connect(OKBtn, &QPushButton::clicked, this, &TCalib_Dlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TCalib_Dlg::reject);
    connect(Button1, &QPushButton::clicked, this, &TCalib_Dlg::Button1Click);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowClassicHelp(1520); });

    // The heading texts go into cells of the grid, so the items must have been created before this
    // call.
    SetzeSprache();
    ScaleWindow(this, 110);
    // ScaleWindow changes the geometry of widgets and their fonts; row heights and column widths
    // belong to the table and are set here.
    DbGrid->verticalHeader()->setDefaultSectionSize(ScaleValue(RowHeight));
    DbGrid->setColumnWidth(0, ScaleValue(Column0Width));
    DbGrid->setColumnWidth(1, ScaleValue(Column1Width));
}

void TCalib_Dlg::SetzeSprache() {
    if (LanguageIndex == 0) {
        DbGrid->item(0, 0)->setText("Abschwächer");
        DbGrid->item(0, 1)->setText("Faktor");
    }
    if (LanguageIndex != 1) return;
    DbGrid->item(0, 0)->setText("Attenuator");
    DbGrid->item(0, 1)->setText("Factor");
    setWindowTitle("Attenuator calibration");
    Button1->setText("Reset");
    CancelBtn->setText("&Cancel");
    HelpBtn->setText("&Help");
}

void TCalib_Dlg::showEvent(QShowEvent* event) {
    // Only a show made by the program reloads the cells. When the window system shows the dialog
    // again, the user's unconfirmed entries stay.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TCalib_Dlg::FormShow() {
    writeCells();
    DbGrid->setCurrentCell(1, 1);
    // A refusal from an earlier showing must not block closing this time.
    WerteOK = true;
}

void TCalib_Dlg::writeCells() {
    for (size_t i = 0; i < Factor.size(); ++i) {
        // With 15 digits a typed decimal comes back as it was entered, without binary noise such
        // as 0.10000000000000001. The 'g' format turns to an exponent only below 0.0001, so the
        // smallest factor allowed still reads 0.0001.
        QString text = QString::number(Factor[i], 'g', 15);
        text.replace(u'.', DecimalSeparator);
        DbGrid->item(static_cast<int>(i) + 1, 1)->setText(text);
    }
}

void TCalib_Dlg::OKBtnClick() {
    // A cell still being edited hands its text to the grid when the focus leaves it.
    OKBtn->setFocus();
    WerteOK = true;
    // Index 2, for example, reads row 3, the -10 dB step. If that cell is refused, Factor[0] and
    // Factor[1] are already new and the other three are unchanged.
    for (size_t i = 0; i < Factor.size(); ++i) {
        const std::optional<double> f =
            CalibrationFactor(DbGrid->item(static_cast<int>(i) + 1, 1)->text());
        if (!f) {
            // The rows before keep their new values, as the user typed them.
            warn();
            WerteOK = false;
            break;
        }
        Factor[i] = *f;
    }
    // After a refusal the dialog stays open with the cells as typed, ready to be corrected.
    if (FormCloseQuery()) accept();
}

void TCalib_Dlg::warn() {
    QString caption, text;
    if (LanguageIndex == 0) {
        caption = "Kalibrierung";
        text = "Die Faktoren müssen zwischen 1 und 0.0001 liegen!";
    } else if (LanguageIndex == 1) {
        caption = "Calibration";
        text = "Factors must range from 0.0001 to 1!";
    } else {
        return; // no text in the other languages; the entry is refused all the same
    }
    Report({.title = caption, .text = text, .wait = TNotice::TWait::Answer, .owner = this});
}

// The defaults go into Factor first and from there into the cells, so both agree. All of them are
// valid, so closing is allowed again.
void TCalib_Dlg::Button1Click() {
    Factor = DefaultDBFaktoren();
    writeCells();
    WerteOK = true;
}

void TCalib_Dlg::reject() {
    // Cancel must always get out, even right after a refused OK, so the block is lifted before
    // closing.
    WerteOK = true;
    QDialog::reject();
}

void TCalib_Dlg::closeEvent(QCloseEvent* event) {
    // The close button after a refused OK: the user answers with Cancel, defaults or a valid OK.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
