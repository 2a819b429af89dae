/*
 * Takes payments for one unit through two dialogs. TFormfjsf stages fee lines: choosing an item
 * shows the plain or the metered panel and fills in its defaults, the edits recompute usage and
 * amounts as they change, and saving stores a line and reads the bill again. Settlement takes the
 * bill's figures, hands them to TFormjsgl through setBill(), which must be called before the
 * dialog runs, and afterwards asks confirmed() whether a document was stored. Staged lists are
 * shown through the local connection, settled ones through m_db. The other tabs load or prepare
 * their contents when pg1Change() is told of a page.
 */
#include "leasing/cashier.h"
#include "core/data/lookups.h"
#include "core/ui/validators.h"
#include "core/ui/datefield.h"

#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/grid/grid.h"
#include "leasing/showlist.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "leasing/receipts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv::leasing {

namespace {
QLineEdit *field(QWidget *parent, QFormLayout *form, const QString &name, const QString &caption)
{
    QLineEdit *e = makeEdit(parent, name);
    form->addRow(caption, e);
    return e;
}
} // namespace

// ---- TFormjsgl ----------------------------------------------------------------------------------

TFormjsgl::TFormjsgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local)
{
    setObjectName(QStringLiteral("Formjsgl"));
    setWindowTitle(QStringLiteral("收费结算"));
    auto *form = new QFormLayout;
    Edit1 = field(this, form, QStringLiteral("Edit1"), QStringLiteral("应收金额"));
    Edit1->setReadOnly(true);
    Edit2 = field(this, form, QStringLiteral("Edit2"), QStringLiteral("折扣金额"));
    Edit3 = field(this, form, QStringLiteral("Edit3"), QStringLiteral("实收金额"));
    Edit5 = field(this, form, QStringLiteral("Edit5"), QStringLiteral("收现"));
    Edit4 = field(this, form, QStringLiteral("Edit4"), QStringLiteral("找零"));
    Edit4->setReadOnly(true);
    Edit6 = field(this, form, QStringLiteral("Edit6"), QStringLiteral("备注"));
    bindFields({{Edit1, QStringLiteral("ysfje")}, {Edit2, QStringLiteral("zkje")}, {Edit3, QStringLiteral("ssje")}});
    // Never shown: it carries the unit number from setBill() to the receipt and settlement calls.
    editfjbh = makeEdit(this, QStringLiteral("editfjbh"));
    editfjbh->hide();
    auto *buttons = new QHBoxLayout;
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("打印单据"), buttons);
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), buttons);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    // Received = due − discount; change = cash − received (each when both are given).
    connect(Edit2, &QLineEdit::textChanged, this, [this] {
        if (const auto r = liveAmountDifference(Edit1->text(), Edit2->text()))
            Edit3->setText(*r);
    });
    connect(Edit5, &QLineEdit::textChanged, this, [this] {
        if (const auto r = liveAmountDifference(Edit5->text(), Edit3->text()))
            Edit4->setText(*r);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TFormjsgl::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormjsgl::BitBtn3Click);
}

// Prepares the dialog for one bill and has to run before it is shown. Edit1 is set ahead of Edit2,
// whose change handler subtracts from it; Edit3 is still set by hand, because setting "0" over "0"
// emits nothing. The figures themselves stay in m_bill for the settlement.
void TFormjsgl::setBill(const BillFigures &bill)
{
    m_bill = bill;
    editfjbh->setText(bill.fjbh);
    Edit1->setText(bill.due.toString());
    Edit2->setText(QStringLiteral("0"));
    Edit3->setText(bill.due.toString());
}

// Passes the texts on as typed; nothing is parsed or checked here.
SettlementForm TFormjsgl::amounts() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text()};
}

// Settles at most once per dialog. The receipt is built before settleBill() runs, so an error in
// building it stops the settlement, whereas a printing error comes too late to affect the stored
// document. Failure before that leaves the dialog open with its entries.
void TFormjsgl::BitBtn1Click()
{
    if (m_confirmed)
        return;
    if (Edit2->text().trimmed().isEmpty())
        Edit2->setText(QStringLiteral("0")); // received becomes the due total
    Receipt receipt;
    const bool stored = tryAction(this, [&] {
        receipt = billReceipt(m_db, m_local, editfjbh->text(), amounts(), Edit6->text(),
                              login().CurrentUserCode, true);
        m_result = settleBill(m_db, m_local, editfjbh->text(), m_bill, amounts(), Operator::current());
    });
    if (!stored)
        return;
    // The document is stored: from here on nothing undoes or repeats it.
    m_confirmed = true;
    if (ui::question(this, QStringLiteral("您确定要打印单据吗？"), QStringLiteral("询问"))) {
        tryAction(this, [&] {
            // The number exists only once the bill is settled, so it is added to the receipt built
            // earlier.
            receipt.sgdh = m_result.sgdh;
            itemisedReceipt(receipt)->print(this, false);
        });
    }
    // Closes as accepted even when printing failed or was declined, because the settlement stands.
    accept();
}

