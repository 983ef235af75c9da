#pragma once
// Browses the stored readings of one meter kind, narrowed by a property-code pattern and a
// range of reading dates. Writes nothing.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class MyTableTools;
class MySqlQueryModel;

class WgtViewMeterData : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewMeterData(QWidget *parent);
    ~WgtViewMeterData() override;

    MySqlQueryModel *model = nullptr;
    QTableView *tableView = nullptr;
    MyTableTools *tableTools = nullptr;
    QComboBox *cbxMeterName = nullptr;
    QLineEdit *linePattern = nullptr;
    QCheckBox *chbDate = nullptr;
    QDateEdit *dateEdit1 = nullptr;
    QDateEdit *dateEdit2 = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbExit = nullptr;

private slots:
    void pbViewClicked();
    void pbExitClicked();
};
