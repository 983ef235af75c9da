// The download address: which addresses may be handed to the desktop, the remembered address
// in the INI file, and the window's lock, remember, restore and open.
#include <QtTest>

#include "admin/downloadaddress.h"
#include "admin/wgtsoftdownload.h"
#include "foundation/inisettings.h"
#include "mainwindowtest.h"
#include "testenv.h"
#include "shell/mainwindow.h"

#include <QMdiSubWindow>

namespace {

bool iniHasKey()
{
    IniSettings ini;
    return ini.contains(DownloadAddress::iniKey());
}

} // namespace

using MainWindowTest::openFromMenu;

class TestDownload : public QObject
{
    Q_OBJECT

private:
    QList<QUrl> m_opened;
    bool m_openerAnswer = true;

private slots:
    void init()
    {
        m_opened.clear();
        DownloadAddress::setOpener([this](const QUrl &url) {
            m_opened << url;
            return m_openerAnswer;
        });
    }

    void cleanup()
    {
        DownloadAddress::setOpener({});
    }

    void openableUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");   // empty: refused
        QTest::newRow("http") << "http://www.example.com/dl" << "http://www.example.com/dl";
        QTest::newRow("https with blanks") << "  https://example.org/a?b=1  " << "https://example.org/a?b=1";
        QTest::newRow("upper-case scheme") << "HTTPS://EXAMPLE.ORG/" << "https://example.org/";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("plain path") << "/usr/bin/xterm" << "";
        QTest::newRow("ftp") << "ftp://example.org/x" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("network share") << "smb://server/share" << "";
        QTest::newRow("no scheme") << "www.example.com/dl" << "";
        QTest::newRow("no host") << "http://" << "";
        QTest::newRow("empty") << "" << "";
    }

    void openableUrl()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QUrl url = DownloadAddress::openableUrl(text);
        if (expected.isEmpty())
            QVERIFY2(!url.isValid(), qPrintable(url.toString()));
        else
            QCOMPARE(url.toString(), expected);
    }

    void builtInAddressIsAWebAddress()
    {
        QVERIFY(DownloadAddress::openableUrl(DownloadAddress::defaultUrl()).isValid());
    }

    // Without the key the built-in address shows; an edit confirmed with Enter is remembered and
    // shown by the next window; ending an edit without a change writes nothing.
    void rememberAddress()
    {
        TempWorkDir dir;
        {
            WgtSoftDownload w(nullptr);
            auto *line = w.findChild<QLineEdit *>("lineUrl");
            QVERIFY(line);
            QCOMPARE(line->text(), DownloadAddress::defaultUrl());
            QVERIFY(!line->isEnabled());
            QTest::mouseClick(w.findChild<QPushButton *>("pbFixLineEdit"), Qt::LeftButton);
            QVERIFY(line->isEnabled());

            // Enter without a change: nothing written.
            QTest::keyClick(line, Qt::Key_Return);
            QVERIFY(!iniHasKey());

            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("https://mirror.example.net/varnek"));
            QTest::keyClick(line, Qt::Key_Return);
            QVERIFY(iniHasKey());
            QCOMPARE(DownloadAddress::remembered(), QStringLiteral("https://mirror.example.net/varnek"));
            QVERIFY(line->isEnabled());
        }
        WgtSoftDownload next(nullptr);
        QCOMPARE(next.findChild<QLineEdit *>("lineUrl")->text(), QStringLiteral("https://mirror.example.net/varnek"));
    }

    // 还原 brings back the built-in address and removes the key, also while the field is locked.
    void restoreDefault()
    {
        TempWorkDir dir;
        DownloadAddress::remember(QStringLiteral("https://mirror.example.net/"));
        WgtSoftDownload w(nullptr);
        auto *line = w.findChild<QLineEdit *>("lineUrl");
        QCOMPARE(line->text(), QStringLiteral("https://mirror.example.net/"));
        QTest::mouseClick(w.findChild<QPushButton *>("pbDefault"), Qt::LeftButton);
        QCOMPARE(line->text(), DownloadAddress::defaultUrl());
        QVERIFY(!iniHasKey());
        QVERIFY(!line->isEnabled());
    }

    // 打开 hands a web address to the desktop and closes the window, whether or not a browser
    // started; anything else is refused with a message and the window stays.
    void openAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openerAnswer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("browser started") << "https://www.example.com/download/" << true << true;
        QTest::newRow("no browser") << "http://www.example.com/download/" << false << true;
        QTest::newRow("local program") << "file:///usr/bin/xterm" << true << false;
    }

    void openAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, openerAnswer);
        QFETCH(bool, opened);
        TempWorkDir dir;
        m_openerAnswer = openerAnswer;
        DownloadAddress::remember(address);
        MsgBoxRecorder boxes;
        QWidget holder;
        auto *w = new WgtSoftDownload(&holder);
        holder.show();
        QTest::mouseClick(w->findChild<QPushButton *>("pbOpen"), Qt::LeftButton);
        if (opened) {
            QCOMPARE(m_opened, QList<QUrl>{QUrl(address)});
            QVERIFY(!holder.isVisible());
            QCOMPARE(boxes.count(), 0);
        } else {
            QVERIFY(m_opened.isEmpty());
            QVERIFY(holder.isVisible());
            QCOMPARE(boxes.count(), 1);
        }
    }

    // The menu entry opens the window; its 打开 goes through the replaceable opener and closes
    // the sub-window.
    void openedFromMainWindow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;   // outlives the window, whose closing writes the exit log row
        MainWindow w;
        QMdiSubWindow *sub = openFromMenu(w, QStringLiteral("软件升级下载"));
        QVERIFY(sub);
        auto *screen = qobject_cast<WgtSoftDownload *>(sub->widget());
        QVERIFY(screen);
        QCOMPARE(sub->windowTitle(), QStringLiteral("软件升级下载"));
        QPointer<QMdiSubWindow> alive(sub);
        QTest::mouseClick(screen->findChild<QPushButton *>("pbOpen"), Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(DownloadAddress::defaultUrl())});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }
};

VARNEK_TEST_MAIN(TestDownload)
#include "tst_download.moc"
