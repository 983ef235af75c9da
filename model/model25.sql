-- Varnek site template, layout version 2.5.
--
-- Site management creates the site database (DEFAULT CHARACTER SET utf8mb4), makes it the
-- default database and feeds this file to the mysql client; the file therefore names no
-- database and holds no USE. Plain statements separated by ";" only (no DELIMITER blocks).
-- The suspension table `pauselist` is not created here: the site settings create and drop it.
--
-- Character set: every table is utf8mb4 with collation utf8mb4_general_ci (the default
-- collation of a utf8mb4 database, so that work tables created by reports compare with these
-- columns without a collation clash). Names with rare characters are stored, not refused.
-- `log` uses ROW_FORMAT=DYNAMIC: its key holds `描述` varchar(200), 800 bytes in utf8mb4,
-- more than a COMPACT row's 767-byte index limit.
--
-- Widths chosen where the layout leaves them open (characters):
--   variable:     类别 10, 变量名 20, 变量值 100, 枚举值 100, 枚举缺省 20, 备注说明 200
--   realtype:     房产类型 10, 编码规则 40
--   feetype:      费用名称 20, 缺省数量 decimal(10,2), 仪表名称 10, 附加费名 20,
--                 收取方式 10, 计量单位 10
--   realty:       房产类型 10, 打印分页 10; 银行代收 defaults to '关' (off)
--   customer:     开户银行 30
--   feerate:      房产类型 10, 费用名称 20
--   inexpensive:  费用名称 20, 优惠活动 10, 显示方式 4, 适用房型 100
--   meter:        仪表名称 10, 安装位置 20, 抄表分组 10, 排序编号 20
--   meterbalance: 仪表名称 10, 安装位置 20
--   feelist:      费用名称 30 (a fee name of 20 plus "[调整]" fits)
--   money:        业务类型 10, 删除原因 100, 代收银行 20, 代收流水 40
--   precharge:    费用名称 20
--   deposit:      项目名称 20, 客户姓名 10, 客户电话 20, 备注 100
-- Fixed by the program: property codes 20, person names 5, log 用户 5 / 模块 10 / 描述 200,
-- customer 客户姓名 5, 证件类型 5, 证件号码 18, 电话号码 20, 备用电话 20, money and meter
-- amounts int (cents), rates decimal(10,3), areas and quantities decimal(10,2).
--
-- Every foreign key cascades on update and on delete: renaming a property type, fee type,
-- meter kind or property code carries over; deleting a property type removes its rates and
-- properties, deleting a property its customer, meters, readings, fee items and prepayments.
-- `money` and `deposit` have no foreign key and keep their rows.
--
-- `numbering` and `realtyguard` hold no data of their own: they are the rows through which saves
-- made at the same moment meet, on one server and on a cluster of several (Galera), where a lock
-- holds on one server only and only a row two transactions both change makes one of them wait or
-- fail. Every business changes its numbering period's row before it draws its number (the
-- largest serial of the period plus one); every save that checks and changes a property's charges,
-- prepayments or charged readings changes the property's guard row first. The program creates
-- both tables in a site made from an older template when it opens the site (with IF NOT EXISTS,
-- as here: a desk that opens the site while it is being made creates them alike).
--
-- Indexes beyond the keys: `meterbalance` is the largest table (one row per meter and month);
-- the reports read it by meter kind, either the readings of a month (收费进度) or the readings
-- not yet charged up to a date (欠费提醒), so it carries an index for each. Both also hold
-- the amounts those reports add up, so that neither reads the rows themselves (looking up
-- hundreds of thousands of rows one by one is slower than reading the table whole).
-- The reports of a period (cash journal and its checks, business ledger) read the detail rows
-- of the period's businesses: `meterbalance`, `feelist` and `precharge` are indexed by
-- business (收取日期, 流水号), with what those reports read of a detail row, and `deposit`
-- by its refund. The yearly fee grid, the arrears reminders and the collection progress read
-- the charges of one fee: `feelist` is indexed by fee and property with what they read of a
-- charge.
-- Sites created before these indexes were added get them from the upgrade package
-- upgrade25-indexes.sql (系统管理 → 升级当前小区数据库), which the build puts beside this file.

