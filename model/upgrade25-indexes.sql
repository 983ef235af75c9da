-- Varnek site upgrade package: the indexes of the site template (model25.sql) that the reports
-- of a period, of one fee and of the meters read, those by period mark and by start date that
-- collection progress reads, and the one by property that a property's edit reads the cash
-- rows through. Sites made from an older template lack some
-- of them; run this package on each such site with 系统管理 → 升级当前小区数据库.
--
-- The source is UTF-8; the build writes it beside the program as GB18030 text, the encoding of
-- upgrade packages. Nothing here changes data or the site's 数据库版本. Every statement may run
-- again: an index that is there is kept, and the three indexes of `meterbalance` whose columns
-- grew over time are made anew (on a large site that takes a few minutes). Statements that
-- change tables commit at once; a package stopped half-way is completed by running it again.

ALTER TABLE `meterbalance`
  DROP INDEX IF EXISTS `仪表名称`,
  DROP INDEX IF EXISTS `收取日期`,
  DROP INDEX IF EXISTS `流水号`,
  ADD INDEX `仪表名称` (`仪表名称`,`抄表日期`,`收取日期`,`费用金额`),
  ADD INDEX `收取日期` (`仪表名称`,`收取日期`,`抄表日期`,`费用金额`,`附加金额`),
  ADD INDEX `流水号` (`收取日期`,`流水号`,`费用金额`,`附加金额`,`优惠金额`,`用量`);

ALTER TABLE `feelist`
  ADD INDEX IF NOT EXISTS `流水号` (`收取日期`,`流水号`,`费用金额`,`优惠金额`,`计费日期`,`数量`),
  ADD INDEX IF NOT EXISTS `费用名称` (`费用名称`,`房产编号`,`收取日期`,`流水号`,`计费日期`,`数量`),
  ADD INDEX IF NOT EXISTS `计费日期` (`费用名称`,`计费日期`,`房产编号`);

ALTER TABLE `realty`
  ADD INDEX IF NOT EXISTS `起费日期` (`起费日期`,`房产类型`);

ALTER TABLE `precharge`
  ADD INDEX IF NOT EXISTS `流水号` (`收取日期`,`流水号`,`收取金额`,`扣费金额`),
  ADD INDEX IF NOT EXISTS `费用名称` (`费用名称`,`收取日期`,`流水号`,`收取金额`,`扣费金额`,`余额`);

ALTER TABLE `money`
  ADD INDEX IF NOT EXISTS `房产编号` (`房产编号`,`删除时间`),
  ADD INDEX IF NOT EXISTS `删除时间` (`删除时间`);

ALTER TABLE `deposit`
  ADD INDEX IF NOT EXISTS `退还日期` (`退还日期`,`流水号退`);
