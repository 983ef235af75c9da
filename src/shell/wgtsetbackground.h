#pragma once
// The background-picture dialog, shown as a sub-window: a picture file, whether it is shown and
// whether it is stretched or tiled. Every change is previewed at once on the main window;
// only 保存 makes it persistent (INI file).
#include <QString>
#include <QWidget>

class MainWindow;
class QCheckBox;
class QPushButton;
class QRadioButton;

class WgtSetBackground : public QWidget
{
    Q_OBJECT
public:
    // parent: the main window, whose background it edits.
    explicit WgtSetBackground(QWidget *parent);

    QCheckBox *chbox = nullptr;
    QRadioButton *rbStretch = nullptr;
    QRadioButton *rbTile = nullptr;
    QPushButton *pbOpen = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbExit = nullptr;

private slots:
    void pbExitClicked();
    void pbOpenClicked();
    void pbSaveClicked();
    void chboxStateChanged();
    void rbStateChanged();
    void setPbSaveEnabled();

private:
    MainWindow *mainWindow = nullptr;
    QString fileName;
};