DROP TABLE IF EXISTS `siteidentity`;
DROP TABLE IF EXISTS `businesstoken`;
DROP TABLE IF EXISTS `realtyguard`;
DROP TABLE IF EXISTS `numbering`;
DROP TABLE IF EXISTS `deposit`;
DROP TABLE IF EXISTS `precharge`;
DROP TABLE IF EXISTS `money`;
DROP TABLE IF EXISTS `feelist`;
DROP TABLE IF EXISTS `meterbalance`;
DROP TABLE IF EXISTS `meter`;
DROP TABLE IF EXISTS `inexpensive`;
DROP TABLE IF EXISTS `feerate`;
DROP TABLE IF EXISTS `customer`;
DROP TABLE IF EXISTS `realty`;
DROP TABLE IF EXISTS `feetype`;
DROP TABLE IF EXISTS `realtype`;
DROP TABLE IF EXISTS `log`;
DROP TABLE IF EXISTS `variable`;

CREATE TABLE `variable` (
  `类别` varchar(10) NOT NULL COMMENT '设置类别，小区设置界面编辑“物业”类',
  `变量名` varchar(20) NOT NULL COMMENT '设置名称，唯一',
  `变量值` varchar(100) DEFAULT NULL COMMENT '设置值',
  `枚举值` varchar(100) DEFAULT '' COMMENT '可选值，用英文逗号分隔；不空时用下拉框选择',
  `枚举缺省` varchar(20) DEFAULT '' COMMENT '缺省值：有可选值时为缺省项的序号（从0起），否则为缺省文字',
  `序号` int(11) DEFAULT NULL COMMENT '显示顺序',
  `备注说明` varchar(200) DEFAULT NULL COMMENT '说明，作为编辑框的提示',
  PRIMARY KEY (`变量名`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='小区设置';

CREATE TABLE `log` (
  `日期` datetime NOT NULL COMMENT '套账日志',
  `用户` varchar(5) NOT NULL,
  `模块` varchar(10) DEFAULT NULL,
  `描述` varchar(200) NOT NULL DEFAULT '',
  PRIMARY KEY (`日期`,`描述`) USING BTREE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci ROW_FORMAT=DYNAMIC;

CREATE TABLE `realtype` (
  `房产类型` varchar(10) NOT NULL COMMENT '房产类型名称，如住宅、商铺、车位',
  `编码规则` varchar(40) NOT NULL COMMENT '房产编号各节的名称，用“-”连接，最多4节，如：楼号-单元-房号',
  `楼层节位` int(11) DEFAULT NULL COMMENT '房产编号中表示楼层的是第几节（从1起）；小于1或大于节数表示编号中没有楼层',
  `楼层位数` int(11) DEFAULT NULL COMMENT '该节开头几位表示楼层',
  `序号` int(11) DEFAULT NULL COMMENT '显示顺序',
  PRIMARY KEY (`房产类型`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='房产类型';

CREATE TABLE `feetype` (
  `费用名称` varchar(20) NOT NULL,
  `计费方式` enum('仪表','面积','按户','') DEFAULT NULL COMMENT '仪表：按仪表用量；面积：按计费面积；按户：每户一份',
  `缺省数量` decimal(10,2) DEFAULT NULL COMMENT '缺省收费数量；仪表费用不填',
  `仪表名称` varchar(10) DEFAULT NULL COMMENT '按仪表计费时对应的仪表名称，一种仪表只属于一种费用',
  `附加费名` varchar(20) DEFAULT NULL COMMENT '随仪表费用收取的附加费名称',
  `收取方式` varchar(10) DEFAULT NULL COMMENT '仪表费用的收取方式：以“预存”开头为从预存中扣取，以“收费”结尾为柜台收取',
  `启用` enum('Y','') DEFAULT NULL COMMENT 'Y：启用',
  `顺序` int(11) DEFAULT NULL COMMENT '显示和收费顺序',
  `欠费提醒` enum('Y','') DEFAULT NULL COMMENT 'Y：列入欠费提醒',
  `费用性质` enum('常规','临时','代收') DEFAULT NULL COMMENT '常规：按期收取；临时：一次性收取；代收：代其他单位收取',
  `保留小数` int(11) DEFAULT NULL COMMENT '计算金额保留的小数位数',
  `计量单位` varchar(10) DEFAULT NULL COMMENT '数量的单位；“月”“年”按期计费',
  `手工优惠` enum('Y','') DEFAULT NULL COMMENT 'Y：收费员可以手工输入优惠',
  PRIMARY KEY (`费用名称`),
  UNIQUE KEY `仪表名称` (`仪表名称`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='费用类型';

CREATE TABLE `realty` (
  `房产编号` varchar(20) NOT NULL,
  `房产类型` varchar(10) NOT NULL,
  `楼层` int(11) NOT NULL COMMENT '所在楼层，大于0',
  `计费面积` decimal(10,2) NOT NULL COMMENT '计费面积（平方米），大于0',
  `起费日期` date DEFAULT NULL COMMENT '常规费用从此日期起计',
  `登记日期` date DEFAULT NULL,
  `登记员工` varchar(5) DEFAULT NULL,
  `打印分页` varchar(10) DEFAULT NULL,
  `银行代收` enum('开','关') NOT NULL DEFAULT '关' COMMENT '关：不由银行代收',
  PRIMARY KEY (`房产编号`),
  KEY `房产类型` (`房产类型`),
  KEY `起费日期` (`起费日期`,`房产类型`),
  CONSTRAINT `realty_ibfk_1` FOREIGN KEY (`房产类型`) REFERENCES `realtype` (`房产类型`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='房产';

CREATE TABLE `customer` (
  `房产编号` varchar(20) NOT NULL,
  `客户姓名` varchar(5) DEFAULT NULL,
  `证件类型` varchar(5) DEFAULT NULL COMMENT '如身份证、护照、营业执照',
  `证件号码` varchar(18) DEFAULT NULL,
  `电话号码` varchar(20) DEFAULT NULL,
  `备用电话` varchar(20) DEFAULT NULL,
  `开户银行` varchar(30) DEFAULT NULL,
  PRIMARY KEY (`房产编号`),
  CONSTRAINT `customer_ibfk_1` FOREIGN KEY (`房产编号`) REFERENCES `realty` (`房产编号`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='客户';

CREATE TABLE `feerate` (
  `房产类型` varchar(10) NOT NULL,
  `费用名称` varchar(20) NOT NULL,
  `要求楼层` int(11) NOT NULL DEFAULT 0 COMMENT '要求楼层：房产所在楼层不低于此值时适用本行收费标准；0表示不论楼层。同一费用可按楼层分档，取楼层满足的最高一档',
  `日期` date NOT NULL COMMENT '本收费标准的执行日期',
  `费率` decimal(10,3) NOT NULL COMMENT '单价：每平方米、每户或每计量单位',
  `附加费率` decimal(10,3) DEFAULT NULL COMMENT '附加费单价（每计量单位）',
  PRIMARY KEY (`房产类型`,`费用名称`,`要求楼层`,`日期`),
  KEY `费用名称` (`费用名称`),
  CONSTRAINT `feerate_ibfk_1` FOREIGN KEY (`房产类型`) REFERENCES `realtype` (`房产类型`) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `feerate_ibfk_2` FOREIGN KEY (`费用名称`) REFERENCES `feetype` (`费用名称`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='收费标准';

CREATE TABLE `inexpensive` (
  `费用名称` varchar(20) NOT NULL,
  `优惠活动` varchar(10) NOT NULL COMMENT '优惠活动格式为“N/M”：两个整数用“/”分开，收取满M个计量单位时优惠N个，如1/12为交满12个月优惠1个月',
  `显示方式` varchar(4) DEFAULT NULL COMMENT '收据上优惠的显示方式：不显、半显，其他为全显',
  `启用` enum('Y','') DEFAULT NULL COMMENT 'Y：启用',
  `适用房型` varchar(100) DEFAULT NULL COMMENT '适用的房产类型，用逗号分隔',
  PRIMARY KEY (`费用名称`,`优惠活动`),
  CONSTRAINT `inexpensive_ibfk_1` FOREIGN KEY (`费用名称`) REFERENCES `feetype` (`费用名称`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='优惠活动';

CREATE TABLE `meter` (
  `房产编号` varchar(20) NOT NULL,
  `仪表名称` varchar(10) NOT NULL,
  `安装位置` varchar(20) NOT NULL DEFAULT '' COMMENT '同一房产同种仪表多于一只时用位置区分，可以为空',
  `抄表分组` varchar(10) DEFAULT NULL COMMENT '抄表分组，可以为空',
  `启用` enum('Y','') NOT NULL DEFAULT 'Y' COMMENT 'Y：启用',
  `排序编号` varchar(20) DEFAULT NULL COMMENT '抄表本和表格中的排列顺序',
  PRIMARY KEY (`房产编号`,`仪表名称`,`安装位置`),
  KEY `仪表名称` (`仪表名称`),
  CONSTRAINT `meter_ibfk_1` FOREIGN KEY (`房产编号`) REFERENCES `realty` (`房产编号`) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `meter_ibfk_2` FOREIGN KEY (`仪表名称`) REFERENCES `feetype` (`仪表名称`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='仪表';

CREATE TABLE `meterbalance` (
  `房产编号` varchar(20) NOT NULL,
  `仪表名称` varchar(10) NOT NULL,
  `安装位置` varchar(20) NOT NULL DEFAULT '',
  `抄表日期` date NOT NULL,
  `表显数字` int(11) NOT NULL DEFAULT 0,
  `用量` int(11) DEFAULT NULL,
  `费率` decimal(10,3) DEFAULT NULL,
  `附加费率` decimal(10,3) DEFAULT NULL,
  `费用金额` int(11) DEFAULT NULL COMMENT '分',
  `附加金额` int(11) DEFAULT NULL COMMENT '分',
  `优惠金额` int(11) DEFAULT NULL COMMENT '分，负数',
  `抄表员工` varchar(5) DEFAULT NULL,
  `抄表方式` enum('抄表','登记','更换') NOT NULL DEFAULT '抄表',
  `收取日期` date DEFAULT NULL COMMENT '空：尚未收费',
  `流水号` int(11) DEFAULT NULL,
  PRIMARY KEY (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`),
  KEY `仪表名称` (`仪表名称`,`抄表日期`,`收取日期`,`费用金额`),
  KEY `收取日期` (`仪表名称`,`收取日期`,`抄表日期`,`费用金额`,`附加金额`),
  KEY `流水号` (`收取日期`,`流水号`,`费用金额`,`附加金额`,`优惠金额`,`用量`),
  CONSTRAINT `meterbalance_ibfk_1` FOREIGN KEY (`房产编号`, `仪表名称`, `安装位置`) REFERENCES `meter` (`房产编号`, `仪表名称`, `安装位置`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='抄表记录';

CREATE TABLE `feelist` (
  `房产编号` varchar(20) NOT NULL,
  `费用名称` varchar(30) NOT NULL,
  `费用金额` int(11) NOT NULL COMMENT '分',
  `优惠金额` int(11) DEFAULT NULL COMMENT '分，负数',
  `收取日期` date NOT NULL,
  `流水号` int(11) NOT NULL,
  `计费日期` date NOT NULL DEFAULT '1000-01-01' COMMENT '所收期间之后的第一天；1000-01-01表示没有期间',
  `数量` decimal(10,2) DEFAULT NULL,
  PRIMARY KEY (`房产编号`,`收取日期`,`流水号`,`费用名称`),
  KEY `流水号` (`收取日期`,`流水号`,`费用金额`,`优惠金额`,`计费日期`,`数量`),
  KEY `费用名称` (`费用名称`,`房产编号`,`收取日期`,`流水号`,`计费日期`,`数量`),
  KEY `计费日期` (`费用名称`,`计费日期`,`房产编号`),
  CONSTRAINT `feelist_ibfk_1` FOREIGN KEY (`房产编号`) REFERENCES `realty` (`房产编号`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='收费明细';

CREATE TABLE `money` (
  `收取日期` date NOT NULL,
  `流水号` int(11) NOT NULL,
  `金额` int(11) NOT NULL COMMENT '分；退押金为负数',
  `业务类型` varchar(10) NOT NULL COMMENT '收费、代收、预存、押收、押退',
  `房产编号` varchar(20) NOT NULL,
  `收取人` varchar(5) NOT NULL,
  `删除时间` datetime DEFAULT NULL COMMENT '空：有效业务',
  `删除人` varchar(5) DEFAULT NULL,
  `删除原因` varchar(100) DEFAULT NULL,
  `代收银行` varchar(20) DEFAULT NULL,
  `代收流水` varchar(40) DEFAULT NULL,
  PRIMARY KEY (`收取日期`,`流水号`),
  KEY `房产编号` (`房产编号`,`删除时间`),
  KEY `删除时间` (`删除时间`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='现金流水';

CREATE TABLE `precharge` (
  `房产编号` varchar(20) NOT NULL,
  `费用名称` varchar(20) NOT NULL DEFAULT '',
  `收取日期` date NOT NULL,
  `流水号` int(11) NOT NULL COMMENT '0：期初余额',
  `收取金额` int(11) NOT NULL DEFAULT 0 COMMENT '分；退款为负数',
  `扣费金额` int(11) NOT NULL DEFAULT 0 COMMENT '分',
  `余额` int(11) NOT NULL DEFAULT 0 COMMENT '分',
  PRIMARY KEY (`房产编号`,`费用名称`,`收取日期`,`流水号`),
  KEY `流水号` (`收取日期`,`流水号`,`收取金额`,`扣费金额`),
  KEY `费用名称` (`费用名称`,`收取日期`,`流水号`,`收取金额`,`扣费金额`,`余额`),
  CONSTRAINT `precharge_ibfk_1` FOREIGN KEY (`房产编号`) REFERENCES `realty` (`房产编号`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='预存费用';

CREATE TABLE `deposit` (
  `收取日期` date NOT NULL,
  `流水号收` int(11) NOT NULL,
  `项目名称` varchar(20) NOT NULL,
  `押金金额` int(11) NOT NULL COMMENT '分',
  `房产编号` varchar(20) DEFAULT NULL,
  `客户姓名` varchar(10) DEFAULT NULL,
  `客户电话` varchar(20) DEFAULT NULL,
  `备注` varchar(100) DEFAULT NULL,
  `退还日期` date DEFAULT NULL COMMENT '空：押金未退',
  `流水号退` int(11) DEFAULT NULL,
  PRIMARY KEY (`收取日期`,`流水号收`),
  KEY `退还日期` (`退还日期`,`流水号退`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='押金';

CREATE TABLE IF NOT EXISTS `numbering` (
  `起始日期` date NOT NULL COMMENT '编号期间的第一天：按日编号为当天，按月编号为当月1日',
  `按月` tinyint(1) NOT NULL COMMENT '1：按月编号的期间；0：按日编号的期间',
  `流水号` int(11) NOT NULL DEFAULT 0 COMMENT '本期最后取用的流水号',
  PRIMARY KEY (`起始日期`,`按月`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='业务编号：保存业务时先改写本期的行，同时保存的收费台因此不会取得同一个业务号';

CREATE TABLE IF NOT EXISTS `realtyguard` (
  `房产编号` varchar(20) NOT NULL,
  `版本` int(11) NOT NULL DEFAULT 0 COMMENT '每次保存加一',
  PRIMARY KEY (`房产编号`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='房产保存标记：检查并改动房产收费、预存或抄表收取状态的保存都先改写本行，同时保存同一房产的收费台因此依次进行';

CREATE TABLE IF NOT EXISTS `feeguard` (
  `费用名称` varchar(20) NOT NULL,
  `版本` int(11) NOT NULL DEFAULT 0 COMMENT '每次保存加一',
  PRIMARY KEY (`费用名称`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='费用保存标记：删除费用类型和收取、预存该费用的业务都先改写本行，二者因此不会同时保存';

-- `businesstoken`: every business writes one row in its own transaction, keyed by a token its
-- desk drew at random; when the answer to COMMIT is lost, the desk writes the same token as
-- abandoned (流水号 0): the key lets only one of the two be stored, so the desk learns whether the
-- business is stored (its number and other values can recur at another desk). Rows are kept
-- (the data clean-up removes them with their businesses).
CREATE TABLE IF NOT EXISTS `businesstoken` (
  `标记` char(32) NOT NULL COMMENT '收费台为这次保存随机取得的标记',
  `收取日期` date NOT NULL,
  `流水号` int(11) NOT NULL,
  `写入时间` datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`标记`),
  KEY `收取日期` (`收取日期`,`流水号`),
  KEY `写入时间` (`写入时间`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='业务保存标记：每笔业务在保存它的事务中写入一行；提交时连接断开，收费台按本行查明业务是否已经保存';

-- `siteidentity`: one row, made with a random id when a program first uses the site. What a
-- desk keeps on its own disk about the site (its businesses whose outcome stayed unknown) is
-- keyed by that id, whatever the server is called and whichever node of a cluster it reaches.
CREATE TABLE IF NOT EXISTS `siteidentity` (
  `编号` tinyint(4) NOT NULL COMMENT '总是1：每个小区数据库只有一行',
  `标识` char(32) NOT NULL COMMENT '小区数据库第一次使用时随机取得',
  `创建时间` datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`编号`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='小区标识：程序在本机记下的与小区有关的内容（如收费台未查明的业务）按它认出小区，不论服务器地址怎样写、连接的是集群中哪台服务器';

-- Site settings. Line-edit rows carry their template value as default text, combo-box rows
-- the index of their default choice.
INSERT INTO `variable` (`类别`, `变量名`, `变量值`, `枚举值`, `枚举缺省`, `序号`, `备注说明`) VALUES
  ('物业', '小区名称', '无名小区', '', '无名小区', 1, '小区的名称，显示在小区列表、主窗口标题和收据标题中'),
  ('物业', '物业办电话', '', '', '', 2, '物业办公室电话，打印在押金凭证上'),
  ('物业', '温馨提示', '请妥善保管本收据。', '', '请妥善保管本收据。', 3, '打印在收据底部的提示文字'),
  ('物业', '房源要素间隔符', '-', '', '-', 4, '房产编号各节之间的间隔符'),
  ('物业', '数据库版本', '2.5', '', '2.5', 5, '小区数据库结构的版本，由升级包修改'),
  ('物业', '抄表月份判断标准日', '20', '', '20', 6, '每月的这一天（含）之前的抄表数归入上月，之后的归入本月'),
  ('物业', '收费凭证按月编号', 'No', 'Yes,No', '1', 7, 'Yes：业务编号按月连续，日期部分为年月（yyyyMM）；No：按日编号（yyMMdd）'),
  ('物业', '收费凭证标题', '[小区名称]', '', '[小区名称]', 8, '收据标题；[小区名称]替换为小区名称，[收取方式]替换为业务类型'),
  ('物业', '收费凭证联别归属', '', '', '', 9, '打印在收据右侧的联别说明，如：第一联 交款人'),
  ('物业', '附加费用打印方式', '主附同行', '主附同行,主附分行,主附分页', '0', 10, '附加费打印在主费用同一行、单独一行或单独一页'),
  ('物业', '收据仪表汇总方式', '抄表分组', '抄表分组,安装位置', '0', 11, '收据上同种仪表按此列相同的值汇总为一行'),
  ('物业', '收据止日自动减一', 'No', 'Yes,No', '1', 12, 'No：收据上的收费止日按计算结果打印；Yes：打印为前一天'),
  ('物业', '收费员日期权限', 'No', 'Yes,No', '1', 13, 'Yes：收费员可以修改工作日期'),
  ('物业', '缺省密码强制修改', 'No', 'Yes,No', '1', 14, 'Yes：仍使用初始密码的用户登录后必须修改密码'),
  ('物业', '预存提醒阀值', '50', '', '50', 15, '预存余额低于此值（元）时在欠费提醒和公示中提醒'),
  ('物业', '是否入驻的基础用电量', '0', '', '0', 16, '用电量超过此值的房产视为已入住');
