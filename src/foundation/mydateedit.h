#pragma once
// A date edit that may also hold no date at all, so that a NULL date column can be shown and
// entered as an empty field. Only a nullable edit becomes empty: an invalid date (or time)
// given to a nullable edit empties it; Backspace over the whole text empties it; typing a digit
// into an empty edit starts from the current date and time.
#include <QDateEdit>

class MyDateEdit : public QDateEdit
{
    Q_OBJECT
    // The user property of the edit, so that generic code (item delegates, widget mappers)
    // reads and writes the possibly empty date through date() and setDate().
    Q_PROPERTY(QDate date READ date WRITE setDate USER true)
public:
    explicit MyDateEdit(QWidget *parent = nullptr);

    void setNullable(bool enable);
    bool isNullable() const { return nullable; }
    // True while a nullable edit shows no date.
    bool isEmpty() const { return isNull && nullable; }

    // Null values while empty, else the edit's own values.
    QDate date() const;
    QTime time() const;
    QDateTime dateTime() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // While empty any text is acceptable.
    QValidator::State validate(QString &input, int &pos) const override;

public slots:
    void setDateTime(const QDateTime &dateTime);
    void setDate(const QDate &date);
    void setTime(const QTime &time);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void becomeEmpty();
    void clearInnerText();

    bool isNull = false;    // the edit is empty now (only ever set while nullable)
    bool nullable = false;  // the edit may be empty
};
