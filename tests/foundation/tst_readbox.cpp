// A large sheet read into an import screen on a desktop of the test's own (an X server with a
// window manager), the read started with the screen's key and cancelled with a click, both sent
// through the X server as a keyboard and a mouse send them: the box that can cancel the read
// comes 400 ms after the read starts, not later while the cells stream in; a click on its
// 取消读取 ends the read within half a second of reaching the program; the box does not hide the
// read's progress bar. Screenshots go to build/screenshots/.
//
// What is timed is what the program controls, so that a busy machine does not fail it: the time
// from the read's start to the box put up, and from the click's arrival in the program to the
// read's end, both less the time the GUI thread waited for a processor (threadclock.h). How long
// the X server takes to put the box on the screen and xdotool to send the click is the
// machine's: the helper that reads the workbook is held (stopped) from the moment the box is up
// until the click arrives, so that the read cannot end before the user's click, however long
// the click takes to come.
#include "testenv.h"
#include "testpaths.h"
#include "threadclock.h"
#include "xdesktop.h"
#include "zipparts.h"

#include "foundation/appstate.h"
#include "foundation/clsimportdatas.h"
#include "foundation/importgridmodel.h"
#include "foundation/filedialog.h"
#include "platform/workbookprocess.h"


#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

class ImportScreen : public ClsImportDatas
{
public:
    using ClsImportDatas::ClsImportDatas;
    using ClsImportDatas::pbFile;
    using ClsImportDatas::gridModel;
    using ClsImportDatas::tableWgt;
};

// A sheet of 160 000 rows under a title row, six cells each (not quite a million cells), as another
// program writes a meter sheet: texts that repeat, kept once as the workbook's shared strings
// (properties, meters, places, groups), and an amount shown with two decimals and grouping.
bool writeLargeSheet(const QString &path)
{
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>";
    for (int t = 0; t < 6; ++t)
        sheet += "<c t=\"s\"><v>" + QByteArray::number(t) + "</v></c>";
    sheet += "</row>";
    sheet.reserve(64 << 20);
    auto shared = [](int i) { return "<c t=\"s\"><v>" + QByteArray::number(i) + "</v></c>"; };
    for (int r = 1; r <= 160000; ++r)
        sheet += "<row>" + shared(6 + r % 1000) + shared(1006 + r % 3) + shared(1009 + r % 7) + shared(1016 + r % 2)
                 + shared(1018 + r % 50) + "<c s=\"1\"><v>" + QByteArray::number(r % 5000) + ".5</v></c></row>";
    sheet += "</sheetData></worksheet>";
    QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const char *title : {"房产编号", "仪表名称", "安装位置", "抄表分组", "排序编号", "预存余额"})
        strings += "<si><t>" + QByteArray(title) + "</t></si>";
    for (int i = 0; i < 1000; ++i)
        strings += "<si><t>1-" + QByteArray::number(i / 100) + "-" + QByteArray::number(i % 100) + "</t></si>";
    for (const char *text : {"水表", "电表", "燃气表", "厨房", "卫生间", "阳台", "车库", "地下室", "楼道", "屋顶", "住", "储"})
        strings += "<si><t>" + QByteArray(text) + "</t></si>";
    for (int i = 0; i < 50; ++i)
        strings += "<si><t>" + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    const QList<QPair<QString, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"房产\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
         "<Relationship Id=\"rId2\" Target=\"sharedStrings.xml\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\"/>"
         "<Relationship Id=\"rId3\" Target=\"styles.xml\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"/>"
         "</Relationships>"},
        {"xl/styles.xml",
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"3\">"
         "<xf numFmtId=\"0\"/><xf numFmtId=\"4\" applyNumberFormat=\"1\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
         "</cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    return writeZipParts(path, parts);
}

// The helper that reads the workbook for this process, or -1.
pid_t readerPid()
{
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(varnek-workbook)") && fields.size() > 1 && fields.at(1) == self)
            return pid_t(e.toInt());
    }
    return -1;
}

