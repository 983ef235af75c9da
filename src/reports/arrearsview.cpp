#include "reports/arrearsview.h"

#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/statusline.h"
#include "reports/accountviewsql.h"
#include "reports/thresholdsetting.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>

namespace ArrearsView {

Threshold makeThreshold(QWidget *owner, const QString &title)
{
    Threshold t;
    t.box = new QGroupBox(title, owner);
    t.box->setObjectName(QStringLiteral("gbx"));
    t.box->setCheckable(true);
    t.box->setChecked(true);
    t.spin = new QSpinBox(t.box);
    t.spin->setRange(ThresholdSetting::Minimum, ThresholdSetting::Maximum);
    t.spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t.save = new QPushButton(QStringLiteral("记忆"), t.box);
    t.save->setObjectName(QStringLiteral("pbSaveSbx"));
    t.save->setEnabled(false);
    auto *layout = new QHBoxLayout(t.box);
    layout->addWidget(t.spin);
    layout->addWidget(t.save);

    QString error;
    bool ok = false;
    t.spin->setValue(ThresholdSetting::read(&ok, &error));
    if (!ok)
        MsgBox::critical(owner, QStringLiteral("错误"), error);
    return t;
}

void storeThreshold(QWidget *owner, QSpinBox *spin, QPushButton *save)
{
    if (!ThresholdSetting::mayStore(userRank)) {
        MsgBox::warning(owner, QStringLiteral("提示"), QStringLiteral("浏览查询用户不能修改阀值。"));
        return;
    }
    QString error;
    if (ThresholdSetting::store(spin->value(), &error))
        save->setEnabled(false);
    else
        MsgBox::critical(owner, QStringLiteral("错误"), error);
}

bool showStatement(QWidget *owner, MySqlQueryModel *model, QTableView *view, const SqlStatement &statement)
{
    QString error;
    const bool ok = AccountViewSql::setModelQuery(model, statement, &error);
    view->setModel(model);
    view->show();
    view->scrollToTop();
    QApplication::restoreOverrideCursor();
    if (ok) {
        showStatusMessage(QStringLiteral("统计Ok"), 2000);
    } else {
        if (mainStatusBar)
            mainStatusBar->clearMessage();
        MsgBox::critical(owner, QStringLiteral("错误"), error);
    }
    return ok;
}

} // namespace ArrearsView
