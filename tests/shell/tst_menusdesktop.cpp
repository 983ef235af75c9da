// Desktop settings: the background (look, dialog with live preview, saving), toolbar
// visibility kept in the INI file, the help window and the about box.
#include <QtTest>

#include "fixtures.h"
#include "foundation/appstate.h"
#include "foundation/inisettings.h"
#include "connection/sqlnames.h"
#include "shell/desktopsettings.h"
#include "shell/mainwindow.h"
#include "shell/wgtsetbackground.h"
#include "testdb.h"
#include "mainwindowtest.h"
#include "testenv.h"

#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextCodec>
#include <QToolBar>

using MainWindowTest::closeLogin;

namespace {

WgtSetBackground *openBackgroundDialog(MainWindow &w)
{
    QMetaObject::invokeMethod(&w, "setBackground", Qt::DirectConnection);
    for (QMdiSubWindow *sub : w.mdi()->subWindowList()) {
        if (auto *d = qobject_cast<WgtSetBackground *>(sub->widget()))
            return d;
    }
    return nullptr;
}

bool showsPattern(MainWindow &w)
{
    return w.mdi()->background().style() == Qt::Dense7Pattern && w.styleSheet().contains(QLatin1String("lightGray"));
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // main() sets the version the about box shows.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.5.0.5"));
    }

