#pragma once
// The desktop side's own settings and texts, without widgets: the MDI background and the
// toolbar visibility kept in the INI file, the look that a background setting gives the MDI
// area, the help text and the texts of the about windows.
#include <QSettings>
#include <QString>

namespace Desktop {

struct Background {
    QString fileName;
    bool display = false;   // show the picture
    bool fillTo = true;     // true: stretched over the area, false: tiled
};

// /Background/FileName, /Background/Display, /Background/FillTo (defaults: empty, false, true).
Background readBackground(QSettings &ini);
void writeBackground(QSettings &ini, const Background &background);

struct ToolBars {
    bool fee = true;    // 常用工具栏, /ToolBar/feeToolBar
    bool view = true;   // 浏览工具栏, /ToolBar/viewToolBar
    bool data = true;   // 数据工具栏, /ToolBar/DataToolBar
};
ToolBars readToolBars(QSettings &ini);
void writeToolBars(QSettings &ini, const ToolBars &toolBars);

// How the MDI area looks for a background setting: the picture (stretched or tiled) through a
// style sheet, or without one the grey dense pattern.
struct Look {
    bool pattern = true;    // the Dense7 brush and the light grey style sheet
    QString styleSheet;
};
Look backgroundLook(const Background &background);

// The help text: the file read whole as GB18030; empty when it cannot be read.
QString helpText(const QString &fileName);

// The site code of a site database name "varnek!company!site": everything from the third
// "!"-separated section on; empty when there is none.
QString siteCode(const QString &siteDb);

// The rich text of the about box.
QString aboutText(const QString &appName, const QString &appVersion, const QString &qtVersion,
                  const QString &serverVersion, const QString &companyName);

} // namespace Desktop