// Previews the receipt from the current entries without calling settleBill() or setting
// m_confirmed, so the bill can still be settled afterwards.
void TFormjsgl::BitBtn3Click()
{
    if (Edit1->text().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("应收金额不能为空！"));
        return;
    }
    if (Edit3->text().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("实收金额不能为空！"));
        return;
    }
    tryAction(this, [&] {
        itemisedReceipt(billReceipt(m_db, m_local, editfjbh->text(), amounts(), Edit6->text(),
                                    login().CurrentUserCode, false))
            ->preview(this);
    });
}

// ---- TFormfjsf ----------------------------------------------------------------------------------

TFormfjsf::TFormfjsf(const QSqlDatabase &db, const QSqlDatabase &local, const CashierUnit &unit,
                     QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local), m_unit(unit)
{
    setObjectName(QStringLiteral("Formfjsf"));
    setWindowTitle(QStringLiteral("出租收费管理"));
    auto *top = new QHBoxLayout(this);

    auto *left = new QGroupBox(QStringLiteral("收费项目录入后，再点收费结算收款"), this);
    auto *lv = new QVBoxLayout(left);
    ComboBox1 = new QComboBox(left);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    auto *itemRow = new QFormLayout;
    itemRow->addRow(QStringLiteral("项目名称"), ComboBox1);
    lv->addLayout(itemRow);
    // Holds the fields of an ordinary item; psdf below holds those of electricity and water.
    // ComboBox1Change() shows one and hides the other, and the save reads whichever is in view.
    pqt = new QFrame(left);
    pqt->setObjectName(QStringLiteral("pqt"));
    auto *f1 = new QFormLayout(pqt);
    Edit9 = field(pqt, f1, QStringLiteral("Edit9"), QStringLiteral("手工单号"));
    Edit1 = field(pqt, f1, QStringLiteral("Edit1"), QStringLiteral("单价"));
    Edit2 = field(pqt, f1, QStringLiteral("Edit2"), QStringLiteral("数量"));
    Edit3 = field(pqt, f1, QStringLiteral("Edit3"), QStringLiteral("金额"));
    editnf2 = field(pqt, f1, QStringLiteral("editnf2"), QStringLiteral("费用所属年份(可不填)"));
    edityf2 = field(pqt, f1, QStringLiteral("edityf2"), QStringLiteral("费用所属月份(可不填)"));
    psdf = new QFrame(left);
    psdf->setObjectName(QStringLiteral("psdf"));
    auto *f2 = new QFormLayout(psdf);
    editnf = field(psdf, f2, QStringLiteral("editnf"), QStringLiteral("费用所属年份"));
    edityf = field(psdf, f2, QStringLiteral("edityf"), QStringLiteral("费用所属月份"));
    spSkinButton6 = makeButton(psdf, QStringLiteral("spSkinButton6"), QStringLiteral("上月度数"));
    f2->addRow(QString(), spSkinButton6);
    Edit10 = field(psdf, f2, QStringLiteral("Edit10"), QStringLiteral("手工单号"));
    Edit4 = field(psdf, f2, QStringLiteral("Edit4"), QStringLiteral("上月度数"));
    Edit5 = field(psdf, f2, QStringLiteral("Edit5"), QStringLiteral("本月度数"));
    Edit6 = field(psdf, f2, QStringLiteral("Edit6"), QStringLiteral("实际用量"));
    Edit7 = field(psdf, f2, QStringLiteral("Edit7"), QStringLiteral("单价"));
    Edit8 = field(psdf, f2, QStringLiteral("Edit8"), QStringLiteral("金额"));
    lv->addWidget(pqt);
    lv->addWidget(psdf);
    // Each panel edits the line's price, quantity, amount and period; the panel shown takes the
    // cursor after a refusal.
    bindFields({{ComboBox1, QStringLiteral("fymc")},
                {Edit1, QStringLiteral("dj")},
                {Edit2, QStringLiteral("sl")},
                {Edit3, QStringLiteral("ssje")},
                {editnf2, QStringLiteral("nf")},
                {edityf2, QStringLiteral("yf")},
                {editnf, QStringLiteral("nf")},
                {edityf, QStringLiteral("yf")},
                {Edit4, QStringLiteral("scdbsl")},
                {Edit4, QStringLiteral("scsbsl")},
                {Edit5, QStringLiteral("bcdbsl")},
                {Edit5, QStringLiteral("bcsbsl")},
                {Edit6, QStringLiteral("sl")},
                {Edit7, QStringLiteral("dj")},
                {Edit8, QStringLiteral("ssje")}});
    // Amount, reading and period fields take numbers only; Enter walks each panel in order.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, editnf, editnf2, edityf})
        installNumericFilter(e);
    // Links each edit's Enter to the focus of the next; the last gets no link. Writing the bound
    // as i + 1 < size keeps an empty list from wrapping the unsigned count. The next edit is the
    // connection's context, so the link ends with it.
    const auto chain = [](std::initializer_list<QLineEdit *> order) {
        const std::vector<QLineEdit *> v(order);
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            QLineEdit *next = v[i + 1];
            QObject::connect(v[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        }
    };
    chain({Edit9, Edit1, Edit2, Edit3, editnf2, edityf2});
    chain({Edit10, Edit4, Edit5, Edit6, Edit7, Edit8, editnf});
    auto *lb = new QHBoxLayout;
    spSkinButton13 = makeButton(left, QStringLiteral("spSkinButton13"), QStringLiteral("保存>>"), lb);
    spSkinButton2 = makeButton(left, QStringLiteral("spSkinButton2"), QStringLiteral("返回"), lb);
    lv->addLayout(lb);
    lv->addStretch();
    top->addWidget(left);

    auto *right = new QGroupBox(QStringLiteral("收费明细表(双击可删除一条记录)"), this);
    auto *rv = new QVBoxLayout(right);
    pg1 = new QTabWidget(right);
    pg1->setObjectName(QStringLiteral("pg1"));
    rv->addWidget(pg1);
    top->addWidget(right, 1);

    // Page 1: the bill.
    auto *p1 = new QWidget;
    p1->setObjectName(QStringLiteral("TabSheet1"));
    auto *v1 = new QVBoxLayout(p1);
    auto *b1 = new QHBoxLayout;
    b1->addWidget(new QLabel(QStringLiteral("提示：收费单录入好后请单击“收费结算收款”"), p1));
    spSkinButton1 = makeButton(p1, QStringLiteral("spSkinButton1"), QStringLiteral("删除"), b1);
    spSkinButton3 = makeButton(p1, QStringLiteral("spSkinButton3"), QStringLiteral("收费结算收款"), b1);
    v1->addLayout(b1);
    DBGrid1 = new TGrid(p1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    v1->addWidget(DBGrid1);
    sb1 = new QLabel(p1);
    sb1->setObjectName(QStringLiteral("sb1"));
    v1->addWidget(sb1);
    pg1->addTab(p1, QStringLiteral("收费明细表"));

    // Page 2: staged utility lines.
    auto *p2 = new QWidget;
    p2->setObjectName(QStringLiteral("TabSheet2"));
    auto *v2 = new QVBoxLayout(p2);
    auto *b2 = new QHBoxLayout;
    rb1 = new QRadioButton(QStringLiteral("电费"), p2);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("水费"), p2);
    rb2->setObjectName(QStringLiteral("rb2"));
    b2->addWidget(rb1);
    b2->addWidget(rb2);
    b2->addStretch();
    v2->addLayout(b2);
    DBGrid3 = new TGrid(p2);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    v2->addWidget(DBGrid3);
    pg1->addTab(p2, QStringLiteral("水电收费明细表"));

    // Page 3: settled documents.
    auto *p3 = new QWidget;
    p3->setObjectName(QStringLiteral("TabSheet3"));
    auto *v3 = new QVBoxLayout(p3);
    auto *b3 = new QHBoxLayout;
    b3->addWidget(new QLabel(QStringLiteral("收费日期从"), p3));
    // The wrapper takes the edit's name with "Field" added, such as Edit12Field, leaving the plain
    // names to the inner edit and button.
    auto dateField = [p3](const QString &edit, const QString &button) {
        auto *f = new DateField(p3);
        f->setObjectName(edit + QStringLiteral("Field"));
        f->edit()->setObjectName(edit);
        f->button()->setObjectName(button);
        return f;
    };
    DateField *from = dateField(QStringLiteral("Edit12"), QStringLiteral("BitBtn2"));
    DateField *to = dateField(QStringLiteral("Edit13"), QStringLiteral("BitBtn3"));
    Edit12 = from->edit();
    Edit13 = to->edit();
    b3->addWidget(from);
    b3->addWidget(new QLabel(QStringLiteral("到"), p3));
    b3->addWidget(to);
    // A start date picked moves on to the end date (once the picker has given the focus back).
    connect(from, &DateField::picked, this,
            [this] { QTimer::singleShot(0, Edit13, [this] { Edit13->setFocus(); }); });
    spSkinButton4 = makeButton(p3, QStringLiteral("spSkinButton4"), QStringLiteral("查询"), b3);
    spSkinButton7 = makeButton(p3, QStringLiteral("spSkinButton7"), QStringLiteral("删除整张收费单据"), b3);
    spSkinButton8 = makeButton(p3, QStringLiteral("spSkinButton8"), QStringLiteral("重打印"), b3);
    v3->addLayout(b3);
    DBGrid2 = new TGrid(p3);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    v3->addWidget(DBGrid2);
    sb2 = new QLabel(p3);
    sb2->setObjectName(QStringLiteral("sb2"));
    v3->addWidget(sb2);
    pg1->addTab(p3, QStringLiteral("已结算明细"));

    // Page 4: settled utility lines.
    auto *p4 = new QWidget;
    p4->setObjectName(QStringLiteral("TabSheet4"));
    auto *v4 = new QVBoxLayout(p4);
    auto *b4 = new QHBoxLayout;
    rb3 = new QRadioButton(QStringLiteral("电费"), p4);
    rb3->setObjectName(QStringLiteral("rb3"));
    rb3->setChecked(true);
    rb4 = new QRadioButton(QStringLiteral("水费"), p4);
    rb4->setObjectName(QStringLiteral("rb4"));
    b4->addWidget(rb3);
    b4->addWidget(rb4);
    b4->addWidget(new QLabel(QStringLiteral("年份"), p4));
    Edit11 = makeEdit(p4, QStringLiteral("Edit11"));
    b4->addWidget(Edit11);
    b4->addWidget(new QLabel(QStringLiteral("月份"), p4));
    Edit14 = makeEdit(p4, QStringLiteral("Edit14"));
    b4->addWidget(Edit14);
    // The pattern also matches empty text, which spSkinButton5Click() passes on as no value given.
    for (QLineEdit *e : {Edit11, Edit14})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    spSkinButton5 = makeButton(p4, QStringLiteral("spSkinButton5"), QStringLiteral("查询"), b4);
    v4->addLayout(b4);
    DBGrid4 = new TGrid(p4);
    DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
    v4->addWidget(DBGrid4);
    pg1->addTab(p4, QStringLiteral("已结算水电收费明细表"));

    // Page 5: the unit's occupancy, display only.
    auto *p5 = new QWidget;
    p5->setObjectName(QStringLiteral("TabSheet5"));
    auto *f5 = new QFormLayout(p5);
    Edit15 = field(p5, f5, QStringLiteral("Edit15"), QStringLiteral("房屋编号"));
    Edit16 = field(p5, f5, QStringLiteral("Edit16"), QStringLiteral("房屋名称"));
    Edit17 = field(p5, f5, QStringLiteral("Edit17"), QStringLiteral("用户姓名"));
    Edit29 = field(p5, f5, QStringLiteral("Edit29"), QStringLiteral("用户人数"));
    Edit20 = field(p5, f5, QStringLiteral("Edit20"), QStringLiteral("租赁起始"));
    Edit21 = field(p5, f5, QStringLiteral("Edit21"), QStringLiteral("结束日期"));
    Edit28 = field(p5, f5, QStringLiteral("Edit28"), QStringLiteral("租期天数"));
    Edit19 = field(p5, f5, QStringLiteral("Edit19"), QStringLiteral("合同到期日期"));
    Edit22 = field(p5, f5, QStringLiteral("Edit22"), QStringLiteral("开租时电表度数"));
    Edit23 = field(p5, f5, QStringLiteral("Edit23"), QStringLiteral("开租时水表度数"));
    Edit24 = field(p5, f5, QStringLiteral("Edit24"), QStringLiteral("单据备注"));
    Edit31 = field(p5, f5, QStringLiteral("Edit31"), QStringLiteral("租价"));
    // Hidden edit for the booking deposit, set by pg1Change() when the page is opened.
    Edit30 = makeEdit(p5, QStringLiteral("Edit30"));
    Edit30->hide();
    pg1->addTab(p5, QStringLiteral("用户入住信息"));

    const QList<GridColumn> billColumns{gridColumn(QString(), QStringLiteral("序号"), 40),
                                        gridColumn(QStringLiteral("fjbh"), QStringLiteral("房屋编号")),
                                        gridColumn(QStringLiteral("fjmc"), QStringLiteral("房屋名称")),
                                        gridColumn(QStringLiteral("fjlx"), QStringLiteral("房屋类型")),
                                        gridColumn(QStringLiteral("fymc"), QStringLiteral("收费名称")),
                                        gridColumn(QStringLiteral("dj"), QStringLiteral("单价")),
                                        gridColumn(QStringLiteral("sl"), QStringLiteral("数量")),
                                        gridColumn(QStringLiteral("ssje"), QStringLiteral("金额")),
                                        gridColumn(QStringLiteral("jzrq"), QStringLiteral("收费日期")),
                                        gridColumn(QStringLiteral("czy"), QStringLiteral("操作员")),
                                        gridColumn(QStringLiteral("sgdh"), QStringLiteral("手工单号")),
                                        gridColumn(QStringLiteral("nf"), QStringLiteral("费用年份")),
                                        gridColumn(QStringLiteral("yf"), QStringLiteral("费用月份")),
                                        gridColumn(QStringLiteral("fkxm"), QStringLiteral("用户姓名")),
                                        gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"))};
    DBGrid1->setColumns(billColumns);
    QList<GridColumn> settled = billColumns;
    // Keeps columns 0 to 12, which drops fkxm and sjhm at 13 and 14. Position 8 is then the charge
    // date, read here from sfrq instead of jzrq; inserting a column earlier in billColumns shifts
    // both numbers.
    settled.resize(13);
    settled[8] = gridColumn(QStringLiteral("sfrq"), QStringLiteral("收费日期"));
    DBGrid2->setColumns(settled);
    const QList<GridColumn> utility{gridColumn(QStringLiteral("sgdh"), QStringLiteral("手工单号")),
                                    gridColumn(QStringLiteral("fjbh"), QStringLiteral("房屋编号")),
                                    gridColumn(QStringLiteral("fjmc"), QStringLiteral("房屋名称")),
                                    gridColumn(QStringLiteral("fymc"), QStringLiteral("费用名称")),
                                    gridColumn(QStringLiteral("scdbsl"), QStringLiteral("上次电表数")),
                                    gridColumn(QStringLiteral("bcdbsl"), QStringLiteral("本次电表数")),
                                    gridColumn(QStringLiteral("scsbsl"), QStringLiteral("上次水表数")),
                                    gridColumn(QStringLiteral("bcsbsl"), QStringLiteral("本次水表数")),
                                    gridColumn(QStringLiteral("sl"), QStringLiteral("数量")),
                                    gridColumn(QStringLiteral("dj"), QStringLiteral("单价")),
                                    gridColumn(QStringLiteral("ysfje"), QStringLiteral("应收金额")),
                                    gridColumn(QStringLiteral("zkje"), QStringLiteral("折扣金额")),
                                    gridColumn(QStringLiteral("ssje"), QStringLiteral("实收金额")),
                                    gridColumn(QStringLiteral("czy"), QStringLiteral("操作员")),
                                    gridColumn(QStringLiteral("nf"), QStringLiteral("年份")),
                                    gridColumn(QStringLiteral("yf"), QStringLiteral("月份"))};
    DBGrid3->setColumns(utility);
    DBGrid4->setColumns(utility);

    // Choosing an item fills its fields, also when it is the item already shown (after
    // "保存>>" emptied them).
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] {
        // Picking a different item emits this signal first and activated second. The item noted
        // here tells the second handler that the fill is done, so prices are not looked up twice
        // for one choice.
        m_filledItem = ComboBox1->currentText();
        ComboBox1Change();
    });
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        // Picking the item already shown emits only activated; the note is empty then, so the fill
        // runs. Clearing it afterwards makes the next pick of the same item count again.
        if (m_filledItem != ComboBox1->currentText())
            ComboBox1Change();
        m_filledItem.clear();
    });
    // Leaves the amount alone when liveProduct() returns nothing. A price of 3 and a quantity of 4
    // put 12 in the amount.
    auto product = [](QLineEdit *a, QLineEdit *b, QLineEdit *out) {
        if (const auto r = liveProduct(a->text(), b->text()))
            out->setText(*r);
    };
    connect(Edit1, &QLineEdit::textChanged, this, [=, this] { product(Edit1, Edit2, Edit3); });
    connect(Edit2, &QLineEdit::textChanged, this, [=, this] { product(Edit1, Edit2, Edit3); });
    // Setting Edit6 sets off its own handler, so readings run on into the amount: 120 less 100
    // gives 20 used, and at a price of 1.5 the amount becomes 30.
    auto usage = [this] {
        if (const auto r = liveDifference(Edit5->text(), Edit4->text()))
            Edit6->setText(*r);
    };
    connect(Edit4, &QLineEdit::textChanged, this, usage);
    connect(Edit5, &QLineEdit::textChanged, this, usage);
    connect(Edit6, &QLineEdit::textChanged, this, [=, this] { product(Edit6, Edit7, Edit8); });
    connect(Edit7, &QLineEdit::textChanged, this, [=, this] { product(Edit6, Edit7, Edit8); });
    connect(spSkinButton13, &QPushButton::clicked, this, &TFormfjsf::spSkinButton13Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::accept);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormfjsf::BitBtn1Click);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFormfjsf::BitBtn1Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormfjsf::spSkinButton3Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &TFormfjsf::spSkinButton4Click);
    connect(spSkinButton5, &QPushButton::clicked, this, &TFormfjsf::spSkinButton5Click);
    connect(spSkinButton7, &QPushButton::clicked, this, &TFormfjsf::spSkinButton7Click);
    connect(spSkinButton8, &QPushButton::clicked, this, &TFormfjsf::spSkinButton8Click);
    // The button insists on year and month before looking up, while choosing a metered item looks
    // up at once with whatever the year field holds.
    connect(spSkinButton6, &QPushButton::clicked, this, [this] {
        if (editnf->text().trimmed().isEmpty()) {
            ui::warning(this, QStringLiteral("年份不能为空！"));
            editnf->setFocus();
            return;
        }
        if (edityf->text().trimmed().isEmpty()) {
            ui::warning(this, QStringLiteral("月份不能为空！"));
            edityf->setFocus();
            return;
        }
        lookUpPreviousReading();
    });
    connect(pg1, &QTabWidget::currentChanged, this, &TFormfjsf::pg1Change);
    // The two buttons exclude each other, so watching one catches both switches. The handler
    // reloads page 1 through the same code as opening it.
    connect(rb1, &QRadioButton::toggled, this, [this] { pg1Change(1); });
    // Lines of the other utility are removed at once; the new ones appear only after "查询" is
    // pressed.
    connect(rb3, &QRadioButton::toggled, this, [this] { DBGrid4->clear(); });

    // Opening.
    tryAction(this, [&] {
        const QStringList items = lookups::feeTypes(m_db, {}, lookups::FeeOrder::ByName);
        // Adding the first item selects it, which would set off a fill for an item nobody chose;
        // the block lasts until the selection has been cleared.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->addItems(items);
        ComboBox1->setCurrentIndex(-1);
    });
    // The period goes in before an item is chosen, since a metered item's lookup reads the year
    // from editnf.
    const QDate today = QDate::currentDate();
    editnf->setText(QString::number(today.year()));
    editnf2->setText(QString::number(today.year()));
    edityf->setText(today.toString(QStringLiteral("MM")));
    edityf2->setText(today.toString(QStringLiteral("MM")));
    ComboBox1->setCurrentText(QStringLiteral("押金"));
    // If "押金" is not in the list, the text stays empty and this call returns at once.
    ComboBox1Change();
    // Comes after the fill so that 1 replaces whatever quantity the fill set; if that is a change,
    // the amount is worked out again from it.
    Edit2->setText(QStringLiteral("1"));
    // The text set by code left a note without an activated signal to clear it; without this,
    // picking "押金" first would fill nothing.
    m_filledItem.clear();
    showBill();
}

