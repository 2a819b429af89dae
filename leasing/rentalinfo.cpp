/*
 * Shows one rental unit on ten tabbed pages, three of read-only fields and seven of grids.
 * setUnit() has to run first: it stores the unit number and the unit's contract number in two
 * hidden edits and fills page 0. Entering another page makes pg1Change() read it from the database
 * with those numbers, so a page is empty until it is entered and is read again on each return.
 * Field pages are filled through the fields map by page prefix and column name, grid pages through
 * showList(), some with totals from chargeSums(). The history and arrears grids can be exported.
 */
#include "leasing/rentalinfo.h"

#include "core/base/values.h"
#include "core/data/fieldtext.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "leasing/showlist.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlField>
#include <QSqlRecord>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv::leasing {

namespace {
// Column names are written in lower case because fillFields() lower-cases the record's names
// before it looks them up; a capital letter here would leave the field empty. The order of a list
// is the order on the page, and the captions are UTF-8.
struct FieldDef {
    const char *column, *caption;
};
const QList<FieldDef> kUnitFields{{"ssqy", "所属区域"},
                                  {"fjbh", "编号"},
                                  {"fjmc", "名称"},
                                  {"fjmj", "面积"},
                                  {"fjzxqk", "朝向"},
                                  {"fjyt", "楼层"},
                                  {"bjts", "租期到提前报警天数"},
                                  {"mpfwyf", "每平方物业费"},
                                  {"yzxm", "业主姓名"},
                                  {"yzdh", "业主电话"},
                                  {"bzsm", "房屋备注"}};
const QList<FieldDef> kTenantFields{
    {"fkxm", "姓名"},           {"mz", "民族"},         {"zjlx", "证件"},
    {"zjhm", "证件号码"},       {"xb", "性别"},         {"fkhj", "户籍"},
    {"dhhm", "电话号码"},       {"sjhm", "手机号码"},   {"zy", "现行职业"},
    {"zzdw", "工作单位"},       {"bzsm", "备注信息"},   {"frxm", "法人姓名"},
    {"frsfzh", "法人身份证号"}, {"yyzh", "营业执照号"}, {"gysm", "雇员情况说明"}};
const QList<FieldDef> kContractFields{{"htbh", "合同编号"}, {"drq", "签约日期"},  {"ssqy", "所属区域"},
                                      {"ksrq", "起租日期"}, {"jsrq", "止租日期"}, {"dgfjbh", "位置编号"},
                                      {"yzj", "月租金"},    {"htzje", "总金额"},  {"zje", "第一年租金"},
                                      {"zje2", "第二年租金"}, {"zje3", "第三年租金"}, {"zje4", "第四年租金"},
                                      {"zje5", "第五年租金"}, {"zje6", "第六年租金"}, {"zje7", "第七年租金"},
                                      {"zje8", "第八年租金"}, {"zje9", "第九年租金"}, {"zje10", "第十年租金"},
                                      {"ywy", "业务员"},    {"bzsm", "备注"}};
// The yearly rents of the second to tenth year, as the history grid lists them after "第一年租金".
QString text(const QVariant &v)
{
    // An SQL NULL keeps its column type inside the variant, so it is tested before the types and
    // shows as empty text whatever the column holds.
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return gridDisplayText(v); // amounts to the cent, other numbers with up to 15 digits
    // Only the date part is shown: a value of 2024-03-05 14:30 loses its time here, so date and
    // datetime columns look alike.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return formatDate(v.toDate());
    return v.toString();
}
} // namespace

