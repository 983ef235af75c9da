#include "reports/channelchecks.h"

#include <QCheckBox>

void makeChannelChecks(QWidget *owner, QCheckBox *&agent, QCheckBox *&cash)
{
    agent = new QCheckBox(QStringLiteral("线上"), owner);
    agent->setObjectName(QStringLiteral("chkAgent"));
    agent->setToolTip(QStringLiteral("通过银行等第三方网络代收"));
    agent->setChecked(true);
    cash = new QCheckBox(QStringLiteral("线下"), owner);
    cash->setObjectName(QStringLiteral("chkCash"));
    cash->setToolTip(QStringLiteral("收费网点现场收取"));
    cash->setChecked(true);
}