// Hides the dialog while this class's members still exist; QDialog's destructor would do so only
// after they are gone.
TFormfjsf::~TFormfjsf()
{
    hide();
}

// Reloads lines and total separately: the list goes through showList() on the local connection,
// the total comes from stagedTotal(). Called after saving, deleting and settling, so the page
// never relies on changing rows in place.
void TFormfjsf::showBill()
{
    LeasingList bill;
    if (!tryAction(this, [&] { bill = stagedLineList(m_db, m_local, m_unit.fjbh); })) {
        DBGrid1->clear(); // no bill shown that may not be the one settled
        sb1->setText(QStringLiteral("总金额  "));
        return;
    }
    showList(DBGrid1, m_local, bill);
    tryAction(this, [&] {
        sb1->setText(QStringLiteral("总金额  ") + stagedTotal(m_db, m_local, m_unit.fjbh).toString());
    });
}

// Switches panels by item and fills in defaults. An empty item, as before any choice, leaves
// panels and fields untouched.
void TFormfjsf::ComboBox1Change()
{
    const QString item = ComboBox1->currentText();
    if (item.isEmpty())
        return;
    if (item == kElectricity || item == kWater) {
        pqt->hide();
        psdf->show();
        lookUpPreviousReading();
        return;
    }
    psdf->hide();
    pqt->show();
    tryAction(this, [&] {
        const bool byArea = GlobalSettings && GlobalSettings->strmj == QStringLiteral("是");
        const ItemFill f = itemFill(m_db, m_unit.fjbh, item, byArea);
        // The order matters: price and quantity each recompute Edit3 through their handlers, so an
        // amount supplied by itemFill() is set last to win over the product.
        Edit1->setText(f.price);
        if (f.quantity)
            Edit2->setText(*f.quantity);
        else if (Edit2->text().trimmed().isEmpty())
            Edit2->setText(QStringLiteral("1")); // an empty quantity is one: the amount shows
        if (f.amount)
            Edit3->setText(*f.amount);
    });
}

