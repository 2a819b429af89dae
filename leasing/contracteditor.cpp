/*
 * Builds and runs the contract edit dialog: header fields, the units let, attachments and
 * recurring fee lines. The constructor only builds and wires the form; iniClick then starts a new
 * contract, or editContract loads a stored one. form() and showForm() carry the text between
 * widgets and ContractForm, and m_filling stops the change handlers while code writes the fields.
 * Units and attachments are staged in m_local until BitBtn9Click hands them to saveContract,
 * whereas fee lines go to m_db at once. Hidden Edit3 holds the djh that ties these rows to the
 * contract, so it must be set before any list is reopened.
 */
#include "leasing/contracteditor.h"
#include "leasing/editorcontrols.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/data/docnumbers.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/regionbox.h"
#include "leasing/showlist.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/validators.h"
#include "leasing/data/schedule.h"
#include "registry/tenantscreens.h"
#include "registry/unitpickers.h"
#include "core/data/lookups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScreen>
#include <QGuiApplication>


namespace tv::leasing {

using namespace editorcontrols;

namespace {

// Shared by cbzq and cbzq2, so that cbzqChange finds each contract cycle by its text in the fee
// line box as well.
const QStringList kCycles{QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("3"),
                          QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("36")};

} // namespace

// ---- TFormxzht ---------------------------------------------------------------------------------

TFormxzht::TFormxzht(const QSqlDatabase &db, const QSqlDatabase &local, bool newContract, QWidget *parent)
    : QDialog(parent), m_db(db), m_local(local), m_newMode(newContract)
{
    setObjectName(QStringLiteral("Formxzht"));
    setWindowTitle(QStringLiteral("合同编辑管理"));
    auto edit = [this](const char *name) { return makeEdit(this, QString::fromLatin1(name)); };
    Edit1 = edit("Edit1");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    Edit5 = edit("Edit5");
    Edit10 = edit("Edit10");
    Edit6 = edit("Edit6");
    Edit7 = edit("Edit7");
    Edit8 = edit("Edit8");
    Edit15 = edit("Edit15");
    Edit16 = edit("Edit16");
    Edit17 = edit("Edit17");
    Edit18 = edit("Edit18");
    Edit21 = edit("Edit21");
    Edit22 = edit("Edit22");
    Edit23 = edit("Edit23");
    Edit24 = edit("Edit24");
    Edit25 = edit("Edit25");
    Edit20 = edit("Edit20");
    Edit19 = edit("Edit19");
    Edit26 = edit("Edit26");
    Edit27 = edit("Edit27");
    Edit29 = edit("Edit29");
    Edit30 = edit("Edit30");
    // The name is filled from the tenant picker together with the id in Edit4; typing here would
    // let the two drift apart.
    Edit5->setReadOnly(true);
    // These stay out of sight but still carry values: form() reads djh from Edit3, khbh from
    // Edit4, mpfzj from Edit19 and nzzl from Edit26.
    for (QLineEdit *e : {Edit3, Edit4, Edit19, Edit26})
        e->hide();
    for (QLineEdit *e : {Edit6, Edit8, Edit19, Edit20, Edit26})
        installNumericFilter(e);
    Edit2 = dateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn6"), true);
    Edit11 = dateField(this, QStringLiteral("Edit11"), QStringLiteral("BitBtn11"), true);
    Edit12 = dateField(this, QStringLiteral("Edit12"), QStringLiteral("BitBtn12"), true);
    Edit28 = dateField(this, QStringLiteral("Edit28"), QStringLiteral("BitBtn19"), true);
    cbzq = makeCombo(this, QStringLiteral("cbzq"), kCycles);
    ComboBox1 = makeCombo(this, QStringLiteral("ComboBox1"));
    ComboBox2 = makeCombo(this, QStringLiteral("ComboBox2"));
    ComboBox3 = makeCombo(this, QStringLiteral("ComboBox3"), {kEffective, kEnded});
    // Hidden, yet form() still takes htzt from it and showForm() puts the loaded state back, so a
    // stored state survives an edit.
    ComboBox3->hide();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMaximumHeight(2 * Memo1->fontMetrics().lineSpacing() + 14);
    // setPlainText fires textChanged again, but the second pass sees exactly 255 characters and
    // stops, so the handler does not loop.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (Memo1->toPlainText().size() > 255)
            Memo1->setPlainText(Memo1->toPlainText().left(255));
    });
    ccbb1 = new QCheckBox(QStringLiteral("启用自动计算金额"), this);
    ccbb1->setObjectName(QStringLiteral("ccbb1"));
    BitBtn7 = makeButton(this, QStringLiteral("BitBtn7"), QStringLiteral(">>>"));

    auto *header = new QGridLayout;
    header->setVerticalSpacing(3);
    int row = 0;
    // Each logical column takes two grid columns, the caption at col * 2 and the field beside it:
    // col 2 lands in grid columns 4 and 5. The lambda captures row by reference, so ++row between
    // calls moves the following fields down.
    auto put = [&](const QString &caption, QWidget *w, int col, QWidget *extra = nullptr) {
        header->addWidget(new QLabel(caption, this), row, col * 2);
        if (extra) {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(extra);
            header->addLayout(h, row, col * 2 + 1);
        } else {
            header->addWidget(w, row, col * 2 + 1);
        }
    };
    put(QStringLiteral("合同编号"), Edit1, 0);
    put(QStringLiteral("签定日期"), Edit2, 1);
    put(QStringLiteral("客户名称"), Edit5, 2, BitBtn7);
    ++row;
    put(QStringLiteral("手机号码"), Edit10, 0);
    put(QStringLiteral("租期(个月)"), Edit6, 1);
    put(QStringLiteral("起租日期"), Edit11, 2);
    ++row;
    put(QStringLiteral("止租日期"), Edit12, 0);
    put(QStringLiteral("月租金"), Edit7, 1);
    put(QStringLiteral("第一年租金"), Edit8, 2);
    ++row;
    header->addWidget(makeHint(this, QStringLiteral("(软件默认是12个月,具体租几个月要自已输入)")), row, 0, 1,
                      3);
    header->addWidget(makeHint(this, QStringLiteral("提示:输入第一年租金自动计算月租金！")), row, 3, 1, 3);
    ++row;
    // Years two to ten, in order. The first year has its own field, Edit8, hence the i + 1 in the
    // caption: i = 4 is Edit21, takes caption 5 and goes in the middle column. The nine fields
    // fill three whole rows, so row already points at a fresh line after the loop.
    const QList<QLineEdit *> later{Edit15, Edit16, Edit17, Edit18, Edit21, Edit22, Edit23, Edit24, Edit25};
    for (int i = 0; i < later.size(); ++i) {
        put(yearlyRentCaptions()[i + 1], later[i], i % 3);
        if (i % 3 == 2)
            ++row;
    }
    put(QStringLiteral("合同总金额"), Edit20, 0);
    put(QStringLiteral("押金金额"), Edit27, 1);
    auto *cycleBox = new QHBoxLayout;
    cycleBox->addWidget(cbzq);
    cycleBox->addWidget(new QLabel(QStringLiteral("月 (选择每间隔几个月收费)"), this));
    header->addWidget(new QLabel(QStringLiteral("收费周期每"), this), row, 4);
    header->addLayout(cycleBox, row, 5);
    ++row;
    put(QStringLiteral("第一责任人"), Edit29, 0);
    put(QStringLiteral("第二责任人"), Edit30, 1);
    put(QStringLiteral("安全巡检日期"), Edit28, 2);
    ++row;
    put(QStringLiteral("业务员"), ComboBox1, 0);
    put(QStringLiteral("所属区域"), ComboBox2, 1);
    header->addWidget(makeHint(this, QStringLiteral("(所属区域不能为空)")), row, 4, 1, 2);
    ++row;
    header->addWidget(new QLabel(QStringLiteral("备注"), this), row, 0);
    header->addWidget(Memo1, row, 1, 1, 5);

    auto *actions = new QHBoxLayout;
    actions->addWidget(ccbb1);
    comje = makeButton(this, QStringLiteral("comje"), QStringLiteral("计算金额"), actions);
    actions->addSpacing(12);
    actions->addWidget(makeHint(this, QStringLiteral("提示:合同信息添加好后点“保存合同”按钮！")));
    actions->addStretch();
    BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("新增"), actions);
    BitBtn9 = makeButton(this, QStringLiteral("BitBtn9"), QStringLiteral("保存合同"), actions);
    BitBtn10 = makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("打印"), actions);
    BitBtn13 = makeButton(this, QStringLiteral("BitBtn13"), QStringLiteral("返回"), actions);
    ini = makeButton(this, QStringLiteral("ini"), QStringLiteral("ini"));
    ini->hide();

    // Units.
    auto *unitsBox = new QGroupBox(QStringLiteral("出租信息"), this);
    auto *unitsLay = new QVBoxLayout(unitsBox);
    auto *unitButtons = new QHBoxLayout;
    BitBtn1 =
        makeButton(unitsBox, QStringLiteral("BitBtn1"), QStringLiteral("添加编号/位置信息"), unitButtons);
    BitBtn2 = makeButton(unitsBox, QStringLiteral("BitBtn2"), QStringLiteral("移除编号信息"), unitButtons);
    unitButtons->addStretch();
    DBGrid1 = new TGrid(unitsBox);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                         gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号")),
                         gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称")),
                         gridColumn(QStringLiteral("fjlx"), QStringLiteral("所属楼宇")),
                         gridColumn(QStringLiteral("fjmj"), QStringLiteral("面积"), 60),
                         gridColumn(QStringLiteral("fjzxqk"), QStringLiteral("朝向"), 60),
                         gridColumn(QStringLiteral("fjyt"), QStringLiteral("楼层"), 60),
                         gridColumn(QStringLiteral("bjts"), QStringLiteral("报警天数"), 60),
                         gridColumn(QStringLiteral("yzxm"), QStringLiteral("业主姓名")),
                         gridColumn(QStringLiteral("yzdh"), QStringLiteral("业主电话")),
                         gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"))});
    unitsLay->addLayout(unitButtons);
    // The grid shows only what is staged in m_local; reopenUnits refills it after each change.
    unitsLay->addWidget(DBGrid1);

    // Attachments.
    auto *filesBox = new QGroupBox(QStringLiteral("合同附件信息->>"), this);
    auto *filesLay = new QVBoxLayout(filesBox);
    auto *fileButtons = new QHBoxLayout;
    BitBtn3 = makeButton(filesBox, QStringLiteral("BitBtn3"), QStringLiteral("添加文件"), fileButtons);
    BitBtn4 = makeButton(filesBox, QStringLiteral("BitBtn4"), QStringLiteral("删除文件>>"), fileButtons);
    BitBtn18 = makeButton(filesBox, QStringLiteral("BitBtn18"), QStringLiteral("下载文件>>"), fileButtons);
    BitBtn25 = makeButton(filesBox, QStringLiteral("BitBtn25"), QStringLiteral("打开文件>>"), fileButtons);
    BitBtn5 = makeButton(filesBox, QStringLiteral("BitBtn5"), QStringLiteral("<<下载附件文件"), fileButtons);
    BitBtn5->hide();
    DBGrid2 = new TGrid(filesBox);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setColumns({gridColumn(QStringLiteral("htbh"), QStringLiteral("合同编号"), 120),
                         gridColumn(QStringLiteral("wjm"), QStringLiteral("文件名"), 120),
                         gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 200)});
    filesLay->addLayout(fileButtons);
    filesLay->addWidget(DBGrid2);

    // Fee lines.
    auto *feesBox =
        new QGroupBox(QStringLiteral("每月应交费用(添加好应收费用后，每个月会自动生成添加的费用明细)"), this);
    auto *feesLay = new QVBoxLayout(feesBox);
    auto *feeFields = new QHBoxLayout;
    ComboBox6 = makeCombo(feesBox, QStringLiteral("ComboBox6"));
    ComboBox6->setMaxVisibleItems(16);
    Edit13 = makeEdit(feesBox, QStringLiteral("Edit13"));
    cbzq2 = makeCombo(feesBox, QStringLiteral("cbzq2"), kCycles);
    Edit31 = dateField(feesBox, QStringLiteral("Edit31"), QStringLiteral("BitBtn22"), false);
    Edit32 = dateField(feesBox, QStringLiteral("Edit32"), QStringLiteral("BitBtn23"), false);
    Edit14 = makeEdit(feesBox, QStringLiteral("Edit14"));
    // Must come after BitBtn7, BitBtn1 and the fee line inputs have been created, because it binds
    // those pointers, and they are set just above.
    bindEditorFields();
    for (auto [caption, w] :
         std::initializer_list<std::pair<const char *, QWidget *>>{{"费用名称", ComboBox6},
                                                                   {"收款金额", Edit13},
                                                                   {"收费周期", cbzq2},
                                                                   {"开始日期", Edit31},
                                                                   {"结束日期", Edit32},
                                                                   {"备注说明", Edit14}}) {
        // The captions are narrow string literals, so they have to be decoded as UTF-8 to keep the
        // Chinese text intact.
        feeFields->addWidget(new QLabel(QString::fromUtf8(caption), feesBox));
        feeFields->addWidget(w);
    }
    // The buttons stand beside the lines, so that the lines keep the height for several rows.
    auto *feeButtons = new QVBoxLayout;
    BitBtn16 = makeButton(feesBox, QStringLiteral("BitBtn16"), QStringLiteral("保存"), feeButtons);
    BitBtn17 = makeButton(feesBox, QStringLiteral("BitBtn17"), QStringLiteral("删除>>"), feeButtons);
    BitBtn24 = makeButton(feesBox, QStringLiteral("BitBtn24"), QStringLiteral("修改"), feeButtons);
    QLabel *feeHint = makeHint(feesBox, QStringLiteral("提示：所有合同数据输好后，点“保存合同”按钮！"));
    feeHint->setWordWrap(true);
    feeHint->setFixedWidth(150);
    feeButtons->addWidget(feeHint);
    feeButtons->addStretch();
    DBGrid3 = new TGrid(feesBox);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->setColumns({gridColumn(QStringLiteral("fymc"), QStringLiteral("费用名称"), 120),
                         gridColumn(QStringLiteral("je"), QStringLiteral("周期金额")),
                         gridColumn(QStringLiteral("zqyf"), QStringLiteral("收费周期(月)")),
                         gridColumn(QStringLiteral("ksrq"), QStringLiteral("开始日期"), 100),
                         gridColumn(QStringLiteral("jsrq"), QStringLiteral("结束日期"), 100),
                         gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 160)});
    feesLay->addLayout(feeFields);
    auto *feeList = new QHBoxLayout;
    feeList->addWidget(DBGrid3, 1);
    feeList->addLayout(feeButtons);
    feesLay->addLayout(feeList, 1);

    // The lists share the height left below the fields by their stretch, not by their size hints.
    for (TGrid *g : {DBGrid1, DBGrid2, DBGrid3})
        g->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto *lower = new QHBoxLayout;
    lower->addWidget(unitsBox, 3);
    lower->addWidget(filesBox, 2);
    // The form scrolls inside the dialog, so that every field is reached on a 1366x768 screen.
    auto *body = new QWidget;
    // Adding the nested layouts moves their widgets from the dialog to body, although many were
    // created with the dialog as parent. That is what makes them scroll. Widgets in no layout,
    // such as the hidden edits, stay children of the dialog.
    auto *lay = new QVBoxLayout(body);
    lay->addLayout(header);
    lay->addLayout(actions);
    lay->addWidget(makeHint(this, QStringLiteral("提示：合同填好后，要收租金,请请在软件里找到“租金收费管理”"
                                                 "进入租金收费管理后就可以收租金了！")));
    lay->addLayout(lower, 3);
    lay->addWidget(feesBox, 4);
    // The whole form fits a 1366x768 screen; a smaller one scrolls it.
    body->setMinimumHeight(680);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of body, which was created without a parent.
    scroll->setWidget(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // primaryScreen() can be null when no screen is attached, so a fixed size stands in for it.
    const QRect avail = QGuiApplication::primaryScreen()
                            ? QGuiApplication::primaryScreen()->availableGeometry()
                            : QRect(0, 0, 1366, 768);
    // With the fallback of 1366x768 this gives 1120 by 728, which still leaves room for the body's
    // minimum height of 680 without scrolling.
    resize(std::min(1120, avail.width()), std::min(840, avail.height() - 40));

    // The amounts follow the term, the rents and the start date.
    for (QLineEdit *e : {Edit6, Edit8})
        connect(e, &QLineEdit::textChanged, this, &TFormxzht::termChanged);
    // A cleared start date is skipped because termChanged would put today's date in its place
    // while the user is still about to type a new one.
    connect(Edit11->edit(), &QLineEdit::textChanged, this, [this] {
        if (!Edit11->text().trimmed().isEmpty())
            termChanged();
    });
    // These fields leave the dates alone, so they only recalculate. calculate writes back into
    // some of them through showForm, and m_filling keeps that from starting another round.
    for (QLineEdit *e :
         {Edit15, Edit16, Edit17, Edit18, Edit21, Edit22, Edit23, Edit24, Edit25, Edit20, Edit26})
        connect(e, &QLineEdit::textChanged, this, [this] { calculate(false); });
    connect(comje, &QPushButton::clicked, this, &TFormxzht::comjeClick);
    // clicked, not toggled: the setChecked calls in the constructor and in showEvent must not
    // write the settings file.
    connect(ccbb1, &QCheckBox::clicked, this, &TFormxzht::ccbb1Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TFormxzht::BitBtn7Click);
    // The visible button and the hidden ini button share one handler, so both start a new contract
    // in the same way.
    connect(BitBtn8, &QPushButton::clicked, this, &TFormxzht::iniClick);
    connect(ini, &QPushButton::clicked, this, &TFormxzht::iniClick);
    connect(BitBtn9, &QPushButton::clicked, this, &TFormxzht::BitBtn9Click);
    connect(BitBtn13, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormxzht::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormxzht::BitBtn2Click);
    connect(ComboBox6, &QComboBox::currentTextChanged, this, &TFormxzht::ComboBox6Change);
    // Connected without a look at m_filling, so the fee line cycle follows the contract cycle even
    // when showForm or iniClick sets it.
    connect(cbzq, &QComboBox::currentTextChanged, this, &TFormxzht::cbzqChange);
    connect(BitBtn16, &QPushButton::clicked, this, &TFormxzht::BitBtn16Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TFormxzht::BitBtn17Click);
    connect(BitBtn24, &QPushButton::clicked, this, &TFormxzht::BitBtn24Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormxzht::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormxzht::BitBtn4Click);
    connect(BitBtn18, &QPushButton::clicked, this, &TFormxzht::BitBtn18Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormxzht::BitBtn5Click);
    connect(BitBtn25, &QPushButton::clicked, this, &TFormxzht::BitBtn25Click);
    ccbb1->setChecked(GlobalSettings && GlobalSettings->straujs == kYes);
    buildPrintMenu();
}

