#pragma once
// The window of the desk's unsettled businesses on the current site: the businesses whose
// outcome neither their token nor their money row could tell (number, type, property, amount,
// when they were saved, why they cannot be told). The desk saves nothing more on the site while
// one is left, so the window shows the way on: look them up again (重新查找), or, for a user with
// the right to delete businesses, settle one by hand after checking the cash journal (已经保存 /
// 没有保存); the choice is written to the site's log.
//
// The desk opens it when a save is refused for such a business and when the site is selected.
#include "charging/unsettledbusinesses.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class WgtUnsettledBusinesses : public QDialog
{
    Q_OBJECT

public:
    // site: the site's identity; header: why the window is shown (what the desk says first);
    // entries: the businesses that could not be told. today: the server's date (the rights of
    // a cashier go by its month).
    WgtUnsettledBusinesses(const QString &site, const QString &header, const QList<UnsettledBusinesses::Kept> &entries,
                           const QDate &today, QWidget *parent);

    QLabel *labHeader = nullptr;
    QTableWidget *twBusinesses = nullptr;
    QLabel *labRight = nullptr;
    QPushButton *pbLookUp = nullptr, *pbStored = nullptr, *pbNotStored = nullptr, *pbClose = nullptr;

    // The businesses still shown.
    const QList<UnsettledBusinesses::Kept> &entries() const { return m_entries; }

    // Opens the window modally over parent (through runner()) on the default connection's site,
    // the server's date read first.
    static void open(const QString &site, const QString &header, const QList<UnsettledBusinesses::Kept> &entries,
                     QWidget *parent);
    // Runs the window (QDialog::exec() by default; tests drive it).
    using Runner = std::function<int(WgtUnsettledBusinesses *)>;
    static Runner &runner();

private slots:
    void pbLookUpClicked();
    void pbStoredClicked();
    void pbNotStoredClicked();
    void currentRowChanged();

private:
    void fill();
    void settleByHand(bool stored);

    QString m_site;
    QList<UnsettledBusinesses::Kept> m_entries;
    QDate m_today;
};
