#pragma once
// A combo box whose drop-down list carries a check box in every row, so that several values
// can be chosen at once; the checked texts are shown, joined by ",", in a read-only line edit.
// A click on a row toggles it and leaves the list open; Space toggles the current row.
#include <QComboBox>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QLineEdit;
class QListView;
class QStandardItemModel;

// One row of an XComboBox; row is -1 when it describes no row.
struct XComboBoxItem
{
    int row = -1;
    QString text;
    QVariant data;
    bool checked = false;
};

// Turns a Space press on the list into a toggle of the current row.
class KeyPressEater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void sigActivated(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class XComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The role of a row's optional data value.
    static constexpr int DataRole = Qt::UserRole + 1;

    explicit XComboBox(QWidget *parent = nullptr);
    ~XComboBox() override;

    // Text shown instead of the list when every row is checked; empty = no effect.
    QString allText;

    // The shown text: the checked texts joined by ",".
    QString text() const;
    // The shown text split at "," (empty parts kept); empty when the text is empty.
    QStringList checkedTextList() const;
    // The row's record; row -1, empty text, invalid data and false outside the rows.
    XComboBoxItem item(int row) const;
    // One record per row that is not unchecked (partly checked counts), in row order.
    QList<XComboBoxItem> checkedItems() const;

    void addItem(const QString &text, bool checked = false, const QVariant &data = QVariant());
    void addItems(const QStringList &texts);
    void addItems(const QMap<QString, bool> &items);
    void addItems(const QList<XComboBoxItem> &items);
    // Checks exactly the rows whose text is one of the ","-separated parts and shows the text
    // as given; emits nothing.
    void setCheckedText(const QString &text);
    QString itemText(int row) const;
    void removeItem(int row);
    void clear();
    // Rebuilds the shown text (in row order) and emits mySignalValueChanged.
    void updateText();

    void showPopup() override;
    void hidePopup() override;

signals:
    void showingPopup();
    void hidingPopup();
    void mySignalValueChanged(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    QLineEdit *lineEdit = nullptr;
    QListView *listView = nullptr;
    QStandardItemModel *model = nullptr;

private slots:
    void sltActivated(int row);
};