// Reads the setting again at each show, because it may have changed since the dialog was built.
void TFormxzht::showEvent(QShowEvent *e)
{
    ccbb1->setChecked(GlobalSettings && GlobalSettings->straujs == kYes);
    QDialog::showEvent(e);
}

// Stores the tick in the shared settings. calculate and BitBtn9Click read the setting and not the
// box, so the new choice counts from the next calculation on; ticking the box does not recalculate
// by itself.
void TFormxzht::ccbb1Click()
{
    if (!GlobalSettings)
        return;
    GlobalSettings->straujs = ccbb1->isChecked() ? kYes : kNo;
    // The value in memory is assigned before the write, so when the file cannot be saved the user
    // gets a message and the choice still holds for the running program.
    if (!GlobalSettings->SaveSettings())
        ui::error(this, QStringLiteral("设置文件不能保存：%1").arg(GlobalSettings->path()));
}

// Ties widgets to the field keys that errors carry: BitBtn1Click, for example, raises kEnd, which
// belongs to Edit12. Where the value sits in a hidden edit or a grid, the key goes to the button
// that changes it, so kTenantId is on BitBtn7 and kUnits on BitBtn1.
void TFormxzht::bindEditorFields()
{
    using namespace fields;
    bindFields({{Edit1, kNumber},
                {Edit2->edit(), kSigned},
                {Edit5, kTenantName},
                {BitBtn7, kTenantId},
                {Edit11->edit(), kStart},
                {Edit12->edit(), kEnd},
                {ComboBox2, kRegion},
                {cbzq, kCycle},
                {Edit20, kTotal},
                {Edit7, kMonthlyRent},
                {Edit6, kTerm},
                {Edit28->edit(), kInspection},
                {Edit27, kDepositAmount},
                {Edit19, kDailyRate},
                {BitBtn1, kUnits},
                {ComboBox6, kFeeLineName},
                {Edit13, kFeeLineAmount},
                {cbzq2, kFeeLineCycle},
                {Edit31->edit(), kFeeLineStart},
                {Edit32->edit(), kFeeLineEnd}});
    // Index 0 is the first year and index 9 the tenth. The same order is repeated in form() and
    // showForm(); a change in one must be made in all three, or rents move to other years.
    QLineEdit *rents[10] = {Edit8, Edit15, Edit16, Edit17, Edit18, Edit21, Edit22, Edit23, Edit24, Edit25};
    for (int i = 0; i < 10; ++i)
        bindField(rents[i], yearlyRent(i));
}