TFormzfxx::TFormzfxx(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("Formzfxx"));
    setWindowTitle(QStringLiteral("出租情况信息"));
    auto *v = new QVBoxLayout(this);
    // The two hidden edits are the window's memory between pages: pg1Change() takes the unit
    // number and the contract number from them. They are not in the layout and are written only by
    // setUnit().
    efjbh = makeEdit(this, QStringLiteral("efjbh"));
    efjbh->hide();
    ehtbh = makeEdit(this, QStringLiteral("ehtbh"));
    ehtbh->hide();
    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    v->addWidget(pg1);
    // Builds one field page and registers its edits in the fields map under the given prefix. The
    // prefix has to be the same text that setUnit() and pg1Change() pass to fillFields(), dot
    // included, or the page stays blank.
    auto formPage = [&](const char *sheet, const char *caption, const QString &prefix,
                        const QList<FieldDef> &defs) {
        // Two columns of fields side by side, so that the longest page fits the window.
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(sheet));
        auto *outer = new QHBoxLayout(w);
        QFormLayout *halves[2] = {new QFormLayout, new QFormLayout};
        for (QFormLayout *f : halves) {
            f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            outer->addLayout(f, 1);
        }
        // Rounded up, so the left column takes the extra field of an odd list: the 11 unit fields
        // give 6, with indexes 0 to 5 on the left and 6 to 10 on the right.
        const qsizetype half = (defs.size() + 1) / 2;
        for (qsizetype i = 0; i < defs.size(); ++i) {
            const FieldDef &d = defs[i];
            auto *e = new QLineEdit(w);
            e->setObjectName(QStringLiteral("e_") + QString::fromLatin1(d.column));
            e->setReadOnly(true);
            halves[i < half ? 0 : 1]->addRow(QString::fromUtf8(d.caption), e);
            // The prefix keeps equal columns apart: bzsm is on all three pages and becomes
            // unit.bzsm, tenant.bzsm and contract.bzsm. The object name e_bzsm has no prefix, so
            // it is not unique in the window.
            fields.insert(prefix + QString::fromLatin1(d.column), e);
        }
        pg1->addTab(w, QString::fromUtf8(caption));
    };
    // The order of these calls and of the gridPage() calls below fixes the tab indexes, 0 to 9,
    // and pg1Change() chooses what to read by index alone. A page inserted or moved here needs the
    // same change there.
    formPage("TabSheet1", "编号/位置信息", QStringLiteral("unit."), kUnitFields);
    formPage("TabSheet2", "租户档案", QStringLiteral("tenant."), kTenantFields);
    formPage("TabSheet3", "合同档案", QStringLiteral("contract."), kContractFields);
    // Builds one grid page with an export button above and a totals label below, each optional. A
    // null bar or button leaves that widget out; otherwise the new widget is written back through
    // the pointer, which sets the matching member.
    auto gridPage = [&](const char *sheet, const char *caption, const char *gridName, QLabel **bar,
                        const char *barName, QPushButton **button, const char *buttonName) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(sheet));
        auto *l = new QVBoxLayout(w);
        if (button) {
            *button = makeButton(w, QString::fromLatin1(buttonName), QStringLiteral("导出Excel"));
            l->addWidget(*button, 0, Qt::AlignLeft);
        }
        auto *g = new TGrid(w);
        g->setObjectName(QString::fromLatin1(gridName));
        l->addWidget(g);
        if (bar) {
            *bar = new QLabel(w);
            (*bar)->setObjectName(QString::fromLatin1(barName));
            l->addWidget(*bar);
        }
        pg1->addTab(w, QString::fromUtf8(caption));
        return g;
    };
    DBGrid3 = gridPage("TabSheet4", "租金收费记录", "DBGrid3", &sb1, "sb1", nullptr, nullptr);
    DBGrid4 = gridPage("TabSheet5", "押金收款记录", "DBGrid4", nullptr, nullptr, nullptr, nullptr);
    DBGrid5 = gridPage("TabSheet6", "水电气费用", "DBGrid5", &sb3, "sb3", nullptr, nullptr);
    DBGrid6 = gridPage("TabSheet7", "物业收费空调费暖气费记录", "DBGrid6", &sb4, "sb4", nullptr, nullptr);
    DBGrid7 = gridPage("TabSheet8", "其它收费记录", "DBGrid7", &sb5, "sb5", nullptr, nullptr);
    DBGrid1 = gridPage("TabSheet9", "历史出租信息", "DBGrid1", nullptr, nullptr, &BitBtn1, "BitBtn1");
    DBGrid2 = gridPage("TabSheet10", "欠费信息", "DBGrid2", &ssbb1, "ssbb1", &BitBtn2, "BitBtn2");

    auto col = [](const char *f, const char *c) {
        return gridColumn(QString::fromLatin1(f), QString::fromUtf8(c));
    };
    // The rent page shows every column at once: the tenant's name and telephone, the same on
    // every line and whole on the tenant page, keep their own width.
    auto narrow = [&](const char *f, const char *c, int width) {
        GridColumn g = col(f, c);
        g.width = width;
        g.wholeText = false;
        return g;
    };
    DBGrid3->setColumns({col("sfsk", "是否收款"), col("zdlsh", "单据号"), col("htbh", "合同号"),
                         narrow("sgdh", "发票号", 64), narrow("fkxm", "用户姓名", 76), narrow("sjhm", "电话", 88),
                         narrow("bzsm", "摘要", 64), col("ksrq", "起租日期"), col("jsrq", "止租日期"),
                         col("ysfje", "应收金额"), col("ssje", "实收金额"), col("wsje", "未收金额"),
                         col("skfs", "收款方式"), col("skr", "收款人"), col("czy", "操作员")});
    DBGrid4->setColumns({col("sfsk", "是否收款"), col("zdlsh", "单据号"), col("htbh", "合同号"),
                         col("fkxm", "用户姓名"), col("sjhm", "电话"), col("bzsm", "摘要"),
                         col("ssje", "金额"), col("ytyjje", "已退押金"), col("wtyjje", "未退押金"),
                         col("skfs", "收款方式"), col("skr", "收款人"), col("czy", "操作员")});
    // The column between the received amount and the payee shows the unpaid amount.
    DBGrid5->setColumns({col("sfsk", "是否收款"), col("zdlsh", "单据号"), col("htbh", "合同号"),
                         col("fkxm", "用户姓名"), col("sjhm", "电话"), col("ksrq", "开始日期"),
                         col("jsrq", "结束日期"), col("scdbsl", "上次抄见数"), col("bcdbsl", "本次抄见数"),
                         col("bl", "倍率"), col("sl", "数量"), col("dj", "单价"), col("ysfje", "应收金额"),
                         col("ssje", "实收金额"), col("wsje", "未收金额"), col("skr", "收款人"),
                         col("czy", "操作员"), col("fylx", "费用类型")});
    DBGrid6->setColumns({col("sfsk", "是否收款"), col("zdlsh", "单据号"), col("htbh", "合同号"),
                         col("fkxm", "用户姓名"), col("sjhm", "电话"), col("bzsm", "摘要"),
                         col("ksrq", "开始日期"), col("jsrq", "结束日期"), col("sl", "数量"),
                         col("dj", "单价"), col("ssje", "金额"), col("fylx", "费用类型"),
                         col("skfs", "收款方式"), col("skr", "收款人"), col("czy", "操作员")});
    // The text column bzsm carries the caption of the charge's name on this page, while the rent,
    // deposit and property pages show the same column as a summary.
    DBGrid7->setColumns({col("sfsk", "是否收款"), col("zdlsh", "单据号"), col("htbh", "合同号"),
                         col("fkxm", "用户姓名"), col("sjhm", "电话"), col("bzsm", "费用名称"),
                         col("ksrq", "开始日期"), col("jsrq", "结束日期"), col("sl", "数量"),
                         col("dj", "单价"), col("ssje", "金额"), col("skfs", "收款方式"),
                         col("skr", "收款人"), col("czy", "操作员")});
    DBGrid1->setColumns({col("htzt", "合同状态"), col("htbh", "合同编号"), col("fjbh", "编号"),
                         col("fjmc", "名称"), col("khxm", "用户姓名"), col("khdh", "住户联系方式"),
                         col("ksrq", "合同开始日期"), col("jsrq", "终止日期"), col("drq", "登记日期"),
                         col("htzje", "合同总金额"), col("zje", "第一年租金"), col("zje2", "第二年租金"),
                         col("zje3", "第三年租金"), col("zje4", "第四年租金"), col("zje5", "第五年租金"),
                         col("zje6", "第六年租金"), col("zje7", "第七年租金"), col("zje8", "第八年租金"),
                         col("zje9", "第九年租金"), col("zje10", "第十年租金")});
    DBGrid2->setColumns({col("sfsk", "收款否"),    col("nf", "费用年份"),   col("yf", "费用月份"),
                         col("htbh", "合同编号"),  col("fjbh", "编号"),     col("ssqy", "所属区域"),
                         col("fjmc", "名称"),      col("fjlx", "所属楼宇"), col("fylx", "费用名称"),
                         col("fkxm", "用户姓名"),  col("dj", "单价"),       col("sl", "数量"),
                         col("ysfje", "应收金额"), col("ssje", "实收金额"), col("wsje", "未收金额"),
                         col("sfrq", "收费日期"),  col("czy", "操作员"),    col("sgdh", "手工单号"),
                         col("sjhm", "手机号码"),  col("bzsm", "备注说明")});
    // Exports a grid after asking for a file name; an empty grid or a cancelled file dialog ends
    // it without a message. It is a local lambda, so the button handlers below capture a copy of
    // it, which has to outlive the constructor.
    auto exportGrid = [this](TGrid *g) {
        if (g->rowCount() == 0)
            return;
        const QString path =
            ui::saveFileName(this, QStringLiteral("导出Excel"), QString(), QStringLiteral("Excel (*.xls)"));
        if (path.isEmpty())
            return;
        QString error;
        ExportWritten written;
        // The row count is taken before the export, so the closing message gets both what the grid
        // listed and what was written.
        const qint64 listed = g->rowCount();
        if (exportGridToFile(g, path, &error, &written)) {
            // Xls is only the starting value; formatOfPath() gets the chosen path and may replace
            // it, so that the message names the format that belongs to the file.
            FileFormat format = FileFormat::Xls;
            formatOfPath(path, &format);
            ui::information(this, exportDoneMessage(format, written, listed));
        } else if (!error.isEmpty()) { // empty: the operator said no or cancelled
            ui::error(this, error);
        }
    };
    connect(BitBtn1, &QPushButton::clicked, this, [=, this] { exportGrid(DBGrid1); });
    connect(BitBtn2, &QPushButton::clicked, this, [=, this] { exportGrid(DBGrid2); });
    // Connected after the pages are built, because a tab widget already reports a change of page
    // when its first tab is added, and pg1Change() would then run in a half-built window.
    connect(pg1, &QTabWidget::currentChanged, this, &TFormzfxx::pg1Change);
    // Wide enough for the grids' columns and the status bars' totals on a 1366x768 screen.
    resize(1360, 660);
}

