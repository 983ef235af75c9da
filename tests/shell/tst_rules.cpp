// The shell's plain rules: the rank rule of the menus, rank names, the server version number,
// sub-window placement, server entries and the names derived from typed codes.
#include "testenv.h"

#include "foundation/sitenames.h"
#include "foundation/sitesettings.h"
#include "shell/loginrules.h"
#include "foundation/placement.h"
#include "shell/rights.h"

#include <QAction>

// Checks the shell's pure rule functions, one slot per rule, most of them table-driven through the
// _data slots.
class TestShellRules : public QObject
{
    Q_OBJECT
private slots:
    // The worked rights table: every action value in use against every rank.
    void rankRule_data()
    {
        QTest::addColumn<int>("actionRank");
        // A space-separated list of the ranks, out of the nine tried, that the action allows. For
        // example, action 4 allows ranks 0 to 4 but none of 102 to 104, and action 101 allows only
        // 0 and 1.
        QTest::addColumn<QString>("enabledFor");   // ranks (of 0 1 2 3 4 102 103 104 6) enabled
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("4") << 4 << "0 1 2 3 4";
        QTest::newRow("101") << 101 << "0 1";
        QTest::newRow("102") << 102 << "0 1 2 102";
        QTest::newRow("103") << 103 << "0 1 2 3 102 103";
        QTest::newRow("104") << 104 << "0 1 2 3 4 102 103 104";
        QTest::newRow("105") << 105 << "0 1 2 3 4 102 103 104";
    }
    void rankRule()
    {
        QFETCH(int, actionRank);
        QFETCH(QString, enabledFor);
        const QStringList enabled = enabledFor.split(QLatin1Char(' '));
        // Rank 6 is tried in every row, and no row enables it.
        for (int rank : {0, 1, 2, 3, 4, 102, 103, 104, 6}) {
            // QStringList::contains matches whole items, so rank 1 is not found inside "102".
            const bool expected = enabled.contains(QString::number(rank));
            QVERIFY2(rankAllows(actionRank, rank) == expected,
                     qPrintable(QStringLiteral("action %1, rank %2").arg(actionRank).arg(rank)));
        }
    }

    void rankNames()
    {
        QCOMPARE(rankName(0), QStringLiteral("超级用户"));
        QCOMPARE(rankName(1), QStringLiteral("公司管理"));
        QCOMPARE(rankName(4), QStringLiteral("浏览查询"));
        QCOMPARE(rankName(103), QStringLiteral("小区收费"));
        // A rank with no name gives a null string.
        QCOMPARE(rankName(6), QString());
    }

    void missingScreenStaysMarked()
    {
        QAction a(nullptr);
        // An action counts as available until it is marked otherwise, and the mark can be cleared
        // again.
        QVERIFY(screenAvailable(&a));
        setScreenAvailable(&a, false);
        QVERIFY(!screenAvailable(&a));
        setScreenAvailable(&a, true);
        QVERIFY(screenAvailable(&a));
    }