// Copies the raw text of the widgets without parsing or checking it, so a half-typed number or an
// empty date passes through to computeAmounts or saveContract unchanged.
ContractForm TFormxzht::form() const
{
    ContractForm f;
    f.htbh = Edit1->text();
    f.drq = Edit2->text();
    f.djh = Edit3->text();
    f.khbh = Edit4->text();
    f.khxm = Edit5->text();
    f.khdh = Edit10->text();
    f.yfs = Edit6->text();
    f.ksrq = Edit11->text();
    f.jsrq = Edit12->text();
    f.yzj = Edit7->text();
    const QLineEdit *rents[10] = {Edit8,  Edit15, Edit16, Edit17, Edit18,
                                  Edit21, Edit22, Edit23, Edit24, Edit25};
    for (size_t i = 0; i < 10; ++i)
        f.zje[i] = rents[i]->text();
    f.htzje = Edit20->text();
    f.mpfzj = Edit19->text();
    f.nzzl = Edit26->text();
    f.yjje = Edit27->text();
    f.firstr = Edit29->text();
    f.twor = Edit30->text();
    f.zqyf = cbzq->currentText();
    f.xjrq = Edit28->text();
    f.ywy = ComboBox1->currentText();
    f.ssqy = ComboBox2->currentText();
    f.htzt = ComboBox3->currentText();
    f.bzsm = Memo1->toPlainText();
    return f;
}

