// Qt's own texts (standard buttons and dialogs) show in Chinese once the translations are in.
#include "testenv.h"

#include "platform/qttranslations.h"

#include <QDialogButtonBox>
#include <QPushButton>

class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonsInChinese()
    {
        QVERIFY(QtTranslations::install(*QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    }
};

VARNEK_TEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
