#pragma once
// One small schema that drives the editable table and the generated row form alike: a kind
// table referenced (without cascade) by an item table whose columns cover enum (nullable and
// not), set, date, integer with a default, nullable text with an empty default, an expression
// default, a foreign key and comments. Used by the editable-table and row-form tests.
#include "testdb.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace EditFixture {

inline QStringList statements()
{
    return {
        QStringLiteral("CREATE TABLE kind (`类别` varchar(10) NOT NULL PRIMARY KEY, `说明` varchar(20) DEFAULT NULL) ENGINE=InnoDB"),
        QStringLiteral("INSERT INTO kind VALUES ('住宅', NULL), ('商铺', NULL), ('车位', NULL)"),
        QStringLiteral(
            "CREATE TABLE item ("
            " `编号` varchar(20) NOT NULL COMMENT '房产编号',"
            " `类别` varchar(10) DEFAULT NULL,"
            " `状态` enum('是','否') DEFAULT NULL COMMENT '是否有效',"
            " `标志` enum('Y','N') NOT NULL DEFAULT 'Y',"
            " `选项` set('甲','乙','丙') DEFAULT NULL,"
            " `日期` date DEFAULT NULL COMMENT '起始日期',"
            " `数量` int(11) NOT NULL DEFAULT 3 COMMENT '数量说明',"
            " `楼层` smallint(6) DEFAULT NULL,"
            " `备注` varchar(8) DEFAULT '',"
            " `姓名` varchar(5) NOT NULL DEFAULT '' COMMENT '客户姓名',"
            " `登记时间` timestamp NULL DEFAULT current_timestamp(),"
            " PRIMARY KEY (`编号`),"
            " CONSTRAINT item_kind FOREIGN KEY (`类别`) REFERENCES kind (`类别`) ON UPDATE CASCADE"
            ") ENGINE=InnoDB"),
        QStringLiteral(
            "INSERT INTO item (`编号`, `类别`, `状态`, `选项`, `日期`, `数量`, `楼层`, `备注`, `姓名`) VALUES"
            " ('A-1', '住宅', '是', '甲,丙', '2024-03-01', 150, -5, 'x', '张三'),"
            " ('A-2', '住宅', NULL, NULL, NULL, 0, NULL, NULL, ''),"
            " ('B-1', '商铺', '否', '乙', '2023-12-31', 7, 2, '', '李四'),"
            " ('O''B-1', '商铺', NULL, NULL, NULL, 1, 1, 'q''\\\\z', '王五')"),
    };
}

// Creates a database of its own with the fixture and makes it the default connection's.
inline bool create(const QString &database, QString *error)
{
    // Created on a connection of its own: the default one may still name a dropped database.
    const QString admin = QStringLiteral("editfixture");
    if (!QSqlDatabase::contains(admin) || !QSqlDatabase::database(admin).isOpen()) {
        if (!TestDb::openNamed(admin).isOpen()) {
            *error = QStringLiteral("cannot open the test server");
            return false;
        }
    }
    if (!TestDb::exec(QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(database), error, admin))
        return false;
    if (!TestDb::openDefault(database, error))
        return false;
    for (const QString &s : statements())
        if (!TestDb::exec(s, error))
            return false;
    return true;
}

} // namespace EditFixture