// Writes a ContractForm back into the widgets. ssqy is not written here, so editContract selects
// the region itself after the call.
void TFormxzht::showForm(const ContractForm &f)
{
    // The former value is restored at the end instead of false, so that a call made while a caller
    // is already filling does not switch the handlers back on too early.
    const bool was = m_filling;
    m_filling = true;
    // Unchanged text is left alone because setText moves the cursor to the end. Since calculate
    // comes here on each keystroke, the user could otherwise not edit in the middle of a number.
    auto set = [](QLineEdit *e, const QString &t) {
        if (e->text() != t)
            e->setText(t);
    };
    set(Edit1, f.htbh);
    Edit2->setText(f.drq);
    set(Edit3, f.djh);
    set(Edit4, f.khbh);
    set(Edit5, f.khxm);
    set(Edit10, f.khdh);
    set(Edit6, f.yfs);
    Edit11->setText(f.ksrq);
    Edit12->setText(f.jsrq);
    set(Edit7, f.yzj);
    QLineEdit *rents[10] = {Edit8, Edit15, Edit16, Edit17, Edit18, Edit21, Edit22, Edit23, Edit24, Edit25};
    for (size_t i = 0; i < 10; ++i)
        set(rents[i], f.zje[i]);
    set(Edit20, f.htzje);
    set(Edit19, f.mpfzj);
    set(Edit26, f.nzzl);
    set(Edit27, f.yjje);
    set(Edit29, f.firstr);
    set(Edit30, f.twor);
    selectText(cbzq, f.zqyf);
    Edit28->setText(f.xjrq);
    selectText(ComboBox1, f.ywy);
    selectText(ComboBox3, f.htzt);
    // The same guard as for the line edits: setPlainText would reset the cursor and the undo
    // history of the remark.
    if (Memo1->toPlainText() != f.bzsm)
        Memo1->setPlainText(f.bzsm);
    m_filling = was;
}

