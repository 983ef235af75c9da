#pragma once
// A frame with one check box per row of an SQL query (text = column 0, tool tip = column 1
// when present), which reports when any box changes and gives the checked texts for a
// condition. The query runs on the default connection; its text is the caller's own.
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QCheckBox;

class FrmListCheck : public QFrame
{
    Q_OBJECT
public:
    FrmListCheck(QWidget *parent, const QString &sql, bool vertical, bool checked);

    // Replaces the boxes by those of a new query, each in the constructor's checked state.
    // A failing statement gives no boxes and no message.
    void reload(const QString &sql);

    // The checked texts in box order, joined by ",". With an empty quote: the plain texts.
    // With a quote ("'"): each text as a single-quoted string literal (sqlLiteral()), for an
    // IN (...) list. Empty when none is checked.
    QString checkedTexts(const QString &quote) const;
    // The checked texts in box order, for binding one value per text.
    QStringList checkedList() const;
    // Sets every box to the state (each change reports as a user's change would).
    void setAllChecked(bool state);

    // True when no box is unchecked: every box is checked, or the list has no box at all (a
    // query that found nothing leaves nothing to choose, so it excludes nothing). Recomputed
    // after every load and every change of a box; boxes that are all unchecked never read as
    // "everything".
    bool allChecked = true;

signals:
    void chbChange();

private slots:
    void chbChanged();

private:
    void recomputeAllChecked();

    QBoxLayout *boxLayout = nullptr;
    bool initialChecked = false;
    QList<QCheckBox *> boxes;   // in creation order
};
