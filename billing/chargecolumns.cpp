/*
 * Chooses the list columns of a charge screen from the flags of its ChargeKindInfo. listColumns
 * tests the flags in a fixed order and calls one builder, which puts together a new list on each
 * call. The builders share the period block, and three of them the amount block; the other columns
 * are spelled out per screen, because the same field can carry another caption, position or third
 * argument from one screen to the next.
 */
#include "billing/chargecolumns.h"

namespace tv::billing {

namespace {

// The columns the charge lists share: the amounts (due, received, unpaid) with their totals,
// and the period with the other remark at the end.
QList<GridColumn> amountColumns(const char *dueCaption)
{
    // Only the caption of the due amount varies: the rent list passes 应付款金额, the property and
    // metered lists 应收金额. The deposit and other lists do not use this block, so a change to ysfje
    // here has to be repeated there by hand.
    return {listColumn("ysfje", dueCaption, 80, true), listColumn("ssje", "实收金额", 80, true),
            listColumn("wsje", "未收金额", 80, true)};
}

QList<GridColumn> periodColumns()
{
    // All five lists include this block, so a column added here appears on every one. It ends the
    // rent, deposit and other lists, while the property list puts czy after it and the metered
    // list skr and czy.
    return {listColumn("nf", "年份", 50), listColumn("yf", "月份", 40),
            listColumn("qtbzsm", "其它说明", 120)};
}

// The list columns of the rent, deposit and area-fee screens, in the screens' own order.
QList<GridColumn> rentColumns()
{
    // The type is written out before the braces because a bare brace list cannot be an operand of
    // +. The parts join in the order written: 12 columns, 3 amounts, 6 columns and 3 for the
    // period, 24 in all.
    return QList<GridColumn>{listColumn("sfsk", "是否收款", 60),   listColumn("zdlsh", "单据号", 130),
                             listColumn("ssqy", "所属区域"),       listColumn("htbh", "合同号", 110),
                             listColumn("fjbh", "编号"),           listColumn("fjmc", "名称"),
                             listColumn("sgdh", "发票号"),         listColumn("fkxm", "租户姓名"),
                             listColumn("sjhm", "电话"),           listColumn("bzsm", "摘要"),
                             listColumn("ksrq", "收费周期始", 90), listColumn("jsrq", "收费周期止", 90)} +
           amountColumns("应付款金额") +
           QList<GridColumn>{listColumn("skfs", "收款方式"),     listColumn("skr", "收款人"),
                             listColumn("czy", "操作员"),        listColumn("jzrq", "登记日期", 90),
                             listColumn("sfrq", "收费日期", 90), listColumn("zqyf", "收费周期(月)")} +
           periodColumns();
}

QList<GridColumn> depositColumns()
{
    // Built apart from the list because visible has to be changed after listColumn returns. The
    // column still takes its place between fjmc and fkxm, only hidden; the rent list uses the same
    // field as listColumn makes it.
    GridColumn invoice = listColumn("sgdh", "发票号");
    invoice.visible = false;
    // The amounts here are the deposit, the part refunded and the part not yet refunded, each with
    // a total, in place of the received and unpaid amounts of amountColumns. Unlike the other four
    // lists, this one has no ssqy column.
    return QList<GridColumn>{listColumn("sfsk", "是否收款", 60),
                             listColumn("zdlsh", "单据号", 130),
                             listColumn("htbh", "合同号", 110),
                             listColumn("fjbh", "编号"),
                             listColumn("fjmc", "名称"),
                             invoice,
                             listColumn("fkxm", "用户姓名"),
                             listColumn("sjhm", "电话"),
                             listColumn("bzsm", "摘要"),
                             listColumn("ysfje", "押金", 80, true),
                             listColumn("ytyjje", "已退押金", 80, true),
                             listColumn("wtyjje", "未退押金", 80, true),
                             listColumn("skfs", "收款方式"),
                             listColumn("jzrq", "登记日期", 90),
                             listColumn("sfrq", "收费日期", 90),
                             listColumn("skr", "收款人"),
                             listColumn("czy", "操作员")} +
           periodColumns();
}

QList<GridColumn> propertyColumns()
{
    // The tick column on sfxz leads this list and the metered and other ones; the rent and deposit
    // lists have none. The month count syfs appears in this list alone.
    return QList<GridColumn>{tickColumn("sfxz"),
                             listColumn("sfsk", "收款否", 50),
                             listColumn("zdlsh", "单据号", 130),
                             listColumn("ssqy", "所属区域"),
                             listColumn("htbh", "合同编号", 110),
                             listColumn("fjbh", "编号"),
                             listColumn("fjmc", "名称"),
                             listColumn("fkxm", "房客姓名"),
                             listColumn("sjhm", "手机号码", 100),
                             listColumn("ksrq", "起始日期", 90),
                             listColumn("jsrq", "结束日期", 90),
                             listColumn("sl", "数量"),
                             listColumn("dj", "单价"),
                             listColumn("syfs", "物业月份数")} +
           amountColumns("应收金额") +
           QList<GridColumn>{listColumn("fylx", "费用类型"),     listColumn("skfs", "收款方式"),
                             listColumn("jzrq", "登记日期", 90), listColumn("sfrq", "收费日期", 90),
                             listColumn("zqyf", "收费周期(月)"), listColumn("skr", "收款人"),
                             listColumn("bzsm", "备注说明", 120)} +
           periodColumns() + QList<GridColumn>{listColumn("czy", "操作员")};
}

QList<GridColumn> meteredColumns()
{
    // The previous and current readings and the multiplier bl belong to this list alone and stand
    // before quantity and price. Unlike the property list, it has no zqyf.
    return QList<GridColumn>{tickColumn("sfxz"),
                             listColumn("sfsk", "收款否", 50),
                             listColumn("zdlsh", "单据号", 130),
                             listColumn("ssqy", "所属区域"),
                             listColumn("htbh", "合同编号", 110),
                             listColumn("fjbh", "编号/位置"),
                             listColumn("fjmc", "名称"),
                             listColumn("fkxm", "房客姓名"),
                             listColumn("sjhm", "手机号码"),
                             listColumn("ksrq", "起始日期"),
                             listColumn("jsrq", "结束日期"),
                             listColumn("scdbsl", "上次抄见数"),
                             listColumn("bcdbsl", "本次抄见数"),
                             listColumn("bl", "倍率", 50),
                             listColumn("sl", "数量"),
                             listColumn("dj", "单价")} +
           amountColumns("应收金额") +
           QList<GridColumn>{listColumn("skfs", "收款方式"), listColumn("jzrq", "登记日期"),
                             listColumn("sfrq", "收费日期"), listColumn("fylx", "费用类型", 120),
                             listColumn("bzsm", "备注说明", 120)} +
           periodColumns() + QList<GridColumn>{listColumn("skr", "收款人"), listColumn("czy", "操作员")};
}

QList<GridColumn> otherColumns()
{
    // This list shows a single amount, ysfje with its total, and so does without amountColumns.
    // The field bzsm holds the name of the charge here, while the other lists caption it as a
    // summary or remark.
    return QList<GridColumn>{tickColumn("sfxz"),
                             listColumn("sfsk", "收款否", 50),
                             listColumn("zdlsh", "单据号", 130),
                             listColumn("htbh", "合同号", 110),
                             listColumn("ssqy", "所属区域"),
                             listColumn("fjbh", "房间号"),
                             listColumn("fjmc", "房间名称"),
                             listColumn("fkxm", "房客姓名"),
                             listColumn("sjhm", "手机号码"),
                             listColumn("bzsm", "费用名称", 120),
                             listColumn("ksrq", "开始日期"),
                             listColumn("jsrq", "结束日期"),
                             listColumn("ysfje", "金额", 80, true),
                             listColumn("skfs", "收款方式"),
                             listColumn("jzrq", "登记日期"),
                             listColumn("sfrq", "收费日期"),
                             listColumn("skr", "收款人"),
                             listColumn("czy", "操作员")} +
           periodColumns();
}

} // namespace

QList<GridColumn> listColumns(const ChargeKindInfo &k)
{
    // The first flag that is set wins, so the order matters: a kind with both refunds and metered
    // set gets the deposit columns. A kind with none of the four flags falls through to
    // otherColumns, which is also where a new kind lands until it has a test of its own here.
    return k.rentPeriod ? rentColumns()
           : k.refunds  ? depositColumns()
           : k.byArea   ? propertyColumns()
           : k.metered  ? meteredColumns()
                        : otherColumns();
}

} // namespace tv::billing