// Works on a copy of the form and shows it only when computeAmounts succeeds, so a failure leaves
// the typed values as they are. With loud false the failure is kept quiet, since input is often
// incomplete while typing; the button passes true to have it reported.
void TFormxzht::calculate(bool loud)
{
    if (m_filling)
        return;
    ContractForm f = form();
    // The area comes from the units staged in m_local, so the result depends on the unit list as
    // well as on the fields.
    if (tryAction(
            this,
            [&] { computeAmounts(f, stagedArea(m_local), GlobalSettings && GlobalSettings->straujs == kYes); },
            {.quiet = !loud}))
        showForm(f);
}

void TFormxzht::comjeClick()
{
    calculate(true);
}

// Runs when the term, the first year's rent or the start date changes. It derives the end date
// from start and term, then recalculates the amounts.
void TFormxzht::termChanged()
{
    if (m_filling)
        return;
    bool ok = false;
    const double term = parseDecimal(Edit6->text(), &ok);
    // An empty, unreadable or zero term leaves the end date as it is, so a date entered by hand is
    // not overwritten.
    if (ok && !Edit6->text().trimmed().isEmpty() && term != 0) {
        QDate start = parseDate(Edit11->text(), &ok);
        if (ok) {
            // Both setDate calls change fields, and a new start date would call this method again
            // through the Edit11 handler. The flag has to be false again before calculate below,
            // which returns at once while it is set.
            m_filling = true;
            // A start date can pass parsing and still be no valid date; today then takes its
            // place, so that an end date can be worked out.
            if (!start.isValid()) {
                start = QDate::currentDate();
                Edit11->setDate(start);
            }
            // The term is cut to whole months: 12.5 counts as 12.
            Edit12->setDate(endFromTerm(start, int(term)));
            m_filling = false;
        }
    }
    calculate(false);
}