    void backgroundLook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("fillTo");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<QString>("styleSheet");
        QTest::newRow("not shown") << "/p/a.png" << false << true << true << "QMdiArea { background-color: lightGray; } ";
        QTest::newRow("shown without a file") << "" << true << true << true << "QMdiArea { background-color: lightGray; } ";
        QTest::newRow("stretched") << "/p/a.png" << true << true << false << "QMdiArea { border-image: url(\"/p/a.png\");}";
        QTest::newRow("tiled") << "/p/a.png" << true << false << false << "QMdiArea {background-image: url(\"/p/a.png\");}";
        QTest::newRow("awkward path") << "/p/b (1)\"x\".png" << true << true << false
                                      << "QMdiArea { border-image: url(\"/p/b (1)\\\"x\\\".png\");}";
    }
    void backgroundLook()
    {
        QFETCH(QString, file);
        QFETCH(bool, display);
        QFETCH(bool, fillTo);
        QFETCH(bool, pattern);
        QFETCH(QString, styleSheet);
        Desktop::Background b;
        b.fileName = file;
        b.display = display;
        b.fillTo = fillTo;
        const Desktop::Look look = Desktop::backgroundLook(b);
        QCOMPARE(look.pattern, pattern);
        QCOMPARE(look.styleSheet, styleSheet);
    }

    // Defaults from a missing file; values, Chinese paths included, back as written.
    void iniRoundTrip()
    {
        TempWorkDir dir;
        {
            IniSettings ini;
            const Desktop::Background b = Desktop::readBackground(ini);
            QCOMPARE(b.fileName, QString());
            QCOMPARE(b.display, false);
            QCOMPARE(b.fillTo, true);
            const Desktop::ToolBars t = Desktop::readToolBars(ini);
            QVERIFY(t.fee && t.view && t.data);
            Desktop::writeBackground(ini, {QStringLiteral("/图片/背景.png"), true, false});
            Desktop::writeToolBars(ini, {true, false, true});
        }
        IniSettings ini;
        const Desktop::Background b = Desktop::readBackground(ini);
        QCOMPARE(b.fileName, QStringLiteral("/图片/背景.png"));
        QVERIFY(b.display && !b.fillTo);
        const Desktop::ToolBars t = Desktop::readToolBars(ini);
        QVERIFY(t.fee && !t.view && t.data);
        QCOMPARE(ini.value(QStringLiteral("ToolBar/DataToolBar")).toBool(), true);
    }

    void helpAndSiteCode()
    {
        TempWorkDir dir;
        QCOMPARE(Desktop::helpText(QStringLiteral("./readme.txt")), QString());
        QFile f(QStringLiteral("readme.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("使用说明：按 F3 收费。")));
        f.close();
        QCOMPARE(Desktop::helpText(QStringLiteral("./readme.txt")), QStringLiteral("使用说明：按 F3 收费。"));
        QCOMPARE(Desktop::siteCode(QStringLiteral("varnek!abc!s1")), QStringLiteral("s1"));
        QCOMPARE(Desktop::siteCode(QStringLiteral("varnek!abc")), QString());

        // The help window: read-only, the whole text, as large as the area.
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        QVERIFY(QMetaObject::invokeMethod(&w, "help", Qt::DirectConnection));
        QMdiSubWindow *sub = w.mdi()->subWindowList().last();
        QCOMPARE(sub->widget()->windowTitle(), QStringLiteral("帮助说明"));
        auto *edit = sub->widget()->findChild<QPlainTextEdit *>();
        QVERIFY(edit && edit->isReadOnly());
        QCOMPARE(edit->toPlainText(), QStringLiteral("使用说明：按 F3 收费。"));
        QCOMPARE(sub->size(), w.mdi()->size());
    }

    // The dialog previews every change at once and saves only on 保存; a cancelled second
    // file dialog keeps the first picture.
    void backgroundDialog()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        MainWindow w;
        closeLogin(w);
        WgtSetBackground *d = openBackgroundDialog(w);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("设置背景"));
        QVERIFY(!d->chbox->isChecked());
        QVERIFY(d->rbStretch->isChecked());
        QVERIFY(!d->rbStretch->isEnabled() && !d->rbTile->isEnabled() && !d->pbOpen->isEnabled());
        QVERIFY(!d->pbSave->isEnabled());

        d->chbox->setChecked(true);
        QVERIFY(d->rbStretch->isEnabled() && d->rbTile->isEnabled() && d->pbOpen->isEnabled());
        QVERIFY(d->pbSave->isEnabled());
        QVERIFY(showsPattern(w));   // shown, but no picture yet

        const QString picture = dir.filePath(QStringLiteral("背景.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        files.answers << picture << QString();
        d->pbOpen->click();
        QCOMPARE(files.requests.last().caption, QStringLiteral("打开图片"));
        QCOMPARE(files.requests.last().filter, QStringLiteral("图片文件 (*.png *.jpg *.bmp)"));
        QVERIFY(w.styleSheet().contains(QStringLiteral("border-image: url(\"") + picture));
        QCOMPARE(w.mdi()->background().style(), Qt::NoBrush);
        d->rbTile->setChecked(true);
        QVERIFY(w.styleSheet().contains(QStringLiteral("background-image: url(\"") + picture));
        d->pbOpen->click();   // cancelled
        QVERIFY(w.styleSheet().contains(picture));

        d->pbSave->click();
        QVERIFY(!d->pbSave->isEnabled());
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("设置已保存"));
        {
            IniSettings ini;
            const Desktop::Background b = Desktop::readBackground(ini);
            QCOMPARE(b.fileName, picture);
            QVERIFY(b.display);
            QVERIFY(!b.fillTo);
        }

        // Unticking shows the pattern at once and disables the choices; nothing saved yet.
        d->chbox->setChecked(false);
        QVERIFY(showsPattern(w));
        QVERIFY(!d->rbStretch->isEnabled() && !d->rbTile->isEnabled() && !d->pbOpen->isEnabled());
        QVERIFY(d->pbSave->isEnabled());
        IniSettings ini;
        QVERIFY(Desktop::readBackground(ini).display);

        QPointer<WgtSetBackground> guard(d);
        d->pbExit->click();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(boxes.count(), 0);
    }

    // With a login: the toolbars come back as they were left, hiding one writes all three keys;
    // the about box names the company.
    void toolBarsAndAbout()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        const QString company =
            TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("dk")), QStringLiteral("桌面测试公司"), &err);
        QVERIFY2(!company.isEmpty(), qPrintable(err));
        const QString site = TestDb::createSite(company, QStringLiteral("s1"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));

        TempWorkDir dir;
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("/ToolBar/feeToolBar"), false);
        }
        MsgBoxRecorder boxes;
        {
            MainWindow w;
            QVERIFY2(TestDb::openDefault(site, &err), qPrintable(err));
            curUser = QStringLiteral("桌面");
            userRank = 103;
            companyDb = company;
            siteDb = site;
            closeLogin(w);
            auto *fee = w.findChild<QToolBar *>(QStringLiteral("feeToolBar"));
            auto *view = w.findChild<QToolBar *>(QStringLiteral("viewToolBar"));
            QVERIFY(fee && view);
            QVERIFY(fee->isHidden());
            QVERIFY(!view->isHidden());
            {
                IniSettings ini;
                QCOMPARE(ini.value(QStringLiteral("/ToolBar/feeToolBar")).toBool(), false);
                QVERIFY(!ini.contains(QStringLiteral("/ToolBar/viewToolBar")));   // restoring wrote nothing
            }
            view->hide();
            {
                IniSettings ini;
                const Desktop::ToolBars t = Desktop::readToolBars(ini);
                QVERIFY(!t.fee && !t.view && t.data);
                QVERIFY(ini.contains(QStringLiteral("/ToolBar/DataToolBar")));
            }

            boxes.clear();
            QVERIFY(QMetaObject::invokeMethod(&w, "about", Qt::DirectConnection));
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().title, QStringLiteral("关于"));
            QCOMPARE(boxes.last().textFormat, Qt::RichText);   // the one box that is rich text
            const QString text = boxes.last().text;
            QVERIFY2(text.contains(QStringLiteral("Varnek&nbsp;&nbsp;&nbsp;&nbsp;Version 2.5.0.5")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Qt ver:") + QString::fromLatin1(qVersion())));
            QVERIFY(text.contains(QStringLiteral("MySQL ver:10.")));
            QVERIFY(text.contains(QStringLiteral("桌面测试公司")));

            QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(company, QStringLiteral("name")))));
            boxes.clear();
            QVERIFY(QMetaObject::invokeMethod(&w, "about", Qt::DirectConnection));
            QVERIFY(boxes.last().text.contains(QStringLiteral("没有读取到物业公司")));
        }
        TestDb::openDefault(QString(), &err);
        TestDb::dropCompany(company);
    }
};

VARNEK_TEST_MAIN(TestDesktop)
#include "tst_menusdesktop.moc"
