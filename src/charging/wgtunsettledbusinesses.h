#pragma once
// The window of the desk's unsettled businesses on the current site: the businesses whose
// outcome neither their token nor their money row could tell (number, type, property, amount,
// when they were saved, why they cannot be told, or what was found that does not tell). The desk
// saves nothing more on the site while one is left, so the window shows the way on: look them up
// again (重新查找), or, for a user with the right to delete businesses, settle one by hand after
// checking the cash journal (已经保存 / 没有保存). A hand choice is the last resort: the window
// first looks the business up again and, when that cannot tell, ends the session that saved it
// on its server and looks once more (UnsettledBusinesses::checkBeforeHand()); only when the
// answer still cannot be found and nothing on the server can change it any more is the user
// asked. The choice is written to the site's log. A business whose server can no longer be
// reached (the server moved, its data restored elsewhere) is released instead (释放), after a box
// that names both servers: its token is written as abandoned on the server at hand, and the
// release is logged.
//
// It is not modal, so that the cash journal can be opened beside it, and there is one per
// program: the desk shows it when a save is refused for such a business and when the site is
// selected, and its menu entry 客户中心 / 未查明的业务 opens it with what the desk keeps. In the
// main window it is a sub-window of the work area.
#include "charging/unsettledbusinesses.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class WgtUnsettledBusinesses : public QWidget
{
    Q_OBJECT

public:
    // site: the site's identity; header: why the window is shown (what the desk says first);
    // entries: the businesses that could not be told. today: the server's date (the rights of
    // a cashier go by its month).
    WgtUnsettledBusinesses(const QString &site, const QString &header, const QList<UnsettledBusinesses::Kept> &entries,
                           const QDate &today, QWidget *parent = nullptr);

    QLabel *labHeader = nullptr;
    QTableWidget *twBusinesses = nullptr;
    QLabel *labRight = nullptr;
    QPushButton *pbLookUp = nullptr, *pbStored = nullptr, *pbNotStored = nullptr, *pbRelease = nullptr, *pbClose = nullptr;

    // The businesses still shown.
    const QList<UnsettledBusinesses::Kept> &entries() const { return m_entries; }

    // Shows the window of the program (made when there is none, else brought up with this
    // content) for the default connection's site, the server's date read first; not modal.
    // Returns it.
    static WgtUnsettledBusinesses *open(const QString &site, const QString &header,
                                        const QList<UnsettledBusinesses::Kept> &entries);
    // The same from its menu entry: the businesses the desk keeps for the current site as they
    // were left (no look-up; 重新查找 makes one).
    static WgtUnsettledBusinesses *openKept();
    // The window of the program, while it is open.
    static WgtUnsettledBusinesses *current();
    // Told each time open() has shown the window (tests drive it from here).
    using Shown = std::function<void(WgtUnsettledBusinesses *)>;
    static Shown &shown();

private slots:
    void pbLookUpClicked();
    void pbStoredClicked();
    void pbNotStoredClicked();
    void pbReleaseClicked();
    void currentRowChanged();

private:
    void fill();
    void settleByHand(bool stored);
    // The business chosen in the list, when the user may settle it by hand (release it or
    // choose its outcome).
    bool chosenEntry(UnsettledBusinesses::Kept *entry) const;
    // Tells what looking the business up again before a hand choice found; noNeed says what
    // the user need not do now.
    void tellFoundAgain(const UnsettledBusinesses::HandCheck &check, const QString &noNeed);
    // The businesses of the site the desk still keeps unsettled, as the store has them.
    void readKept();
    // Closes the window (its sub-window in the main window).
    void closeWindow();

    QString m_site;
    QList<UnsettledBusinesses::Kept> m_entries;
    QDate m_today;
};