// Resets the dialog for a new contract. It runs from the button and again after each contract
// added by BitBtn9Click, so it must clear the widgets as well as the staged rows.
void TFormxzht::iniClick()
{
    m_read = RowVersion(); // a new contract: nothing stored was read
    // Without the flag, clearing the term and rents and setting the start date would each run the
    // calculation on a half-cleared form.
    m_filling = true;
    const QDate today = QDate::currentDate();
    Edit1->clear();
    Edit2->setDate(today);
    QString number;
    // If no number can be drawn, the error is shown and number stays empty, so both edits below
    // end up blank.
    tryAction(this, [&] { number = NextContractAutoNumber(m_db, login().CurrentUserId, today); });
    // Both start from the same number, but only Edit1 is visible and can be changed by the user.
    // Edit3 keeps the djh under which units, attachments and fee lines are filed.
    Edit3->setText(number);
    Edit1->setText(number);
    Edit1->setReadOnly(false);
    for (QLineEdit *e :
         {Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit13, Edit14, Edit10, Edit15, Edit16, Edit17,
          Edit18, Edit21, Edit22, Edit23, Edit24, Edit25, Edit19, Edit27, Edit29, Edit30})
        e->clear();
    Memo1->clear();
    Edit11->setDate(today);
    Edit12->setText(QString());
    Edit31->setText(QString());
    Edit32->setText(QString());
    cbzq->setCurrentIndex(-1);
    m_filling = false;
    fillRegionBox(this, ComboBox2, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::Nothing,
                  {kAllRegions});
    tryAction(this, [&] {
        // Has to come before the lists are reopened below; otherwise they would show the units and
        // attachments of the previous contract.
        clearStaging(m_local);
        ComboBox1->clear();
        ComboBox1->addItems(salesmen(m_db));
        ComboBox1->setCurrentIndex(-1);
        // addItems on an empty box selects the first entry, which would run ComboBox6Change and
        // look up a price nobody asked for.
        ComboBox6->blockSignals(true);
        ComboBox6->clear();
        ComboBox6->addItems(feeNames(m_db));
        ComboBox6->setCurrentIndex(-1);
        ComboBox6->blockSignals(false);
    });
    reopenUnits();
    reopenAttachments();
    reopenFeeLines();
    // Goes from no selection to the first cycle, \"1\", and that change also sets cbzq2 through
    // cbzqChange.
    cbzq->setCurrentIndex(0);
    calculate(false);
}

// Loads the stored contract djh, with its units and attachments staged in m_local and its version
// noted in m_read. Returns false, with the fields and m_newMode untouched, when loading fails or
// no such contract exists. The choice lists of ComboBox1, ComboBox2 and ComboBox6 are filled in
// iniClick, not here.
bool TFormxzht::editContract(const QString &djh)
{
    std::optional<QSqlRecord> r;
    if (!tryAction(this, [&] { r = stageStoredContract(m_db, m_local, djh, &m_read); }))
        return false;
    if (!r)
        return false;
    m_newMode = false;
    ContractForm f;
    // Each helper turns a column into the text that the widgets use: amounts go through Money,
    // plain numbers through formatDecimal, dates through formatDate.
    auto text = [&](const char *c) { return r->value(QString::fromLatin1(c)).toString(); };
    auto amount = [&](const char *c) { return Money::fromDb(r->value(QString::fromLatin1(c))).toString(); };
    auto number = [&](const char *c) { return formatDecimal(r->value(QString::fromLatin1(c)).toDouble()); };
    auto day = [&](const char *c) { return formatDate(toDate(r->value(QString::fromLatin1(c)))); };
    f.djh = text("djh");
    f.htbh = text("htbh");
    f.drq = day("drq");
    f.khbh = text("khbh");
    f.khxm = text("khxm");
    f.khdh = text("khdh");
    f.yfs = number("yfs");
    f.ksrq = day("ksrq");
    f.jsrq = day("jsrq");
    f.yzj = amount("yzj");
    f.zje[0] = amount("zje");
    // The first year's column is called zje without a number, so the loop starts at 2: zje2 goes
    // to index 1 and zje10 to index 9.
    for (int i = 2; i <= 10; ++i)
        f.zje[size_t(i - 1)] = Money::fromDb(r->value(QStringLiteral("zje%1").arg(i))).toString();
    f.htzje = amount("htzje");
    f.mpfzj = number("mpfzj");
    // Not taken from the stored row; each edit starts with 0 in the hidden Edit26.
    f.nzzl = QStringLiteral("0");
    f.yjje = amount("yjje");
    f.firstr = text("firstr");
    f.twor = text("twor");
    f.zqyf = text("zqyf");
    f.xjrq = day("xjrq");
    f.ywy = text("ywy");
    f.ssqy = text("ssqy");
    f.htzt = text("htzt");
    f.bzsm = text("bzsm");
    showForm(f);
    selectText(ComboBox2, f.ssqy);
    // A stored contract keeps its number; only iniClick makes the field writable again.
    Edit1->setReadOnly(true);
    reopenUnits();
    reopenAttachments();
    reopenFeeLines();
    // showForm suppressed the change handlers, so the calculation has to be started here.
    calculate(false);
    return true;
}

// Gives the staged units as one text. The text is empty when the read fails, after the error has
// been shown.
QString TFormxzht::ContractUnitList()
{
    QString text;
    tryAction(this, [&] { text = unitListText(stagedUnits(m_local)); });
    return text;
}

void TFormxzht::setRegion(const QString &region)
{
    selectText(ComboBox2, region);
}

void TFormxzht::reopenUnits()
{
    tryAction(this, [&] { showList(DBGrid1, m_local, stagedUnitList()); });
}

void TFormxzht::reopenAttachments()
{
    tryAction(this, [&] { showList(DBGrid2, m_local, stagedAttachmentList()); });
}

// Unlike the other two lists this one reads m_db, because fee lines are stored as soon as they are
// entered. It finds them by the djh in Edit3.
void TFormxzht::reopenFeeLines()
{
    tryAction(this, [&] { showList(DBGrid3, m_db, feeLineList(Edit3->text())); });
}

// ---- Tenant and units ---------------------------------------------------------------------

void TFormxzht::BitBtn7Click()
{
    // Cancelling the picker returns nothing and keeps the tenant already on the form.
    const auto t = registry::TFormdcfkxx::choose(this, m_db, registry::allTenants(RegionLimit::current()));
    if (!t)
        return;
    Edit5->setText(t->fkxm);
    Edit4->setText(QString::number(t->iid));
    // sjhm is preferred, and dhhm is used only when sjhm is empty.
    Edit10->setText(!t->sjhm.isEmpty() ? t->sjhm : t->dhhm);
    Edit6->setFocus();
}