// Watches one read of the screen: when the read started (the file chosen), when the box that
// can cancel it was shown and where, how far the read was then (its progress bar, in permille),
// and when the read ended; the times since the read's start on the wall clock and (…Own) less
// the GUI thread's waits for a processor. Once the box is on the screen (after `clickAfterMs`,
// with a screenshot first when named), its 取消读取 is clicked through the X server; with
// `holdReader` the helper is stopped from the moment the box is shown until the click reaches
// the program.
class ReadWatch : public QObject
{
public:
    ReadWatch(const QString &file, QStatusBar *bar, int clickAfterMs, const QString &screenshot, bool holdReader = false)
        : m_clickAfterMs(clickAfterMs), m_screenshot(screenshot), m_holdReader(holdReader)
    {
        clock.start();
        m_previous = FileDialog::setResponder([this, file](const FileDialog::Request &) {
            started = clock.elapsed();
            own.start();
            return file;
        });
        QObject::connect(bar, &QStatusBar::messageChanged, this, [this](const QString &text) {
            if (text.contains(QStringLiteral("已取消读取文件")) || text.contains(QStringLiteral("读取文件OK"))) {
                ended = clock.elapsed();
                endedOwn = own.ownMs();
                endMessage = text;
            }
        });
        qApp->installEventFilter(this);
    }
    ~ReadWatch() override
    {
        qApp->removeEventFilter(this);
        FileDialog::setResponder(m_previous);
        release();
    }

    QElapsedTimer clock;
    ThreadClock own;   // from the read's start
    qint64 started = -1, shown = -1, painted = -1, clicked = -1, pressed = -1, released = -1, ended = -1;
    qint64 shownOwn = -1, releasedOwn = -1, endedOwn = -1;
    int progressShown = -1, progressPainted = -1;   // the read's progress bar then
    bool held = false;    // the helper was held until the click came
    QString endMessage;
    QRect boxFrame, bar;   // on the screen
    QString error;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QDialog *>(watched);
        if (box && event->type() == QEvent::Show && box->windowTitle() == QStringLiteral("读取文件") && shown < 0) {
            shown = clock.elapsed();
            shownOwn = own.ownMs();
            m_box = box;
            m_cancel = box->findChild<QPushButton *>(QStringLiteral("pbCancelRead"));
            progressShown = progress();
            if (m_holdReader)
                hold();
        }
        if (m_box && watched == m_box && event->type() == QEvent::Paint && painted < 0) {
            painted = clock.elapsed();
            progressPainted = progress();
        }
        // Once the X server shows the box, as a user sees it appear.
        if (m_box && event->type() == QEvent::Expose && watched == m_box->windowHandle() && m_box->windowHandle()->isExposed()
            && clicked < 0) {
            clicked = 0;   // (once)
            if (m_clickAfterMs == 0)
                click();
            else
                QTimer::singleShot(m_clickAfterMs, this, [this] { click(); });
        }
        // The helper goes on as the button goes down; the button's release clicks it.
        if (m_cancel && watched == m_cancel && event->type() == QEvent::MouseButtonPress && pressed < 0) {
            pressed = clock.elapsed();
            release();
        }
        if (m_cancel && watched == m_cancel && event->type() == QEvent::MouseButtonRelease && released < 0) {
            released = clock.elapsed();
            releasedOwn = own.ownMs();
        }
        return false;
    }

private:
    int progress() const
    {
        auto *bar = m_box && m_box->parentWidget() ? m_box->parentWidget()->findChild<QProgressBar *>() : nullptr;
        return bar ? bar->value() : -1;
    }
    void hold()
    {
        m_reader = readerPid();
        if (m_reader <= 0 || ::kill(m_reader, SIGSTOP) != 0) {
            error = QStringLiteral("the helper could not be held");
            m_reader = -1;
            return;
        }
        held = true;
    }
    void release()
    {
        if (m_reader > 0)
            ::kill(m_reader, SIGCONT);
        m_reader = -1;
    }
    void click()
    {
        if (!m_box)
            return;
        if (auto *bar = m_box->parentWidget()->findChild<QProgressBar *>())
            this->bar = QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        boxFrame = m_box->frameGeometry();
        if (!m_screenshot.isEmpty()) {
            const QString dir = QStringLiteral(VARNEK_BINARY_DIR "/screenshots");
            QDir().mkpath(dir);
            if (!QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + m_screenshot + QStringLiteral(".png")))
                error = QStringLiteral("no screenshot");
        }
        const QPoint at = m_cancel->mapTo(m_box, m_cancel->rect().center());
        clicked = clock.elapsed();
        // started, not waited for: the click reaches the program as the mouse's would
        if (!QProcess::startDetached(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_box->winId()),
                                      QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                      QStringLiteral("1")}))
            error = QStringLiteral("xdotool did not start");
    }

    int m_clickAfterMs;
    QString m_screenshot;
    bool m_holdReader;
    pid_t m_reader = -1;
    QPointer<QDialog> m_box;
    QPointer<QPushButton> m_cancel;
    FileDialog::Responder m_previous;
};

} // namespace