// Runs for a chosen metered item and from the "上月度数" button; other items are ignored. The reading
// is replaced in any case, the price only when one was found, so a typed price survives.
void TFormfjsf::lookUpPreviousReading()
{
    const QString item = ComboBox1->currentText();
    if (item != kElectricity && item != kWater)
        return;
    tryAction(this, [&] {
        const PreviousReading r = previousReading(m_db, m_unit.fjbh, item, editnf->text().trimmed().toInt());
        Edit4->setText(r.reading);
        if (r.price)
            Edit7->setText(*r.price);
    });
}

// Collects the texts of one panel into a form and does no checking of its own before
// addCashierLine(). On an error the entries stay for correction; on success they are emptied and
// the bill is read again.
void TFormfjsf::spSkinButton13Click()
{
    CashierLineForm f;
    f.item = ComboBox1->currentText();
    // isVisible() is false for both panels while the dialog itself is not shown, and then the
    // item's name decides. With the dialog open the panel in view decides.
    f.metered = psdf->isVisible() || (!pqt->isVisible() && (f.item == kElectricity || f.item == kWater));
    if (f.metered) {
        f.sgdh = Edit10->text();
        f.previous = Edit4->text();
        f.current = Edit5->text();
        f.usage = Edit6->text();
        f.price = Edit7->text();
        f.amount = Edit8->text();
        f.nf = editnf->text();
        f.yf = edityf->text();
    } else {
        f.sgdh = Edit9->text();
        f.price = Edit1->text();
        f.quantity = Edit2->text();
        f.amount = Edit3->text();
        f.nf = editnf2->text();
        f.yf = edityf2->text();
    }
    if (!tryAction(this, [&] { addCashierLine(m_db, m_local, m_unit, f, Operator::current()); }))
        return;
    // Clears price, quantity, readings and amounts of both panels; the "手工单号" fields and the
    // period remain for the next line.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
        e->clear();
    // Lets the same item be picked again to refill the emptied fields.
    m_filledItem.clear();
    showBill();
}