// Works out the rate in Edit19 anew after a unit was staged or removed. The caller must change the
// staging first, because the area is read from it here. It needs the end date and does nothing
// without one.
void TFormxzht::areaRateAfterUnitChange(bool removal)
{
    if (Edit12->text().trimmed().isEmpty())
        return;
    bool ok1 = false, ok2 = false;
    const QDate start = parseDate(Edit11->text(), &ok1);
    const QDate end = parseDate(Edit12->text(), &ok2);
    if (!ok1 || !ok2) {
        ui::warning(this, QStringLiteral("起租日期或止租日期不是正确的日期（格式为yyyy-mm-dd）！"));
        return;
    }
    // An empty total counts as 0. Writing it also fires the Edit20 handler, so a quiet calculation
    // runs before the total is read below.
    if (Edit20->text().trimmed().isEmpty())
        Edit20->setText(QStringLiteral("0"));
    bool ok = false;
    const Money total = Money::parse(Edit20->text(), &ok);
    const double area = stagedArea(m_local);
    m_filling = true;
    // Without a rate, or with a total that cannot be parsed, the old value stays. The exception is
    // the removal of the last area, where the old rate would refer to units that are gone and is
    // set to 0.
    if (const auto rate = areaRate(total, area, start, end); rate && ok)
        Edit19->setText(formatDecimal(*rate));
    else if (removal && area == 0)
        Edit19->setText(QStringLiteral("0"));
    m_filling = false;
}

// Adds a unit to the staging. The end date is asked for first, because areaRateAfterUnitChange
// needs it to work out the rate.
void TFormxzht::BitBtn1Click()
{
    if (Edit12->text().trimmed().isEmpty()) {
        showFailure(this, FieldError(QStringLiteral("止租日期不能为空！"), fields::kEnd));
        return;
    }
    tryAction(this, [this] {
        // Only units not let, within the operator's region limit, are on offer. The check for rows
        // comes first, so that the user gets a message instead of an empty picker.
        UnitListFilter free(RegionLimit::current());
        free.state = UnitListFilter::State::NotLet;
        if (!hasRows(m_db, unitListQuery(free))) {
            ui::information(this, QStringLiteral("没有您需要查询的数据！"));
            return;
        }
        const auto unit = TFormdcfjxx::pick(this, m_db, true);
        if (!unit)
            return;
        // The contract takes over the region of the unit picked last, even when stageUnit returns
        // false and nothing is added.
        setRegion(unit->value(QStringLiteral("ssqy")).toString());
        // The rate is worked out again only if the staging really changed; the list is reopened in
        // either case.
        if (stageUnit(m_local, *unit, Edit3->text(), Edit1->text()))
            areaRateAfterUnitChange(false);
        reopenUnits();
    });
}

