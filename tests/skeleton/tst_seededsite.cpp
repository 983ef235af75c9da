// The seeded site: every documented row is there and the application state matches it.
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"

class TestSeededSite : public QObject
{
    Q_OBJECT
private slots:
    void seedsWhatItDocuments()
    {
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QCOMPARE(codeSeparator, QStringLiteral("-"));
        QCOMPARE(meterFeeMap.value(Seed::waterMeter), Seed::waterFee);
        QCOMPARE(meterFeeMap.value(Seed::powerMeter), Seed::powerFee);
        QCOMPARE(meterFeeMap.size(), 2);
        QCOMPARE(site.rows("SELECT 房产类型,编码规则,楼层节位,楼层位数 FROM realtype ORDER BY 序号"),
                 QStringList({"住宅|栋-单元-室|3|2", "商铺|区-号|0|0", "车位||0|0"}));
        QCOMPARE(site.rows("SELECT 要求楼层,CAST(费率 AS CHAR) FROM feerate WHERE 房产类型='住宅' AND 费用名称='物业费' ORDER BY 要求楼层"),
                 QStringList({"0|1.200", "7|1.500"}));
        QCOMPARE(site.rows("SELECT r.房产编号,IFNULL(c.客户姓名,'-') FROM realty r LEFT JOIN customer c USING (房产编号) ORDER BY r.房产编号"),
                 QStringList({"1-1-0301|张三", "1-1-1201|李四", "2-1-0502|-", "A-01|王五"}));
        QCOMPARE(site.value("SELECT COUNT(*) FROM meter").toInt(), 4);
        QCOMPARE(site.value("SELECT COUNT(*) FROM meterbalance WHERE 抄表方式='抄表'").toInt(), 1);
        QCOMPARE(site.rows("SELECT 房产编号,ISNULL(删除时间) FROM money ORDER BY 收取日期"),
                 QStringList({"1-1-1201|1", "1-1-0301|0"}));
        QCOMPARE(site.value("SELECT 余额 FROM precharge WHERE 房产编号=? AND 流水号=0", {Seed::flatWithMeters}).toInt(), 5000);
    }
};

VARNEK_TEST_MAIN(TestSeededSite)
#include "tst_seededsite.moc"