class TestReadBox : public QObject
{
    Q_OBJECT

public:
    TestReadBox(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;
    QTemporaryDir dir;
    QString file;   // the large sheet
    QStatusBar *statusBar = nullptr;

    // Reads the large sheet into a shown screen, started with Alt+F; the watch clicks 取消读取.
    void readAndCancel(ReadWatch &watch, ImportScreen &form)
    {
        QString error;
        QVERIFY2(x.activate(&form, &error), qPrintable(error));
        form.pbFile->setFocus();
        QVERIFY2(x.key(QStringLiteral("alt+f"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watch.ended >= 0, 60000);
        QVERIFY2(watch.error.isEmpty(), qPrintable(watch.error));
        QVERIFY2(watch.shown >= 0, "no box while the sheet was read");
        QCOMPARE(watch.endMessage, QStringLiteral(" 信息：已取消读取文件"));
        QCOMPARE(form.gridModel->rowCount(), 0);
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys and clicks cannot be sent otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        file = dir.filePath(QStringLiteral("large.xlsx"));
        QVERIFY(writeLargeSheet(file));
    }
    void init()
    {
        statusBar = new QStatusBar;
        mainStatusBar = statusBar;
    }
    void cleanup()
    {
        mainStatusBar = nullptr;
        delete statusBar;
    }

    // The box comes once the read has taken 400 ms, while the sheet still streams in (the program
    // takes the cells in slices and lets the event loop run between them: a loop starved by the
    // intake showed the box only once the read had ended), and a click on 取消读取 as soon as it
    // shows ends the read at once. At rest the box is up some 410 ms after the read began and on
    // the screen 15 ms later; the read ends some 25 ms after the click.
    void boxComesOnTimeAndCancels()
    {
        MsgBoxRecorder boxes;
        ImportScreen form(nullptr);
        form.resize(1000, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ReadWatch watch(file, statusBar, 0, QString(), true);
        readAndCancel(watch, form);
        qInfo("box shown %lld ms (%lld ms of its own) after the read began, the read then at %d permille, on the screen "
              "%lld ms after the read began; the click came %lld ms after it was sent, the read ended %lld ms (%lld ms of "
              "its own) after the button's release",
              watch.shown - watch.started, watch.shownOwn, watch.progressShown, watch.painted - watch.started,
              watch.pressed - watch.clicked, watch.ended - watch.released, watch.endedOwn - watch.releasedOwn);
        QVERIFY(watch.held);
        QVERIFY2(watch.shown - watch.started >= 400, "the box came before the read had taken 400 ms");
        QVERIFY2(watch.shownOwn < 650, "the box came late");
        QVERIFY2(watch.progressShown >= 0 && watch.progressShown < 1000, "the box came once the sheet was read");
        QVERIFY2(watch.painted >= 0, "the box was not painted");
        QVERIFY2(watch.released >= 0, "the click did not reach the box");
        QVERIFY2(watch.endedOwn - watch.releasedOwn < 500, "the read ended late after the click");
        QCOMPARE(boxes.count(), 0);
    }

    // The box stands beside the read's progress bar, not over it (a screenshot shows both). The
    // helper here says it is ready, tells it is half way and reads on until the read is cancelled.
    void boxLeavesTheBarInSight()
    {
        const QString helper = dir.filePath(QStringLiteral("halfway"));
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf 'S\\0\\0\\0\\0P\\002\\0\\0\\0\\364\\001'\nexec sleep 60\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString program = Workbook::readerProgram();
        Workbook::setReaderProgram(helper);
        const auto back = qScopeGuard([program] { Workbook::setReaderProgram(program); });
        ImportScreen form(nullptr);
        form.resize(1000, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ReadWatch watch(file, statusBar, 300, QStringLiteral("readbox-beside-bar"));
        readAndCancel(watch, form);
        QVERIFY(watch.bar.isValid());
        QVERIFY2(!watch.boxFrame.intersects(watch.bar),
                 qPrintable(QStringLiteral("box %1,%2 %3x%4 over bar %5,%6 %7x%8")
                                .arg(watch.boxFrame.x()).arg(watch.boxFrame.y()).arg(watch.boxFrame.width()).arg(watch.boxFrame.height())
                                .arg(watch.bar.x()).arg(watch.bar.y()).arg(watch.bar.width()).arg(watch.bar.height())));
    }
};

namespace {

int readBoxMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestReadBox tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(readBoxMain)
#include "tst_readbox.moc"