// Serves both the delete button and a double click in the grid. The bill is reloaded even when the
// deletion fails, so the grid shows what is stored.
void TFormfjsf::BitBtn1Click()
{
    if (DBGrid1->currentRowIndex() < 0)
        return;
    const QString name = DBGrid1->value(QStringLiteral("fymc")).toString();
    if (!ui::question(this, QStringLiteral("您确定要删除收费名称为：") + name + QStringLiteral("记录吗？"),
                      QStringLiteral("询问")))
        return;
    const qint64 iid = DBGrid1->value(QStringLiteral("iid")).toLongLong();
    tryAction(this, [&] { deleteStagedLine(m_db, m_local, iid, Operator::current()); });
    showBill();
}

// An empty bill is reported by throwing inside the action, so it takes the same path as a read
// error and the settlement dialog is never made.
void TFormfjsf::spSkinButton3Click()
{
    BillFigures bill;
    if (!tryAction(this, [&] {
            bill = billFigures(m_db, m_local, m_unit.fjbh);
            if (bill.lines == 0)
                throw Error(QStringLiteral("没有收费记录要结算！"));
        }))
        return;
    TFormjsgl dialog(m_db, m_local, this);
    dialog.setBill(bill);
    if (runSettlement)
        runSettlement(dialog);
    else
        dialog.exec();
    // Read again however the dialog ended; the success message depends on confirmed() and not on
    // the way the dialog was closed.
    showBill();
    if (dialog.confirmed())
        ui::information(this, QStringLiteral("收费成功！"));
}

