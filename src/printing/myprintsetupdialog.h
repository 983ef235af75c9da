#pragma once
// Page setup of a print window: paper, orientation, margins, placement, fonts, spacing, cell
// insets, overflow handling and the page number, with a miniature page that follows the
// choices. "确认" applies the changed values to the window and writes only those to its INI group.
#include <QDialog>
#include <QMarginsF>

class MyPrintFrame;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

class MyPrintSetupDialog : public QDialog
{
    Q_OBJECT
public:
    // The parent is the print window being set up.
    explicit MyPrintSetupDialog(QWidget *parent);
    ~MyPrintSetupDialog() override;

    MyPrintFrame *frame = nullptr;
    QPainter *previewPainter = nullptr;
    QPrinter *previewPrinter = nullptr;
    QComboBox *cbxPaperSize = nullptr;
    QRadioButton *radioPortrait = nullptr, *radioLandscape = nullptr;
    QDoubleSpinBox *dsbPageLeftMargin = nullptr, *dsbPageTopMargin = nullptr;
    QDoubleSpinBox *dsbPageRightMargin = nullptr, *dsbPageBottomMargin = nullptr;
    QRadioButton *radioNatrul = nullptr, *radioHContre = nullptr, *radioFill = nullptr;
    QLabel *labelView = nullptr;
    QPushButton *pbTitleFont = nullptr, *pbLabelFont = nullptr;
    QSpinBox *sbxLabelLineSpace = nullptr;
    QSpinBox *sbxCellLeftMargin = nullptr, *sbxCellRightMargin = nullptr;
    QCheckBox *chbCellAutoSmallerFont = nullptr;
    QComboBox *cbxTextFlag = nullptr;
    QComboBox *cbxPageNumPos = nullptr;
    QComboBox *cbxPageNumFormat = nullptr;
    QPushButton *pbSave = nullptr, *pbCane = nullptr;

    // How many times the miniature page was drawn (it follows the connected controls only).
    int miniatureDraws() const { return m_draws; }
    // Where the miniature table was drawn last (x0, y0, width) in millimetre pixels.
    QRect miniatureTableRect() const { return m_tableRect; }

private slots:
    void slotFontSetupClicked();
    void slotDrawPageView();
    void cbxPaperSizeChanged(int index);
    void pbSaveClicked();
    void pbCancClicked();

private:
    void setupUi();
    void loadFromFrame();
    int pageNumberMarkX(const QString &positionCaption, int tableWidth);
    void showFontOn(QPushButton *button, const QFont &font);

    QMarginsF m_loadedMargins;   // the window's real margins when the dialog was loaded
    int m_draws = 0;
    QRect m_tableRect;
};