// Clears the whole page before filling it, so nothing of an earlier unit or tenant remains when a
// column is missing or there is no row at all. Record columns without a field on the page are
// skipped, since the map returns a null pointer for an unknown key.
void TFormzfxx::fillFields(const QString &page, const std::optional<QSqlRecord> &row)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key().startsWith(page))
            it.value()->clear();
    if (!row)
        return;
    for (int i = 0; i < row->count(); ++i)
        if (QLineEdit *e = fields.value(page + row->fieldName(i).toLower()))
            e->setText(text(row->value(i)));
}

// An unknown unit number leaves the first page blank and the contract number empty. The other
// pages are not cleared here: they keep their last content until they are entered and read again.
void TFormzfxx::setUnit(const QString &fjbh)
{
    efjbh->setText(fjbh);
    const std::optional<QSqlRecord> unit = unitRow(m_db, fjbh);
    fillFields(QStringLiteral("unit."), unit);
    ehtbh->setText(unit ? unit->value(QStringLiteral("htbh")).toString().trimmed() : QString());
    // Page 0 was filled above, so this needs no reading: if the tab changes, pg1Change(0) matches
    // no branch, and if page 0 is already current no signal comes.
    pg1->setCurrentIndex(0);
}

void TFormzfxx::pg1Change(int page)
{
    tryAction(this, [&] {
        const QString htbh = ehtbh->text();
        // showList() reports a failure through the grid's lastError(). Turning it into an
        // exception gives it the same way out as other errors under tryAction() and skips the
        // totals that follow, so no new sum appears beside a list that failed.
        auto show = [](TGrid *grid, const QSqlDatabase &db, const LeasingList &l) {
            showList(grid, db, l);
            if (!grid->lastError().isEmpty())
                throw Error(grid->lastError());
        };
        if (page == 1) {
            // The unit is read again to get the tenant id as it stands now, not as it was at
            // setUnit(). A missing unit, or one whose fkiid is NULL, gives the id 0.
            const std::optional<QSqlRecord> unit = unitRow(m_db, efjbh->text());
            fillFields(QStringLiteral("tenant."),
                       tenantRow(m_db, unit ? unit->value(QStringLiteral("fkiid")).toLongLong() : 0));
        } else if (page == 2) {
            fillFields(QStringLiteral("contract."), contractRow(m_db, htbh));
        } else if (page >= 3 && page <= 7) {
            // Pages 3 to 7 map to entries 0 to 4 of chargePageKinds(), grids and bars, so the
            // three must keep the tab order. Page 5, for example, takes entry 2: the third kind,
            // DBGrid5 and sb3. The deposit page, entry 1, has no bar, hence the null.
            const LeasingList lines = contractChargeLines(htbh, chargePageKinds().at(page - 3));
            TGrid *grids[] = {DBGrid3, DBGrid4, DBGrid5, DBGrid6, DBGrid7};
            QLabel *bars[] = {sb1, nullptr, sb3, sb4, sb5};
            show(grids[page - 3], m_db, lines);
            if (QLabel *bar = bars[page - 3]) {
                // The sums are taken over the same LeasingList the grid shows, so both use one
                // selection. Page 7 gives only the received sum, as its grid has no columns for
                // due or unpaid amounts.
                const ChargeSums s = chargeSums(m_db, lines);
                bar->setText(page == 7 ? QStringLiteral("合计金额：") + s.received.toString()
                                       : QStringLiteral("合计应收：%1  合计实收%2  合计未收%3")
                                             .arg(s.due.toString(), s.received.toString(), s.open.toString()));
            }
        } else if (page == 8) {
            // The history goes by unit number and so does not depend on the current contract,
            // while the arrears page below goes by contract number.
            show(DBGrid1, m_db, unitContracts(efjbh->text()));
        } else if (page == 9) {
            const LeasingList open = openContractLines(htbh);
            show(DBGrid2, m_db, open);
            ssbb1->setText(QStringLiteral("合计欠费  ") + chargeSums(m_db, open).open.toString());
        }
    });
}

} // namespace tv::leasing