// Used for the first view of the page and for a date query. The total is the grid's own footer sum
// of ssje, so it belongs to the rows just loaded and has to be taken after showList().
void TFormfjsf::showSettled(const LeasingList &lines)
{
    showList(DBGrid2, m_db, lines);
    if (!DBGrid2->lastError().isEmpty()) {
        ui::error(this, DBGrid2->lastError());
        return;
    }
    sb2->setText(QStringLiteral("总金额  ") + DBGrid2->footerAmount(QStringLiteral("ssje")).toString());
}

// Both dates are required here, unlike on opening the page. Each must be parsed and valid before
// the list is built, and the warning names the field concerned.
void TFormfjsf::spSkinButton4Click()
{
    bool ok1 = false, ok2 = false;
    const QDate from = parseDate(Edit12->text().trimmed(), &ok1);
    const QDate to = parseDate(Edit13->text().trimmed(), &ok2);
    if (!ok1 || !from.isValid()) {
        ui::warning(
            this, QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(QStringLiteral("收费日期从")));
        return;
    }
    if (!ok2 || !to.isValid()) {
        ui::warning(this, QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(QStringLiteral("到")));
        return;
    }
    showSettled(settledLineList(m_unit.fjbh, m_unit.fkiid, from, to));
}

void TFormfjsf::spSkinButton5Click()
{
    // An empty field means no value rather than 0: a blank month gives nullopt, "5" gives 5.
    auto number = [](const QLineEdit *e) {
        return e->text().trimmed().isEmpty() ? std::nullopt : std::optional<int>(e->text().trimmed().toInt());
    };
    const LeasingList l = utilityLineList(m_unit.fjbh, m_unit.fkiid, rb3->isChecked() ? kElectricity : kWater,
                                          number(Edit11), number(Edit14));
    showList(DBGrid4, m_db, l);
    if (!DBGrid4->lastError().isEmpty())
        ui::error(this, DBGrid4->lastError());
}

