/*
 * Builds the program's own DDL as text without running it. tableStatements() gives the company
 * tables as drop-and-create pairs, the pauselist functions give the site's suspension table, and
 * siteMeetingTables() gives the site tables through which concurrent saves meet. The company and
 * pauselist statements pass their table names through table(), which qualifies them only when a
 * database is given; the meeting tables are always named bare.
 */
#include "foundation/companyschema.h"
#include "connection/sqlnames.h"

namespace CompanySchema {

namespace {

// utf8mb4 so that rare characters in names are stored. The log key holds `描述` varchar(200)
// (800 bytes in utf8mb4), which needs the DYNAMIC row format's larger index limit.
const char *const tableOptions = " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";

// An empty database gives `t` alone, resolved against the connection's current database; otherwise
// sqlIdent(database, t) names the table inside that database.
QString table(const QString &database, const char *name)
{
    const QString t = QString::fromUtf8(name);
    return database.isEmpty() ? sqlIdent(t) : sqlIdent(database, t);
}

} // namespace

QStringList tableStatements(const QString &database)
{
    const QString options = QString::fromUtf8(tableOptions);
    QStringList out;

    // Each table is dropped before it is created, so running the list on a database that already
    // has these tables replaces them with empty ones and their rows are lost.
    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(database, "log"));
    // The key (`日期`,`描述`) rejects a second entry with the same time and the same description.
    out << QStringLiteral("CREATE TABLE %1 ("
                          "`日期` datetime NOT NULL COMMENT '套账日志', "
                          "`用户` varchar(5) NOT NULL, "
                          "`模块` varchar(10) DEFAULT NULL, "
                          "`描述` varchar(200) NOT NULL DEFAULT '', "
                          "PRIMARY KEY (`日期`,`描述`) USING BTREE"
                          ")%2 ROW_FORMAT=DYNAMIC")
               .arg(table(database, "log"), options);

    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(database, "user"));
    // The key (`小区`,`姓名`) allows a name once per `小区` value, so the same name can have rows under
    // different sites.
    out << QStringLiteral("CREATE TABLE %1 ("
                          "`小区` varchar(5) NOT NULL COMMENT '一般用字母、数字，建议用拼音第一字母组合', "
                          "`姓名` varchar(5) NOT NULL COMMENT '建议用真实中文名字', "
                          "`权限` tinyint(4) DEFAULT NULL, "
                          "`密码` varchar(32) DEFAULT NULL, "
                          "`暂停` enum('Yes','') DEFAULT NULL, "
                          "`备注` varchar(255) DEFAULT NULL, "
                          "PRIMARY KEY (`小区`,`姓名`) USING BTREE"
                          ")%2 ROW_FORMAT=DYNAMIC")
               .arg(table(database, "user"), options);

    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(database, "name"));
    out << QStringLiteral("CREATE TABLE %1 ("
                          "`name` varchar(50) NOT NULL, "
                          "PRIMARY KEY (`name`)"
                          ")%2")
               .arg(table(database, "name"), options);
    return out;
}

// The key (`房产编号`,`暂停日期`) allows one suspension per property and day. The cascading foreign key
// removes a property's suspension rows together with its `realty` row and follows a changed
// property code.
QString pauseListCreateStatement(const QString &database)
{
    // The referenced `realty` is looked up in the database of the new table. The character
    // set is stated so that the key column matches `realty`.`房产编号` whatever the database's
    // default is.
    return QStringLiteral(
               "CREATE TABLE %1 ("
               "`房产编号` varchar(20) NOT NULL DEFAULT '', "
               "`暂停日期` date NOT NULL DEFAULT '1000-01-01', "
               "`暂停经办` varchar(5) DEFAULT NULL, "
               "`恢复日期` date DEFAULT NULL, "
               "`客户姓名` varchar(5) DEFAULT NULL, "
               "`证件类型` varchar(5) DEFAULT NULL, "
               "`证件号码` varchar(18) DEFAULT NULL, "
               "`电话号码` varchar(20) DEFAULT NULL, "
               "PRIMARY KEY (`房产编号`,`暂停日期`), "
               "CONSTRAINT `pauselist_ibfk_1` FOREIGN KEY (`房产编号`) REFERENCES `realty` (`房产编号`) "
               "ON DELETE CASCADE ON UPDATE CASCADE"
               ")%2 COMMENT='房产暂停记录，用于公租房、廉租房等租赁性房产小区，正常小区不用。本表集成于程序内，非源自模板。'")
        .arg(table(database, "pauselist"), QString::fromUtf8(tableOptions));
}

QString pauseListDropStatement(const QString &database)
{
    return QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(database, "pauselist"));
}

// Every statement is CREATE TABLE IF NOT EXISTS, so running them on a site that already has the
// tables leaves the tables and their rows as they are. The table options are the same as the
// company tables'.
QList<TableStatement> siteMeetingTables()
{
    const QString options = QString::fromUtf8(tableOptions);
    return {
        {QStringLiteral("numbering"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `numbering` ("
                           "`起始日期` date NOT NULL COMMENT '编号期间的第一天：按日编号为当天，按月编号为当月1日', "
                           "`按月` tinyint(1) NOT NULL COMMENT '1：按月编号的期间；0：按日编号的期间', "
                           "`流水号` int(11) NOT NULL DEFAULT 0 COMMENT '本期最后取用的流水号', "
                           "PRIMARY KEY (`起始日期`,`按月`)"
                           ")%1 COMMENT='业务编号：保存业务时先改写本期的行，同时保存的收费台因此不会取得同一个业务号'")
                .arg(options)},
        {QStringLiteral("realtyguard"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `realtyguard` ("
                           "`房产编号` varchar(20) NOT NULL, "
                           "`版本` int(11) NOT NULL DEFAULT 0 COMMENT '每次保存加一', "
                           "PRIMARY KEY (`房产编号`)"
                           ")%1 COMMENT='房产保存标记：检查并改动房产收费、预存或抄表收取状态的保存都先改写本行，同时保存同一房产的收费台因此依次进行'")
                .arg(options)},
        {QStringLiteral("feeguard"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `feeguard` ("
                           "`费用名称` varchar(20) NOT NULL, "
                           "`版本` int(11) NOT NULL DEFAULT 0 COMMENT '每次保存加一', "
                           "PRIMARY KEY (`费用名称`)"
                           ")%1 COMMENT='费用保存标记：删除费用类型和收取、预存该费用的业务都先改写本行，二者因此不会同时保存'")
                .arg(options)},
        {QStringLiteral("businesstoken"),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `businesstoken` ("
                           "`标记` char(32) NOT NULL COMMENT '收费台为这次保存随机取得的标记', "
                           "`收取日期` date NOT NULL, "
                           "`流水号` int(11) NOT NULL, "
                           "`写入时间` datetime NOT NULL DEFAULT current_timestamp(), "
                           "PRIMARY KEY (`标记`), "
                           "KEY `收取日期` (`收取日期`,`流水号`), "
                           "KEY `写入时间` (`写入时间`)"
                           ")%1 COMMENT='业务保存标记：每笔业务在保存它的事务中写入一行；提交时连接断开，收费台按本行查明业务是否已经保存'")
                .arg(options)}};
}

} // namespace CompanySchema
