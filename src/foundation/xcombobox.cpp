/*
 * Shows a list of checkable rows and sums up the checked ones in a read-only line edit. One
 * QStandardItemModel feeds both the combo box and its QListView, and the rows' check states are
 * the only record of what is chosen. A click on a row (activated) and a Space press on the list
 * (KeyPressEater) both reach sltActivated, which toggles that row. updateText then rebuilds the
 * text and tool tip from the rows and emits mySignalValueChanged. setCheckedText works the other
 * way: it sets the check states and the text without emitting.
 */
#include "foundation/xcombobox.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>

bool KeyPressEater::eventFilter(QObject *watched, QEvent *event)
{
    // Space is swallowed even when the list has no current row, so the view's own Space handling
    // never runs.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        if (auto *view = qobject_cast<QListView *>(watched)) {
            const int row = view->currentIndex().row();
            // An invalid current index gives row -1, and nothing is toggled.
            if (row >= 0)
                emit sigActivated(row);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

XComboBox::XComboBox(QWidget *parent) : QComboBox(parent)
{
    model = new QStandardItemModel(this);

    lineEdit = new QLineEdit(this);
    lineEdit->setReadOnly(true);
    setLineEdit(lineEdit);
    setInsertPolicy(QComboBox::NoInsert);
    // The combo box must not react to the text: it is ours.
    lineEdit->disconnect();

    auto *eater = new KeyPressEater(this);
    listView = new QListView(this);
    // The filter only acts on key events sent to this list view.
    listView->installEventFilter(eater);
    setView(listView);
    setModel(model);

    // Fires for a click on a row, which toggles the row instead of selecting it.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &XComboBox::sltActivated);
    connect(eater, &KeyPressEater::sigActivated, this, &XComboBox::sltActivated);
}

XComboBox::~XComboBox() = default;

QString XComboBox::text() const
{
    return lineEdit->text();
}

QStringList XComboBox::checkedTextList() const
{
    const QString t = lineEdit->text();
    if (t.isEmpty())
        return {};
    // "a,b" gives ["a","b"]; a row text that contains "," becomes two parts.
    return t.split(QLatin1Char(','));
}

XComboBoxItem XComboBox::item(int row) const
{
    XComboBoxItem result;
    // The row is checked against the range before model->item is called.
    QStandardItem *it = (row >= 0 && row < model->rowCount()) ? model->item(row) : nullptr;
    if (!it)
        return result;
    result.row = row;
    result.text = it->text();
    result.data = it->data(DataRole);
    // A partly checked row reads as false here.
    result.checked = it->checkState() == Qt::Checked;
    return result;
}

QList<XComboBoxItem> XComboBox::checkedItems() const
{
    QList<XComboBoxItem> result;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *it = model->item(row);
        if (it->checkState() != Qt::Unchecked) {
            XComboBoxItem rec = item(row);
            // item() reports only Qt::Checked as checked, so partly checked rows are forced to
            // true.
            rec.checked = true;
            result << rec;
        }
    }
    return result;
}

void XComboBox::addItem(const QString &text, bool checked, const QVariant &data)
{
    auto *it = new QStandardItem(text);
    it->setCheckable(true);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    it->setData(data, DataRole);
    model->appendRow(it);
    updateText();
}

void XComboBox::addItems(const QStringList &texts)
{
    for (const QString &t : texts)
        addItem(t, false, QVariant());
}

void XComboBox::addItems(const QMap<QString, bool> &items)
{
    for (auto i = items.constBegin(); i != items.constEnd(); ++i)
        addItem(i.key(), i.value(), QVariant());
}

void XComboBox::addItems(const QList<XComboBoxItem> &items)
{
    for (const XComboBoxItem &rec : items)
        addItem(rec.text, rec.checked, rec.data);
}

void XComboBox::setCheckedText(const QString &text)
{
    // When text matches allText, every row is checked.
    if (!allText.isEmpty() && text == allText) {
        for (int row = 0; row < model->rowCount(); ++row)
            model->item(row)->setCheckState(Qt::Checked);
    } else {
        // With rows a, b, c, the text "a,c" checks a and c and unchecks b.
        const QStringList parts = text.split(QLatin1Char(','));
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem *it = model->item(row);
            it->setCheckState(parts.contains(it->text()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // updateText is not called, so the tool tip stays as it was and no signal is emitted.
    lineEdit->setText(text);
}

QString XComboBox::itemText(int row) const
{
    QStandardItem *it = (row >= 0 && row < model->rowCount()) ? model->item(row) : nullptr;
    return it ? it->text() : QString();
}

void XComboBox::removeItem(int row)
{
    model->removeRow(row);
    updateText();
}

void XComboBox::clear()
{
    model->removeRows(0, model->rowCount());
    updateText();
}

void XComboBox::updateText()
{
    QStringList texts;
    // With no rows, every stays true, so a non-empty allText is shown for an empty list.
    bool every = true;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *it = model->item(row);
        if (it->checkState() != Qt::Unchecked)
            texts << it->text();
        else
            every = false;
    }
    // With a checked and b unchecked, the text is "a" and the tool tip is "a".
    if (allText.isEmpty() || !every) {
        lineEdit->setText(texts.join(QLatin1Char(',')));
        setToolTip(texts.join(QLatin1Char('\n')));
    } else {
        lineEdit->setText(allText);
        setToolTip(allText);
    }
    // This is emitted on every call, even when the text has not changed.
    emit mySignalValueChanged(lineEdit->text());
}

void XComboBox::sltActivated(int row)
{
    QStandardItem *it = model->item(row);
    if (!it)
        return;
    // A partly checked row becomes Checked.
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    updateText();
}

void XComboBox::showPopup()
{
    emit showingPopup();
    QComboBox::showPopup();
}

void XComboBox::hidePopup()
{
    // A click on a row of the open list only toggles it: the list stays open.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    // The open list is taken to sit just below the combo box; a cursor there keeps the popup open.
    const QRect listArea(QPoint(0, height()), listView->size());
    if (listArea.contains(pos))
        return;
    emit hidingPopup();
    QComboBox::hidePopup();
}

void XComboBox::mousePressEvent(QMouseEvent *event)
{
    QComboBox::mousePressEvent(event);
    event->accept();
}

void XComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    QComboBox::mouseReleaseEvent(event);
    event->accept();
}

void XComboBox::mouseMoveEvent(QMouseEvent *event)
{
    // This skips QComboBox's own move handling.
    QWidget::mouseMoveEvent(event);
    event->accept();
}