void TFormxzht::BitBtn2Click()
{
    const QVariant key = DBGrid1->currentKey();
    if (DBGrid1->rowCount() == 0 || !key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除您选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    // The unit is released in the main database when the contract is saved.
    tryAction(this, [&] {
        unstageUnit(m_local, key.toLongLong());
        reopenUnits();
        // Comes after unstageUnit so that the area no longer includes the removed unit; true
        // allows the rate to fall to 0.
        areaRateAfterUnitChange(true);
    });
}

// ---- The save ----------------------------------------------------------------------------------

void TFormxzht::BitBtn9Click()
{
    // Sends the form and the staged rows to saveContract in one call; until then neither units nor
    // attachments have reached the main database.
    ContractForm f = form();
    SaveContext ctx;
    ctx.newMode = m_newMode;
    ctx.autoAmounts = GlobalSettings && GlobalSettings->straujs == kYes;
    ctx.planInspections = GlobalSettings && GlobalSettings->s_scxj == kYes;
    ctx.op = Operator::current();
    // The version noted by editContract, or the blank one set by iniClick, goes with the save. The
    // fee line methods pass the same object, so all writes from this dialog share one version.
    ctx.read = &m_read;
    // Lets saveContract put its questions to the user without knowing about this dialog.
    ctx.confirm = [this](const QString &q) { return ui::question(this, q, QStringLiteral("询问")); };
    SaveResult result = SaveResult::Cancelled;
    // Caught here and not left to tryAction, because the form has to be shown again before the
    // message appears.
    try {
        result = saveContract(m_db, f, stagedUnits(m_local), stagedAttachments(m_local), ctx);
    } catch (const Error &e) {
        // saveContract works on f directly, so the fields are refreshed to match it even after an
        // error.
        showForm(f);
        showFailure(this, e);
        return;
    }
    showForm(f);
    // The dialog stays open with the input and the staged rows in place, so the user can go on
    // editing.
    if (result == SaveResult::Cancelled)
        return;
    // Changing a contract closes the dialog, while adding one keeps it open and starts the next
    // blank contract.
    if (result == SaveResult::Changed) {
        ui::information(this, QStringLiteral("修改成功！"));
        accept();
        return;
    }
    ui::information(this, QStringLiteral("新增成功！"));
    iniClick();
}

// ---- Fee lines ---------------------------------------------------------------------------------

void TFormxzht::ComboBox6Change()
{
    // An empty name comes from clearing the selection, as iniClick and BitBtn16Click do; the
    // amount then goes too. Any other name replaces the amount, including one typed by hand, with
    // the price on file.
    const QString name = ComboBox6->currentText();
    if (name.isEmpty()) {
        Edit13->clear();
        return;
    }
    tryAction(this, [&] { Edit13->setText(feePrice(m_db, name)); });
}

// Proposes the contract's cycle for the next fee line: choosing 3 in cbzq selects 3 in cbzq2. The
// user may still pick another one there, as nothing is copied back.
void TFormxzht::cbzqChange()
{
    if (cbzq->currentText().isEmpty())
        cbzq2->setCurrentIndex(-1);
    else
        cbzq2->setCurrentIndex(cbzq2->findText(cbzq->currentText()));
}

// Stores the fee line in the main database right away, without waiting for the contract to be
// saved.
void TFormxzht::BitBtn16Click()
{
    tryAction(this, [this] {
        // Checks and converts the typed text. If it fails, tryAction reports it and nothing is
        // stored.
        FeeLine l = checkFeeLine(ComboBox6->currentText(), Edit13->text(), cbzq2->currentText(),
                                 Edit31->text(), Edit32->text(), Edit14->text());
        // A zero amount is allowed but must be confirmed; the return leaves only the lambda, with
        // the input untouched.
        if (l.je.isZero() &&
            !ui::question(this, QStringLiteral("收款金额为0,您确定要保存吗？"), QStringLiteral("询问")))
            return;
        l.djh = Edit3->text();
        l.htbh = Edit1->text().trimmed();
        saveFeeLine(m_db, l, Operator::current(), &m_read);
        reopenFeeLines();
        // The inputs are cleared only after the line has been stored, so a failed save keeps what
        // was typed. cbzq2 is left as it is for the next line.
        ComboBox6->setCurrentIndex(-1);
        Edit13->clear();
        Edit14->clear();
        Edit31->setText(QString());
        Edit32->setText(QString());
    });
}

// Deletes the line from the main database at once; unlike the removal of a unit or an attachment,
// this does not wait for the contract save.
void TFormxzht::BitBtn17Click()
{
    const QVariant key = DBGrid3->currentKey();
    if (DBGrid3->rowCount() == 0 || !key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    tryAction(this, [&] {
        deleteFeeLine(m_db, key.toLongLong(), Edit1->text().trimmed(), Operator::current(), &m_read);
        reopenFeeLines();
    });
}

void TFormxzht::BitBtn24Click()
{
    const QVariant key = DBGrid3->currentKey();
    if (DBGrid3->rowCount() == 0 || !key.isValid())
        return;
    tryAction(this, [&] {
        // Reads the lines afresh instead of using the grid's text, so the dialog starts from the
        // stored values. If the selected line has been deleted meanwhile, the method ends without
        // a change.
        const QList<FeeLine> lines = feeLines(m_db, Edit3->text());
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const FeeLine &l) { return l.iid == key.toLongLong(); });
        if (it == lines.end())
            return;
        TFormxgzqje dlg(feeNames(m_db), this);
        dlg.setLine(*it);
        // Lines are told apart by iid, not by name. The line's own name therefore stays out of the
        // list and can be kept, while a second line of the same name still counts.
        QStringList others;
        for (const FeeLine &l : lines)
            if (l.iid != it->iid)
                others << l.fymc;
        dlg.setOtherNames(others);
        if (dlg.exec() != QDialog::Accepted)
            return;
        updateFeeLine(m_db, it->iid, dlg.line(), Operator::current(), &m_read);
        reopenFeeLines();
    });
}

// ---- Attachments -------------------------------------------------------------------------------

void TFormxzht::BitBtn3Click()
{
    TFormxzddwj dlg(Edit1->text().trimmed(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The file is read and staged in m_local under the djh from Edit3. The list is reopened only
    // on success; a failure is reported with the options from uploadFailure.
    if (!tryAction(
            this,
            [&] {
                const Attachment a = attachmentFromFile(dlg.epath->text(), dlg.Edit2->text(),
                                                        dlg.Memo1->toPlainText(), dlg.Edit1->text(), Edit3->text());
                stageAttachment(m_local, a);
            },
            uploadFailure()))
        return;
    reopenAttachments();
}

// Fetches the selected attachment from the staging, so files added but not yet saved can be opened
// or downloaded too. It returns nothing when no row is selected or the read fails.
std::optional<Attachment> TFormxzht::currentAttachment()
{
    const QVariant key = DBGrid2->currentKey();
    if (DBGrid2->rowCount() == 0 || !key.isValid())
        return std::nullopt;
    std::optional<Attachment> a;
    tryAction(this, [&] { a = stagedAttachment(m_local, key.toLongLong()); });
    return a;
}

void TFormxzht::BitBtn4Click()
{
    const QVariant key = DBGrid2->currentKey();
    if (DBGrid2->rowCount() == 0 || !key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    // Only the staged row goes; the stored copy changes when the contract is saved.
    tryAction(this, [&] {
        unstageAttachment(m_local, key.toLongLong());
        reopenAttachments();
    });
}

// Returns what saveAttachmentAs gives back, or an empty string when there is no attachment to
// save. The two download buttons differ only in showFolder.
QString TFormxzht::download(bool showFolder)
{
    const auto a = currentAttachment();
    return a ? saveAttachmentAs(this, *a, showFolder) : QString();
}

void TFormxzht::BitBtn18Click()
{
    download(true);
}

// Its button is hidden in the constructor, so a user does not reach this variant by clicking.
void TFormxzht::BitBtn5Click()
{
    download(false);
}

void TFormxzht::BitBtn25Click()
{
    // Without a selected attachment nothing happens, and no message is shown.
    if (const auto a = currentAttachment())
        openAttachment(this, *a);
}

} // namespace tv::leasing