    void serverVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // The expected numbers are major*10000 + minor*100 + patch: 10.11.19 gives 101119 and
        // 5.7.33 gives 50733. Text after the numbers is ignored, a missing patch counts as 0 (10.6
        // gives 100600), and text with no leading number gives -1.
        QTest::newRow("debian mariadb") << "10.11.19-MariaDB-0+deb12u1" << 101119;
        QTest::newRow("mysql log") << "5.7.33-log" << 50733;
        QTest::newRow("plain") << "8.0.36" << 80036;
        QTest::newRow("two parts") << "10.6" << 100600;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("garbage") << "MariaDB" << -1;
    }
    void serverVersion()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(serverVersionNumber(text), number);
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("pos");
        // Every row agrees with x = (area width - window width) / 2 and y = half the spare height
        // less 50, with neither below 0. Here x = (1000 - 400) / 2 = 300 and y = 300 / 2 - 50 =
        // 100.
        QTest::newRow("centred") << QSize(1000, 600) << QSize(400, 300) << QPoint(300, 100);
        QTest::newRow("larger than area") << QSize(500, 400) << QSize(900, 700) << QPoint(0, 0);
        // Here the spare height is 40, so half of it is 20, and 20 - 50 falls below 0, giving y =
        // 0.
        QTest::newRow("only 50 above") << QSize(1000, 600) << QSize(400, 560) << QPoint(300, 0);
        // The halves are rounded down: 600 / 2 = 300 across, and 300 / 2 - 50 = 100 down.
        QTest::newRow("odd sizes") << QSize(1001, 601) << QSize(401, 301) << QPoint(300, 100);
    }
    void placement()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, window);
        QFETCH(QPoint, pos);
        QCOMPARE(centredSubWindowPos(area, window), pos);
    }

    void cappedSize()
    {
        QCOMPARE(cappedSubWindowSize(QSize(900, 500), QSize(1100, 550)), QSize(900, 500));
        QCOMPARE(cappedSubWindowSize(QSize(1600, 900), QSize(1100, 550)), QSize(1100, 550));
        // Each side is capped on its own: the width 1000 stays under 1100, while the height 900
        // drops to 550.
        QCOMPARE(cappedSubWindowSize(QSize(1000, 900), QSize(1100, 550)), QSize(1000, 550));
    }

    void hostEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // An entry reads label:host, optionally followed by :port. Port 0 means none was given.
        QTest::newRow("local") << "本机:localhost" << "localhost" << 0;
        QTest::newRow("labelled ip") << "机房:192.168.1.10" << "192.168.1.10" << 0;
        // Text with no colon is taken as the label alone, so the host comes back empty.
        QTest::newRow("no label") << "192.168.1.10" << "" << 0;
        QTest::newRow("with port") << "本机:127.0.0.1:33061" << "127.0.0.1" << 33061;
        // A port that does not fit (99999) is not split off; it stays part of the host, and the
        // port is 0.
        QTest::newRow("bad port kept as host") << "x:h:99999" << "h:99999" << 0;
        QTest::newRow("empty host") << "本机:" << "" << 0;
    }
    void hostEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, host);
        QFETCH(int, port);
        const LoginRules::HostEntry e = LoginRules::parseHostEntry(entry);
        QCOMPARE(e.host, host);
        QCOMPARE(e.port, port);
        // Writing the parsed host and port back into an entry and parsing it again must give the
        // same pair.
        const LoginRules::HostEntry back = LoginRules::parseHostEntry(LoginRules::hostEntryFor(e.host, e.port));
        QCOMPARE(back.host, e.host);
        QCOMPARE(back.port, e.port);
    }

    void superuserNames()
    {
        // "root" only matches in lower case, while the second argument matches in any case
        // ("vkAdmin" against "VKADMIN").
        QVERIFY(SiteNames::isSuperuserName(QStringLiteral("root"), QStringLiteral("VKADMIN")));
        QVERIFY(!SiteNames::isSuperuserName(QStringLiteral("Root"), QStringLiteral("VKADMIN")));
        QVERIFY(SiteNames::isSuperuserName(QStringLiteral("vkAdmin"), QStringLiteral("VKADMIN")));
        QVERIFY(!SiteNames::isSuperuserName(QStringLiteral("王五"), QStringLiteral("VKADMIN")));
        QVERIFY(!SiteNames::isSuperuserName(QString(), QString()));
    }

    void namesFromCodes()
    {
        // The company database name is "varnek!" followed by the code in lower case. Normalizing
        // trims the code and lowercases it.
        QCOMPARE(SiteNames::companyDbFor(QStringLiteral("ABC")), QStringLiteral("varnek!abc"));
        QCOMPARE(SiteNames::normalizeCode(QStringLiteral(" S01 ")), QStringLiteral("s01"));
        // Letters, digits and "_" are accepted. "%", "!", "`" and an empty code are refused.
        QVERIFY(SiteNames::isValidCode(QStringLiteral("a1B2")));
        QVERIFY(SiteNames::isValidCode(QStringLiteral("a_b")));
        QVERIFY(!SiteNames::isValidCode(QStringLiteral("a%b")));
        QVERIFY(!SiteNames::isValidCode(QStringLiteral("a!b")));
        QVERIFY(!SiteNames::isValidCode(QStringLiteral("a`b")));
        QVERIFY(!SiteNames::isValidCode(QString()));
    }

    void connectFailureMessages()
    {
        using LoginRules::connectFailure;
        // Error 1045 gives one of two texts, chosen by the flag. Error 2003 gives a text shown for
        // 9000 ms that names a program in quotes but carries no ".exe" file name. For 1049, the
        // passed text is returned as it is.
        QCOMPARE(connectFailure(QStringLiteral("1045"), true, QString()).text, QStringLiteral("登录失败，用户姓名或密码错误"));
        QCOMPARE(connectFailure(QStringLiteral("1045"), false, QString()).text, QStringLiteral("登录失败，物业公司简码不存在！"));
        const LoginRules::Message down = connectFailure(QStringLiteral("2003"), false, QString());
        QVERIFY(down.text.contains(QStringLiteral("“Kelmor”")));
        QVERIFY(!down.text.contains(QStringLiteral(".exe")));
        QCOMPARE(down.timeoutMs, 9000);
        QCOMPARE(connectFailure(QStringLiteral("1049"), false, QStringLiteral("x")).text, QStringLiteral("x"));
    }

    // Site values and their conversions.
    void siteValueRules()
    {
        // Only an exact "Y" selects the yyyyMM format; "y" and "No" both fall back to yyMMdd.
        QCOMPARE(SiteSelection::lshFormatFor(QStringLiteral("Y")), QStringLiteral("yyyyMM"));
        QCOMPARE(SiteSelection::lshFormatFor(QStringLiteral("y")), QStringLiteral("yyMMdd"));
        QCOMPARE(SiteSelection::lshFormatFor(QStringLiteral("No")), QStringLiteral("yyMMdd"));
        for (const char *yes : {"Yes", "yes", "Y"})
            QVERIFY(SiteSelection::yesFlag(QString::fromLatin1(yes)));
        // " y" is refused, so the flag text is not trimmed before it is read.
        for (const char *no : {"No", "", " y"})
            QVERIFY(!SiteSelection::yesFlag(QString::fromLatin1(no)));
        // The ASCII space between the two words becomes an ideographic space (U+3000).
        QCOMPARE(SiteSelection::copyAttributionText(QStringLiteral("第一联 存根")), QStringLiteral("第一联\u3000存根"));
        QCOMPARE(SiteSelection::copyAttributionText(QStringLiteral("存根")), QStringLiteral("存根"));
        // When the flag is true, the bracketed placeholder in the title is replaced by the site
        // name. When it is false, the title is the site name alone.
        QCOMPARE(SiteSelection::receiptTitleText(true, QStringLiteral("[小区名称]收费凭证"), QStringLiteral("绿园")),
                 QStringLiteral("绿园收费凭证"));
        QCOMPARE(SiteSelection::receiptTitleText(false, QString(), QStringLiteral("绿园")), QStringLiteral("绿园"));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("outdated");
        QTest::newRow("2.4.9") << "2.4.9" << true;
        QTest::newRow("2.5") << "2.5" << false;
        QTest::newRow("2.5.1") << "2.5.1" << false;
        QTest::newRow("2.5.0.1") << "2.5.0.1" << false;
        QTest::newRow("3.0") << "3.0" << false;
        QTest::newRow("1.9") << "1.9" << true;
        QTest::newRow("empty") << "" << true;
    }
    void versionCheck()
    {
        QFETCH(QString, site);
        QFETCH(bool, outdated);
        QCOMPARE(SiteSelection::versionOutdated(QStringLiteral("2.5.0.5"), site), outdated);
    }

    void workDateRules()
    {
        const QDate work(2024, 3, 10);
        // There is no warning when the last business date is invalid or equal to the work date. A
        // later last date gives a warning that shows both dates as yyyy-MM-dd.
        QVERIFY(SiteSelection::workDateWarning(QDate(), work).isEmpty());
        QVERIFY(SiteSelection::workDateWarning(work, work).isEmpty());
        QCOMPARE(SiteSelection::workDateWarning(QDate(2024, 3, 11), work),
                 QStringLiteral("注意，业务最后办理日期为:2024-03-11，日期可能错误！！！当前日期为：2024-03-10。"));
        // Ranks 0 and 102 may change the work date. Rank 103 may do so only when the flag is true,
        // and rank 6 may not even then.
        QVERIFY(SiteSelection::mayChangeWorkDate(102, false));
        QVERIFY(SiteSelection::mayChangeWorkDate(0, false));
        QVERIFY(!SiteSelection::mayChangeWorkDate(103, false));
        QVERIFY(SiteSelection::mayChangeWorkDate(103, true));
        QVERIFY(!SiteSelection::mayChangeWorkDate(6, false));
    }

    // "_" and "%" of a code must not act as wildcards in the database patterns.
    void patternsEscapeWildcards()
    {
        // Rank 0 gets the prefix followed by "%", which matches every company. Rank 1 gets its own
        // company name, with "_" escaped by a backslash so that LIKE matches it literally.
        QCOMPARE(SiteSelection::companyPattern(0, QStringLiteral("varnek!")), QStringLiteral("varnek!%"));
        QCOMPARE(SiteSelection::companyPattern(1, QStringLiteral("varnek!a_b")), QStringLiteral("varnek!a\\_b"));
        // For rank 1, the escaped company name followed by "!%" matches every site of that
        // company. For rank 103, the pattern is exactly the given site name, escaped.
        QCOMPARE(SiteSelection::sitePattern(1, QStringLiteral("varnek!a_b"), QString()), QStringLiteral("varnek!a\\_b!%"));
        QCOMPARE(SiteSelection::sitePattern(103, QStringLiteral("varnek!ab"), QStringLiteral("varnek!ab!s_1")),
                 QStringLiteral("varnek!ab!s\\_1"));
    }
};

VARNEK_TEST_MAIN(TestShellRules)
#include "tst_rules.moc"