// Order of gates: a selected row, the edit right, the question, then the voiding. The number and
// names are copied before the prompts, so what is voided is what the question named.
void TFormfjsf::spSkinButton7Click()
{
    if (DBGrid2->currentRowIndex() < 0)
        return;
    const QString zdlsh = DBGrid2->value(QStringLiteral("zdlsh")).toString();
    const QString fjbh = DBGrid2->value(QStringLiteral("fjbh")).toString();
    const QString fjmc = DBGrid2->value(QStringLiteral("fjmc")).toString();
    if (!checkRight(this, kRightEdit))
        return;
    if (!ui::question(this,
                      QStringLiteral("您确定要删除房间号为") + fjbh + QStringLiteral("名称为 ") + fjmc +
                          QStringLiteral(";自动流水号 ") + zdlsh + QStringLiteral("的记录吗？"),
                      QStringLiteral("询问")))
        return;
    if (!tryAction(this, [&] { voidDocument(m_db, zdlsh, fjbh, Operator::current()); }))
        return;
    // The footer sum is only current after the reload, so the total is written second.
    DBGrid2->refresh();
    sb2->setText(QStringLiteral("总金额  ") + DBGrid2->footerAmount(QStringLiteral("ssje")).toString());
    ui::information(this, QStringLiteral("整张收费单据已删除成功！"));
}

