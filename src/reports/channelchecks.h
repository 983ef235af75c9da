#pragma once
// The two channel boxes of the journal views: 线上 (collected by banks and other agents) and
// 线下 (taken at the desk), both checked.
class QCheckBox;
class QWidget;

void makeChannelChecks(QWidget *owner, QCheckBox *&agent, QCheckBox *&cash);