// Builds the receipt from the stored document by its number, not from the staged lines, and opens
// a preview.
void TFormfjsf::spSkinButton8Click()
{
    if (DBGrid2->currentRowIndex() < 0)
        return;
    const QString zdlsh = DBGrid2->value(QStringLiteral("zdlsh")).toString();
    const QString fjbh = DBGrid2->value(QStringLiteral("fjbh")).toString();
    tryAction(this, [&] {
        itemisedReceipt(documentReceipt(m_db, zdlsh, fjbh, login().CurrentUserCode))->preview(this);
    });
}

// Page numbers follow the order of the addTab() calls, so inserting a tab means renumbering the
// cases. rb1's handler also calls this directly with 1 without changing tabs.
void TFormfjsf::pg1Change(int page)
{
    switch (page) {
    case 0:
        showBill();
        break;
    case 1:
    {
        // The chosen radio button limits the staged lines to one utility. A failed read empties
        // the grid, so lines of the other utility are not left under the wrong button.
        LeasingList l;
        if (tryAction(this, [&] { l = stagedLineList(m_db, m_local, m_unit.fjbh, rb1->isChecked() ? kElectricity : kWater); }))
            showList(DBGrid3, m_local, l);
        else
            DBGrid3->clear();
        break;
    }
    case 2: {
        // Today's date only prepares the fields for "查询"; the list loaded on opening is given no
        // dates.
        const QString today = formatDate(QDate::currentDate());
        Edit12->setText(today);
        Edit13->setText(today);
        showSettled(settledLineList(m_unit.fjbh, m_unit.fkiid));
        break;
    }
    case 3:
        // Opening prepares this year and month without a query; the grid is filled by "查询".
        Edit11->setText(QString::number(QDate::currentDate().year()));
        Edit14->setText(QString::number(QDate::currentDate().month()));
        break;
    case 4:
        tryAction(this, [&] {
            const std::optional<QSqlRecord> unit = unitRow(m_db, m_unit.fjbh);
            if (!unit)
                return;
            auto str = [&](const char *c) { return unit->value(QString::fromLatin1(c)).toString(); };
            auto date = [&](const char *c) { return formatDate(toDate(unit->value(QString::fromLatin1(c)))); };
            // A NULL number converts to 0 and is shown as such.
            auto decimal = [&](const QString &c) { return formatDecimal(unit->value(c).toDouble()); };
            Edit15->setText(str("fjbh"));
            Edit16->setText(str("fjmc"));
            Edit17->setText(str("fkxm"));
            Edit29->setText(str("rs"));
            Edit20->setText(date("ksrq"));
            Edit21->setText(date("dqrq"));
            Edit28->setText(str("zqts"));
            Edit19->setText(date("htdqrq"));
            Edit22->setText(decimal(QStringLiteral("dbds")));
            Edit23->setText(decimal(QStringLiteral("sbds")));
            Edit24->setText(str("bzsm"));
            // The unit's czlx decides which price applies: it is turned into a kind, the kind into
            // a column name, and that column of the same record is shown.
            Edit31->setText(decimal(priceColumn(priceKindOf(str("czlx")))));
            const std::optional<Money> deposit = bookingDeposit(m_db, m_unit.fjbh);
            Edit30->setText(deposit ? deposit->toString() : QString());
        });
        break;
    default:
        break;
    }
}

} // namespace tv::leasing
