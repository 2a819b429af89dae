/*
 * Runs the charge management screens from one class: flags of the charge kind decide which
 * filters, buttons, columns and texts are built, and the same handlers then serve each kind. A
 * query turns the filter fields into a ChargeFilter kept in m_lastFilter; totals, notices, batch
 * marking and tick-all work from that stored filter, not from what the fields say later. Ticks are
 * held by document number in m_ticks, outside the grid. The list's current row drives the sub-list
 * and login().CurrentRowKey, through which afterDialog() finds its line again once the list has
 * been read anew.
 */
#include "billing/chargescreens.h"

#include "billing/chargecolumns.h"
#include "billing/collectdialogs.h"
#include "billing/formfields.h"
#include "billing/data/markpaid.h"
#include "billing/paymentdialogs.h"
#include "billing/receipts.h"
#include "core/base/error.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/data/lookups.h"
#include "core/grid/batch.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "core/ui/regionbox.h"
#include "core/ui/statusbar.h"
#include "leasing/contractpicker.h"
#include "registry/data/unitdata.h"
#include "report/report.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace tv::billing {

// build() has to come first: it creates the fields and sets their default dates, year and month,
// and the query that follows reads them through filter(). The screen therefore opens with a list
// already read for those defaults.
ChargeScreen::ChargeScreen(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                           QWidget *parent)
    : ChildScreen(kindInfo(kind).screenName, kindInfo(kind).screenTitle, true, parent),
      m_db(db), m_local(local), m_kind(kind), m_info(kindInfo(kind))
{
    build();
    BitBtn3Click();
}

void ChargeScreen::build()
{
    // These flags steer the rest of build(). Several can hold at once: other and utility pick
    // variants inside the branches that property opens, so the order of the tests below matters.
    // Testing property before other, for instance, would give the other-charge screen the menu
    // meant for the fee screens.
    const bool rent = m_info.rentPeriod;
    const bool deposit = m_info.refunds;
    // The metered and other-charge screens are built like the fee screen, with their own
    // captions, columns and buttons; areaFee is the fee screen itself.
    const bool utility = m_info.metered;
    const bool other = m_info.wholeAmount;
    const bool areaFee = m_info.byArea;
    const bool property = m_info.feeScreen();
    QVBoxLayout *outer = nullptr;
    if (rent) {
        // The rent screen holds the list on its first tab; the totals tabs follow (TFormzjcx).
        auto *top = new QVBoxLayout(this);
        top->setContentsMargins(0, 0, 0, 0);
        pg1 = new QTabWidget(this);
        pg1->setObjectName(QStringLiteral("pg1"));
        top->addWidget(pg1);
        auto *page = new QWidget(pg1);
        page->setObjectName(QStringLiteral("TabSheet1"));
        pg1->addTab(page, QStringLiteral("租金收费管理"));
        outer = new QVBoxLayout(page);
    } else {
        outer = new QVBoxLayout(this);
    }
    auto *filters = new QGridLayout;
    outer->addLayout(filters);
    // Counts the caption and field pairs placed so far. Six pairs fill a row and each pair takes
    // two grid columns, so pos 7 lands in row 7 / 6 = 1, with its caption in column (7 % 6) * 2 =
    // 2 and its field in column 3.
    int pos = 0;
    const auto add = [&](const QString &caption, QWidget *w) {
        filters->addWidget(new QLabel(caption, this), pos / 6, (pos % 6) * 2);
        filters->addWidget(w, pos / 6, (pos % 6) * 2 + 1);
        ++pos;
    };
    // The first item is not a number on purpose of the query: filter() converts the text with
    // toInt(), and where that fails it sets no month. Items added here must keep to that, a plain
    // number or a text that does not convert.
    QStringList months{QStringLiteral("所有")};
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    yearEdit = makeEdit(this, property ? QStringLiteral("Edit5") : QStringLiteral("Edit6"), 4);
    // The year takes digits only (a typed year that is not a number is refused at the query).
    yearEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), yearEdit));
    monthBox = filterCombo(this, property ? QStringLiteral("ComboBox4") : QStringLiteral("cbyf"), months);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit4 = makeEdit(this, QStringLiteral("Edit4"));
    rb1 = new QRadioButton(property ? QStringLiteral("登记日期从") : QStringLiteral("按登记日期"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->setChecked(true);
    rb2 = new QRadioButton(property ? QStringLiteral("收费日期从") : QStringLiteral("按收费日期"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    Edit2 = makeDateField(this, QStringLiteral("Edit2"), QStringLiteral("BitBtn1"));
    Edit3 = makeDateField(this, QStringLiteral("Edit3"), QStringLiteral("BitBtn2"));
    bindFields({{Edit2->edit(), QStringLiteral("date_from")}, {Edit3->edit(), QStringLiteral("date_to")}});
    ComboBox1 = filterCombo(this, QStringLiteral("ComboBox1"), {});
    ComboBox2 = filterCombo(this, QStringLiteral("ComboBox2"), {});
    ComboBox3 = filterCombo(this, QStringLiteral("ComboBox3"),
                            deposit || other
                                ? QStringList{QStringLiteral("所有"), kYes, kNo}
                                : QStringList{QStringLiteral("所有"), kYes, kNo, QStringLiteral("部分收款")});
    // This empty item is a choice of its own, not a blank default: filter() maps it to
    // PaidState::Empty when the kind has refunds. The other texts go through paidStateFromText().
    if (deposit)
        ComboBox3->addItem(QString());
    cbskfs = filterCombo(this, QStringLiteral("cbskfs"), QStringList{QStringLiteral("所有")} + lookups::paymentMethods());
    add(other      ? QStringLiteral("费用所属年份")
        : property ? QStringLiteral("所属年份")
                   : QStringLiteral("年份"),
        yearEdit);
    add(other      ? QStringLiteral("费用所属月份")
        : property ? QStringLiteral("所属月份")
                   : QStringLiteral("月份"),
        monthBox);
    {
        // The number field and its lookup button share one cell of the filter grid, so together
        // they count as a single pair for pos.
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(Edit1);
        contractButton = new QToolButton(box);
        contractButton->setObjectName(rent ? QStringLiteral("BitBtn9") : QStringLiteral("BitBtn11"));
        contractButton->setText(QStringLiteral(">>>"));
        h->addWidget(contractButton);
        add(QStringLiteral("输入合同编号"), box);
        // Just fills in the contract number; the list stays as it is until the query button is
        // pressed. ComboBox1 is passed so that the lookup also keeps to the region chosen there,
        // which is why the box is created before it is placed.
        connect(contractButton, &QToolButton::clicked, this, [this] { lookupContract(Edit1, ComboBox1); });
    }
    add(QStringLiteral("用户姓名"), Edit4);
    // The two radio buttons take the caption and the field cell of one pair, so pos advances once
    // for both. They exclude each other because they share a parent widget, and filter() needs to
    // read rb2 alone.
    filters->addWidget(rb1, pos / 6, (pos % 6) * 2);
    filters->addWidget(rb2, pos / 6, (pos % 6) * 2 + 1);
    ++pos;
    {
        // Label2 names the date the range applies to.
        auto *label = new QLabel(deposit    ? QStringLiteral("日期从")
                                 : property ? QStringLiteral("从")
                                            : QStringLiteral("登记日期从"),
                                 this);
        label->setObjectName(QStringLiteral("Label2"));
        filters->addWidget(label, pos / 6, (pos % 6) * 2);
        filters->addWidget(Edit2, pos / 6, (pos % 6) * 2 + 1);
        ++pos;
        // On the rent screen the caption follows the radio buttons. Watching rb1 alone is enough,
        // since switching to rb2 also toggles rb1 off. The starting caption matches rb1, which is
        // checked above.
        if (rent) {
            connect(rb1, &QRadioButton::toggled, this, [label](bool on) {
                label->setText(on ? QStringLiteral("登记日期从") : QStringLiteral("收费日期从"));
            });
        }
    }
    add(QStringLiteral("到"), Edit3);
    add(QStringLiteral("所属区域"), ComboBox1);
    add(QStringLiteral("操作员"), ComboBox2);
    add(QStringLiteral("收款方式"), cbskfs);
    add(QStringLiteral("是否收款"), ComboBox3);
    if (property) {
        // With no type box on the other-charge screen, filter() has to test ComboBox5 before it
        // reads it.
        if (!other) {
            ComboBox5 = filterCombo(this, QStringLiteral("ComboBox5"),
                                    QStringList{QStringLiteral("所有")} + m_info.feeTypes);
            add(QStringLiteral("费用类型"), ComboBox5);
        }
        cb1 = new QCheckBox(QStringLiteral("全选"), this);
        cb1->setObjectName(QStringLiteral("cb1"));
        // Placed from the row after the one pos points into, so it can't share a cell with a
        // filter. With 11 pairs placed, pos is 11 and the box goes to row 2; with 12 pairs, pos is
        // 12 and it goes to row 3.
        filters->addWidget(cb1, pos / 6 + 1, 0);
    }
    QStringList hints{QStringLiteral("提示:不输入条件则查询所有记录")};
    if (rent)
        hints << QStringLiteral("合同保存后，自动生成应收租金的金额和日期！")
              << QStringLiteral("（加个收租金按钮是为了,不让操作员能修改租金金额）");
    else if (areaFee)
        hints << QStringLiteral("（加个收物业费按钮是为了,不让操作员能修改物业费）");
    auto *hint = makeHint(this, hints.join(QStringLiteral("    ")));
    outer->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttonRow = buttons;
    outer->addLayout(buttons);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("查询"), buttons);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("新增"), buttons);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("修改"), buttons);
    collectButton =
        makeButton(this, rent || utility ? QStringLiteral("BitBtn13") : QStringLiteral("BitBtn12"),
                   m_info.collectCaption, buttons);
    // Hidden rather than left out, so the pointer stays valid for the connection made further down
    // for each kind.
    if (other) // other charges are collected whole in their dialog
        collectButton->hide();
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("删除"), buttons);
    BitBtn7 = makeButton(this, QStringLiteral("BitBtn7"), QStringLiteral("导出Excel"), buttons);
    // BitBtn8 has three roles: it marks the ticked lines paid on the other-charge screen, opens a
    // menu of three scopes on the remaining fee screens, and closes the screen elsewhere. The
    // number given to markPaid() is the scope: 0 the current line, 1 the listed lines, 2 the
    // ticked lines.
    if (other) {
        BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("批量确认已收款"), buttons);
        connect(BitBtn8, &QPushButton::clicked, this, [this] { markPaid(2); });
        connect(cb1, &QCheckBox::clicked, this, &ChargeScreen::cb1Click);
    } else if (property) {
        const QString what = utility ? QStringLiteral("水电气费") : QStringLiteral("物业费");
        BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"),
                             utility ? QStringLiteral("确认记录已缴清水电费")
                                     : QStringLiteral("确认记录已缴清物业费"),
                             buttons);
        pop3 = new QMenu(this);
        pop3->setObjectName(QStringLiteral("pop3"));
        MenuItem1 = pop3->addAction(QStringLiteral("单条记录设置为已缴清") + what);
        MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
        MenuItem2 = pop3->addAction(QStringLiteral("查询出来的记录全部设置为已缴清") + what);
        MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
        N3 = pop3->addAction(QStringLiteral("钩选好的记录设置为已缴清") + what);
        N3->setObjectName(QStringLiteral("N3"));
        connect(BitBtn8, &QPushButton::clicked, this, [this] { pop3->popup(QCursor::pos()); });
        connect(MenuItem1, &QAction::triggered, this, [this] { markPaid(0); });
        connect(MenuItem2, &QAction::triggered, this, [this] { markPaid(1); });
        connect(N3, &QAction::triggered, this, [this] { markPaid(2); });
        // Connected to clicked, not toggled: clicked is not emitted by setChecked(), so the query
        // can reset the box without running cb1Click() and a second read of the documents.
        connect(cb1, &QCheckBox::clicked, this, &ChargeScreen::cb1Click);
        if (areaFee) {
            printDunning = makeButton(this, QStringLiteral("BitBtn9"), QStringLiteral("打印催款单"), buttons);
            printPayment =
                makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("打印缴款单"), buttons);
        }
    } else {
        BitBtn8 = makeButton(this, QStringLiteral("BitBtn8"), QStringLiteral("返回"), buttons);
        connect(BitBtn8, &QPushButton::clicked, this, &QWidget::close);
    }
    // The numbers of the two print buttons are swapped against those of the area-fee screen: here
    // BitBtn10 is the dunning button and BitBtn11 the payment one. Code that looks buttons up by
    // object name has to know the kind first.
    if (utility || other) {
        printPayment = makeButton(this, QStringLiteral("BitBtn11"), QStringLiteral("打印缴款单"), buttons);
        printDunning = makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("打印催款单"), buttons);
    }
    if (printPayment)
        buildNoticeMenus();
    if (utility || other) {
        BitBtn9 = makeButton(this, QStringLiteral("BitBtn9"), QStringLiteral("返回"), buttons);
        connect(BitBtn9, &QPushButton::clicked, this, &QWidget::close);
    }

    auto *listBox = new QGroupBox(m_info.listCaption, this);
    auto *ll = new QVBoxLayout(listBox);
    DBGrid1 = new TGrid(listBox);
    DBGrid1->setObjectName(other ? QStringLiteral("dbgrid3") : QStringLiteral("DBGrid1"));
    DBGrid1->setColumns(listColumns(m_info));
    // The other charges' footer sums the receivable amounts while the status bar totals what
    // was received: each says which.
    if (other)
        DBGrid1->setFooterText(QStringLiteral("zdlsh"), QStringLiteral("应收金额合计:"));
    ll->addWidget(DBGrid1);
    sb1 = new ValueBar(listBox, QStringLiteral("sb1"));
    // The order of the captions is a contract with showListTotals(), which fills the pairs by
    // position from an array of three amounts. A caption added or moved here needs the same change
    // there, and a fourth would run past that array.
    const QStringList captions =
        other     ? QStringList{QStringLiteral("总实收金额：")}
        : deposit ? QStringList{QStringLiteral("保证金总金额："), QStringLiteral("已退保证金总金额"),
                                QStringLiteral("未退保证金总金额")}
                  : QStringList{QStringLiteral("总应收金额："), QStringLiteral("总实收金额"),
                                QStringLiteral("总未收金额")};
    for (const QString &caption : captions)
        sb1->addPair(caption, QStringLiteral("0"));
    ll->addWidget(sb1);
    outer->addWidget(listBox, 3);

    // The sub-list and its buttons are built for each kind and merely hidden at the end for
    // whole-amount charges. The connections below can therefore use subGrid, subAdd and subDelete
    // without asking for the kind.
    auto *subBox = new QGroupBox(m_info.subListCaption, this);
    auto *sl = new QVBoxLayout(subBox);
    auto *subButtons = new QHBoxLayout;
    sl->addLayout(subButtons);
    subGrid = new TGrid(subBox);
    subGrid->setObjectName(deposit ? QStringLiteral("DBGrid2") : QStringLiteral("DBGrid3"));
    // Both variants list entries hanging on the current line of the main list: refunds for a
    // deposit, part payments otherwise. The handlers of the sub-list also read iid from its row, a
    // field that is not among the columns shown.
    if (deposit) {
        subGrid->setColumns({listColumn("djh", "单据号", 130), listColumn("htbh", "合同号", 110),
                             listColumn("fkxm", "用户姓名"), listColumn("sjhm", "手机号码", 100),
                             listColumn("je", "金额", 80, true), listColumn("bzsm", "备注", 120),
                             listColumn("czy", "操作员"), listColumn("drq", "日期", 90)});
        subAdd = makeButton(this, QStringLiteral("BitBtn9"), QStringLiteral("新增退保证金"), subButtons);
        subDelete = makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("删除"), subButtons);
    } else {
        subGrid->setColumns({listColumn("qkdh", "欠款单号", 130), listColumn("htbh", "合同号", 110),
                             listColumn("hkje", "还款金额", 80, true), listColumn("zy", "摘要", 120),
                             listColumn("drq", "还款日期")});
        subAdd = makeButton(this, QStringLiteral("BitBtn14"), QStringLiteral("新增还款"), subButtons);
        subDelete = makeButton(this, QStringLiteral("BitBtn18"), QStringLiteral("删除还款"), subButtons);
        reprint =
            makeButton(this,
                       rent      ? QStringLiteral("BitBtn30")
                       : utility ? QStringLiteral("BitBtn15")
                                 : QStringLiteral("BitBtn13"),
                       rent ? QStringLiteral("重打印还款单") : QStringLiteral("还款重打印"), subButtons);
        connect(reprint, &QPushButton::clicked, this, &ChargeScreen::reprintClick);
        if (areaFee) {
            designButton =
                makeButton(this, QStringLiteral("BitBtn15"), QStringLiteral("还款单设计"), subButtons);
            connect(designButton, &QPushButton::clicked, this,
                    [this] { designTemplate(m_info.partPaymentReceiptTemplate); });
        }
        if (utility) {
            auto *design =
                makeButton(this, QStringLiteral("BitBtn19"), QStringLiteral("还款单设计"), subButtons);
            connect(design, &QPushButton::clicked, this, [this] {
                tryAction(this, [this] {
                    report::Report r;
                    r.design(this, m_info.partPaymentReceiptTemplate);
                });
            });
        }
    }
    subButtons->addStretch();
    sl->addWidget(subGrid);
    outer->addWidget(subBox, 1);
    // Other charges have no part payments.
    subBox->setVisible(!other);

    connect(BitBtn3, &QPushButton::clicked, this, &ChargeScreen::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &ChargeScreen::addClick);
    connect(BitBtn5, &QPushButton::clicked, this, &ChargeScreen::editClick);
    connect(collectButton, &QPushButton::clicked, this, &ChargeScreen::collectClick);
    connect(BitBtn6, &QPushButton::clicked, this, &ChargeScreen::deleteClick);
    connect(BitBtn7, &QPushButton::clicked, this, &ChargeScreen::exportClick);
    connect(subAdd, &QPushButton::clicked, this, &ChargeScreen::subAddClick);
    connect(subDelete, &QPushButton::clicked, this, &ChargeScreen::subDeleteClick);
    // The current-row key and the sub-list follow the current row, by mouse or by keyboard.
    connect(DBGrid1, &TGrid::totalsChanged, this, [this] { tryAction(this, [this] { showListTotals(); }); });
    connect(DBGrid1, &TGrid::currentRowChanged, this, [this] {
        // The key is left alone when no row is current. While a list is being replaced there may
        // be no row for a moment, and clearing the key then would lose the line last worked on.
        const QString z = currentZdlsh();
        if (!z.isEmpty())
            login().CurrentRowKey = z;
        reloadSub();
    });
    // A tick is stored under the document number, not the row number, so it stays with its
    // document when the rows are sorted or read again in another page.
    connect(DBGrid1, &TGrid::checkToggled, this, [this](int row, const QString &field, bool on) {
        if (field == QLatin1String("sfxz"))
            setTicked(DBGrid1->value(row, QStringLiteral("zdlsh")).toString(), on);
    });
    // Every row shows the tick the screen holds for its document, whichever page it is read in:
    // what is seen ticked is what the ticked-lines actions take.
    DBGrid1->gridModel()->setTickRule(
        QStringLiteral("sfxz"), QStringLiteral("zdlsh"),
        [this](const QVariant &zdlsh) { return m_ticks.contains(zdlsh.toString()); });

    // Lists and defaults, as the screen opens.
    const QDate today = QDate::currentDate();
    // The opening range reaches back 30 days on the metered and other-charge screens and 365 days
    // on the rest. The rent screen also looks 700 days ahead, so lines dated in the future are
    // within its range.
    Edit2->setDate(today.addDays(utility || other ? -30 : -365));
    Edit3->setDate(rent ? today.addDays(700) : today);
    if (utility || other)
        monthBox->setCurrentText(QString::number(today.month()));
    // The fee screens open with an empty year, which filter() takes as no limit on the year; rent
    // and deposit open on the current one.
    if (!property)
        yearEdit->setText(QString::number(today.year()));
    // The lists come from the database, so a failure is caught here and the screen is still built,
    // with whatever boxes were filled by then.
    tryAction(this, [this] {
        m_regions = lookups::unitRegions(m_db, RegionLimit{kAllRegions});
        fillRegionBox(ComboBox1, m_regions, op().limit(), RegionStart::AllRegions);
        ComboBox2->addItems(lookups::operatorCodes(m_db));
        // Adding items to an empty combo box makes the first one current. Left so, the opening
        // query would be limited to that operator, hence the text is put back to empty.
        ComboBox2->setCurrentText(QString());
    });
}

// Offers the contracts that match the number typed so far and the chosen region, and writes the
// picked number into the field. Returns true only when the field was filled; a failed query, no
// match, a closed picker or an empty choice give false and leave the field untouched.
bool ChargeScreen::lookupContract(QLineEdit *field, QComboBox *region)
{
    // The operator's region limit holds whatever the list says.
    const RegionLimit limit = op().limit();
    const ListStatement first =
        leasing::contractsByNumber(m_db, field->text().trimmed(), false, limit, region->currentText());
    bool any = false;
    // A query that failed and a query that found nothing are kept apart: after a failure the
    // method ends here, without claiming that there are no records.
    if (!tryAction(this, [&] { any = leasing::hasContracts(first); }))
        return false;
    if (!any) {
        ui::information(this, QStringLiteral("没有查询到您需要的记录！"));
        return false;
    }
    // Contracts of every status are offered.
    leasing::TFormdchtxx picker(m_db, first, QString(), this);
    if (picker.exec() != QDialog::Accepted)
        return false;
    const auto rec = picker.chosen();
    if (!rec)
        return false;
    field->setText(rec->value(QStringLiteral("htbh")).toString());
    return true;
}

// Builds two menus of the same shape, payment slips and dunning notices. Each offers the current
// line, the listed lines and the ticked lines as scopes 0, 1 and 2 of printNotice(), then the
// design of the template for single lines and of the one for several lines of a contract. Both
// print buttons must exist by now, as the menus are connected to them at the end.
void ChargeScreen::buildNoticeMenus()
{
    const bool other = m_info.wholeAmount;
    const QString what = m_info.noticeWhat;
    const auto item = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const QString perContract = QStringLiteral("选择多行打印(单个合同号多个收费项打印)");
    pop1 = new QMenu(this);
    pop1->setObjectName(QStringLiteral("pop1"));
    N1 = item(pop1, "N1", QStringLiteral("单个打印%1缴款单").arg(what),
              [this] { printNotice(Notice::Slip, 0); });
    N2 = item(pop1, "N2", QStringLiteral("批量打印%1缴款单").arg(what),
              [this] { printNotice(Notice::Slip, 1); });
    N7 = item(pop1, "N7", perContract, [this] { printNotice(Notice::Slip, 2); });
    N6 = item(pop1, "N6", QStringLiteral("%1缴款单报表设计").arg(what),
              [this] { designTemplate(lineTemplate(m_kind, Notice::Slip)); });
    pop1->addSeparator();
    // The action's object name differs on the other-charge screen, although the member and what it
    // does are the same; N5 below follows the same pattern.
    N13 = item(pop1, other ? "N12" : "N13",
               m_info.metered ? QStringLiteral("选择多行报表设计")
                                             : QStringLiteral("选择多行打印报表设计"),
               [this] { designTemplate(contractTemplate(m_kind, Notice::Slip)); });

    pop2 = new QMenu(this);
    pop2->setObjectName(QStringLiteral("pop2"));
    N8 = item(pop2, "N8", QStringLiteral("单个打印%1催款单").arg(what),
              [this] { printNotice(Notice::Dunning, 0); });
    N9 = item(pop2, "N9", QStringLiteral("批量打印%1催款单").arg(what),
              [this] { printNotice(Notice::Dunning, 1); });
    N10 = item(pop2, "N10", perContract, [this] { printNotice(Notice::Dunning, 2); });
    N11 = item(pop2, "N11", QStringLiteral("%1催款单报表设计").arg(what),
               [this] { designTemplate(lineTemplate(m_kind, Notice::Dunning)); });
    pop2->addSeparator();
    N5 = item(pop2, other ? "N4" : "N5", QStringLiteral("选择多行打印报表设计"),
              [this] { designTemplate(contractTemplate(m_kind, Notice::Dunning)); });

    connect(printPayment, &QPushButton::clicked, this, [this] { pop1->popup(QCursor::pos()); });
    connect(printDunning, &QPushButton::clicked, this, [this] { pop2->popup(QCursor::pos()); });
}

// Collects the source of the notice, builds the report for the scope and previews it. Scope 2
// prints the ticked lines as one notice for a contract; scopes 0 and 1 go through lineNotice(),
// which may return no report at all.
void ChargeScreen::printNotice(Notice n, int scope)
{
    if (!DBGrid1->gridModel()->isActive() || DBGrid1->rowCount() == 0)
        return; // nothing listed: nothing to print
    if (scope == 2 && !batchHasLines(this, m_ticks.size()))
        return;
    tryAction(this, [&] {
        // Uses the filter of the last query and the grid's present sort order, so the notice
        // matches the list on screen even if the filter fields were edited since without a new
        // query.
        const NoticeSource src{m_kind, m_lastFilter, op().limit(), DBGrid1->gridModel()->orderBy()};
        std::unique_ptr<report::Report> r;
        if (scope == 2) {
            // A notice of this form covers one contract. If the ticked lines belong to, say, three
            // contracts, the operator is told so with their numbers, and the report is for the
            // first of them.
            ContractNotice c =
                contractNotice(m_db, m_local, src, QStringList(m_ticks.begin(), m_ticks.end()), n);
            if (c.contracts.size() > 1)
                ui::warning(this, QStringLiteral("钩选的行属于%1个合同（%2），只打印合同%3的费用！")
                                      .arg(c.contracts.size())
                                      .arg(c.contracts.join(QStringLiteral("、")))
                                      .arg(c.contracts.first()));
            r = std::move(c.report);
        } else {
            // No key list at all means every line the filter finds; a list with one number means
            // just the current line. An empty list would be something else again, so scope 1 must
            // leave keys unset.
            std::optional<QStringList> keys;
            if (scope == 0)
                keys = QStringList{currentZdlsh()};
            r = lineNotice(m_db, m_local, src, keys, n);
            // A dunning notice demands what is due and unpaid; with nothing such, say so.
            if (!r && n == Notice::Dunning)
                ui::information(this, scope == 0 ? QStringLiteral("本条记录没有到期未缴的费用，不需要打印催款单！")
                                                 : QStringLiteral("列出的记录都没有到期未缴的费用，不需要打印催款单！"));
        }
        // The member keeps the report alive after this method has returned. The next notice
        // replaces it, and a null result also drops the former one.
        m_lastNotice = std::move(r);
        if (m_lastNotice)
            m_lastNotice->preview(this);
    });
}

void ChargeScreen::designTemplate(const QString &name)
{
    tryAction(this, [&] {
        report::Report r;
        r.design(this, name);
    });
}

// Joins the signed-in operator with the rights held on this screen. It is worked out anew at each
// call, and the store functions get it so that they can check rights and region limit themselves.
Operator ChargeScreen::op() const
{
    Operator o = Operator::current();
    o.rights = screenRights(this);
    return o;
}

// Turns the filter fields into query conditions. It throws a FieldError for an invalid date, so it
// must be called inside tryAction(); the names date_from and date_to are those bound to the date
// fields in build().
ChargeFilter ChargeScreen::filter() const
{
    ChargeFilter f;
    // A kind with its own fee types asks for those. A kind without any asks for the opposite,
    // leaving out the types that feeTypesNotOther() names.
    f.feeTypes = m_info.feeTypes;
    if (m_info.feeTypes.isEmpty())
        f.feeTypesExcluded = feeTypesNotOther();
    // Narrows the query to one type only if the text is a type of this kind. The item for all
    // types is not, so with it the whole list set above stays in force.
    if (ComboBox5 && m_info.feeTypes.contains(ComboBox5->currentText()))
        f.feeTypes = {ComboBox5->currentText()};
    f.htbhPrefix = Edit1->text().trimmed();
    f.fkxm = Edit4->text().trimmed();
    f.byCollectionDate = rb2->isChecked();
    if (!Edit2->isValidInput())
        throw FieldError(QStringLiteral("开始日期不是有效的日期（yyyy-MM-dd）！"), QStringLiteral("date_from"));
    if (!Edit3->isValidInput())
        throw FieldError(QStringLiteral("结束日期不是有效的日期（yyyy-MM-dd）！"), QStringLiteral("date_to"));
    f.from = Edit2->date();
    f.to = Edit3->date();
    f.region = ComboBox1->currentText();
    f.czy = ComboBox2->currentText().trimmed();
    f.skfs = cbskfs->currentText();
    // The deposit screen's empty item lists the lines whose paid flag is empty.
    f.paid = m_info.refunds && ComboBox3->currentText().isEmpty()
                 ? PaidState::Empty
                 : paidStateFromText(ComboBox3->currentText());
    if (!yearEdit->text().trimmed().isEmpty())
        f.year = yearEdit->text().trimmed().toInt();
    bool ok = false;
    // For the item "3" ok is true and the month becomes 3; for the item meaning all months the
    // conversion fails and f.month keeps its initial state.
    const int m = monthBox->currentText().toInt(&ok);
    if (ok)
        f.month = m;
    return f;
}

// Takes everything it needs as arguments and reads no field of the screen, so the caller decides
// which filter and region limit apply. The sort order set here is the kind's opening order.
void ChargeScreen::applyFilter(TGrid *grid, const QSqlDatabase &db, ChargeKind kind, const ChargeFilter &f,
                               const RegionLimit &limit)
{
    grid->setFindTable(QStringLiteral("zf_fjsfmxb"));
    grid->setStatement(chargeList(db, kind, f, limit), kindInfo(kind).listOrder);
}

// Returns the totals for the list, from the grid's footer sums if they can all be used and from a
// query otherwise. The sums must not be pending any more; showListTotals() checks that before it
// calls.
ChargeTotals ChargeScreen::listedTotals(TGrid *grid, ChargeKind kind, const QSqlDatabase &db,
                                        const ChargeFilter &f, const RegionLimit &limit)
{
    // The grid read the sums of its footer columns with its row count, over the same
    // conditions; only a list without the kind's amount columns (or whose sums failed) asks
    // again.
    const QStringList needed =
        kindInfo(kind).refunds
            ? QStringList{QStringLiteral("ysfje"), QStringLiteral("ytyjje"), QStringLiteral("wtyjje")}
            : QStringList{QStringLiteral("ysfje"), QStringLiteral("ssje"), QStringLiteral("wsje")};
    GridModel *m = grid->gridModel();
    // One missing or failed sum is enough to drop the grid's figures. If ysfje and ssje are there
    // but wsje failed, all amounts come from chargeTotals(), so figures from two reads are never
    // mixed.
    bool fromGrid = m->isActive();
    for (int i = 0; fromGrid && i < needed.size(); ++i)
        fromGrid = m->isFooterField(needed[i]) && !m->sumFailed(needed[i]);
    if (!fromGrid)
        return chargeTotals(db, f, limit);
    // A field the list has no footer for gives a zero amount. Rent lists, for example, need no
    // ytyjje, so that total may be zero simply because it was not summed.
    const auto sum = [m](const char *field) {
        const QString name = QString::fromLatin1(field);
        return m->isFooterField(name) ? m->amount(name) : Money();
    };
    ChargeTotals t;
    t.lines = grid->rowCount();
    t.ysfje = sum("ysfje");
    t.ssje = sum("ssje");
    t.wsje = sum("wsje");
    t.ytyjje = sum("ytyjje");
    t.wtyjje = sum("wtyjje");
    return t;
}

// Reads the list for the present filter fields, then the totals and the sub-list. It also serves
// as the refresh after dialogs and deletions, so each of those drops the ticks as well.
void ChargeScreen::BitBtn3Click()
{
    tryAction(this, [this] {
        // Comes first because it can throw: with an invalid date the old filter, ticks and list
        // all stay as they were and still belong together. It must also be stored before the list
        // is read, since the handler for changed totals uses m_lastFilter.
        m_lastFilter = filter();
        // Old ticks could name documents the new list does not show, and the actions on ticked
        // lines would still take them. They go before the new rows are read, so the tick rule
        // doesn't mark those rows by the old set.
        m_ticks.clear();
        if (cb1)
            cb1->setChecked(false);
        applyFilter(DBGrid1, m_db, m_kind, m_lastFilter, op().limit());
        // The grid keeps a failed read as text. Raising it as an error stops here, before totals
        // and sub-list are asked for a list that did not load.
        if (!DBGrid1->lastError().isEmpty())
            throw Error(DBGrid1->lastError());
        showListTotals();
        reloadSub();
    });
}

// The status bar's amounts; while the grid still sums a long list they read "..." and follow
// when its sums are in.
void ChargeScreen::showListTotals()
{
    // Without an active list there is nothing to sum, and the bar keeps the amounts it has.
    if (!DBGrid1->gridModel()->isActive())
        return;
    const bool deposit = m_info.refunds;
    const bool other = m_info.wholeAmount;
    const bool pending = DBGrid1->gridModel()->sumPending();
    // Filled in the order of the captions in build(). A deposit list shows collected, refunded and
    // not refunded amounts, a whole-amount list just what was received, in the first place.
    Money values[3];
    if (!pending) {
        const ChargeTotals t = listedTotals(DBGrid1, m_kind, m_db, m_lastFilter, op().limit());
        values[0] = other ? t.ssje : t.ysfje;
        values[1] = deposit ? t.ytyjje : t.ssje;
        values[2] = deposit ? t.wtyjje : t.wsje;
    }
    // Goes by the pairs in the bar, not by the array: a whole-amount list has one pair, so
    // values[1] and values[2] are worked out but not shown there.
    for (int i = 0; i < sb1->pairs(); ++i)
        sb1->setValue(i, pending ? QStringLiteral("...") : values[i].toString());
}

// An empty result means that no row is current. Callers test for that instead of checking the row
// index themselves.
QString ChargeScreen::currentZdlsh() const
{
    return DBGrid1->currentRowIndex() < 0 ? QString() : DBGrid1->value(QStringLiteral("zdlsh")).toString();
}

void ChargeScreen::setTicked(const QString &zdlsh, bool on)
{
    if (zdlsh.isEmpty())
        return;
    if (on)
        m_ticks.insert(zdlsh);
    else
        m_ticks.remove(zdlsh);
}

// Runs also when no row is current, then with an empty key, so the sub-list is asked again instead
// of keeping the entries of the former line.
void ChargeScreen::reloadSub()
{
    if (m_info.wholeAmount)
        return;
    subGrid->setStatement(lineSubList(m_db, m_kind, currentZdlsh()));
}

// Reads the line from the database again rather than from the grid, whose rows may be older than
// the stored data. The result is empty when no row is current, and callers have to test it.
std::optional<QSqlRecord> ChargeScreen::currentLine() const
{
    const QString z = currentZdlsh();
    if (z.isEmpty())
        return std::nullopt;
    return chargeLine(m_db, z);
}

// Reads the list again after a dialog and goes back to the line it dealt with. The filter fields
// are read afresh too, so edits made to them since the last query take effect now.
void ChargeScreen::afterDialog()
{
    // Copied before the query, because the new list moves the current row and the handler for that
    // overwrites CurrentRowKey. Without the copy the search below would look for whichever line
    // came up first.
    const QString key = login().CurrentRowKey;
    BitBtn3Click();
    tryAction(this, [&] {
        // The key is a document number while the grid locates rows by iid, so the stored line is
        // read to translate one into the other.
        const auto line = chargeLine(m_db, key);
        if (line && !line->value(QStringLiteral("iid")).isNull())
            DBGrid1->locateKey(line->value(QStringLiteral("iid")));
    });
    reloadSub();
}

namespace {
// Rent and deposit have dialogs of their own, and the remaining kinds share TFormxzwyf. The dialog
// gets a Qt parent and is also owned by the unique_ptr; that works because a widget deleted first
// takes itself off its parent's list.
std::unique_ptr<CollectDialog> frameDialog(const ChargeKindInfo &k, const QSqlDatabase &db,
                                           const QSqlDatabase &local, QWidget *parent)
{
    if (k.rentPeriod)
        return std::make_unique<TFormxzzlje>(db, local, parent);
    if (k.refunds)
        return std::make_unique<TFormxzyj>(db, local, parent);
    return std::make_unique<TFormxzwyf>(db, local, parent);
}
} // namespace

std::unique_ptr<CollectDialog> ChargeScreen::makeCollectDialog()
{
    return frameDialog(m_info, m_db, m_local, this);
}

void ChargeScreen::addClick()
{
    if (!checkRight(this, kRightAdd))
        return;
    std::unique_ptr<CollectDialog> d;
    if (!tryAction(this, [&] {
            d = makeCollectDialog();
            // A new line has no number until it is saved. Storing it when the dialog reports it
            // lets afterDialog() select the new line; if nothing is saved, the key still names the
            // former one.
            connect(d.get(), &CollectDialog::saved, this, [](const QString &z) { login().CurrentRowKey = z; });
            d->openNew();
        }))
        return;
    // The outcome of the dialog is not looked at, so the list is read again after a cancel too.
    d->exec();
    afterDialog();
}

void ChargeScreen::editClick()
{
    if (!checkRight(this, kRightEdit))
        return;
    std::unique_ptr<CollectDialog> d;
    if (!tryAction(this, [&] {
            // With no current line d stays null, and the test after the lambda ends the method
            // quietly. The dialog is given the freshly read record, not the values in the grid.
            if (const auto line = currentLine()) {
                d = makeCollectDialog();
                d->openStored(*line, SaveMode::Edit);
            }
        }) ||
        !d)
        return;
    d->exec();
    afterDialog();
}

// Takes the same path as editClick(), but under the right to add and with SaveMode::Collect, which
// tells the dialog that the stored line is being collected and not corrected.
void ChargeScreen::collectClick()
{
    // Collecting records money received: the right to add (the store checks it again).
    if (!checkRight(this, kRightAdd))
        return;
    std::unique_ptr<CollectDialog> d;
    if (!tryAction(this, [&] {
            if (const auto line = currentLine()) {
                d = makeCollectDialog();
                d->openStored(*line, SaveMode::Collect);
            }
        }) ||
        !d)
        return;
    d->exec();
    afterDialog();
}

// Deletes the current line after a question. Both ways of backing out throw Cancelled, so
// tryAction() returns false and the list with its ticks is left as it was.
void ChargeScreen::deleteClick()
{
    if (!checkRight(this, kRightEdit))
        return;
    const QString z = currentZdlsh();
    if (z.isEmpty())
        return;
    const bool deleted = tryAction(this, [&] {
        const auto line = currentLine();
        if (!line)
            throw Cancelled();
        // The line as the operator confirms its deletion: a change made meanwhile refuses it.
        const LineVersion seen = lineVersion(*line);
        // Checked before the question, so the operator is not asked to confirm something that
        // would be refused. A deposit with even one refund entry has to lose that entry first.
        if (m_info.refunds && refundCount(m_db, z) > 0)
            throw Error(QStringLiteral("存在退押金记录，要先把下面的退押金记录先删除，再删除本单据！"));
        if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗"), QStringLiteral("询问")))
            throw Cancelled();
        deleteLine(m_db, m_kind, z, op(), seen);
    });
    // A plain query instead of afterDialog(): the line that CurrentRowKey names is gone, so there
    // is no row to go back to.
    if (deleted)
        BitBtn3Click();
}

void ChargeScreen::exportClick()
{
    if (DBGrid1->rowCount() == 0)
        return;
    // The area-fee list exports through its grid's own writer, the others through the sheet writer.
    if (m_info.byArea)
        ExportGridToXls(DBGrid1);
    else
        ExportDBGridToXls(DBGrid1);
}

void ChargeScreen::subAddClick()
{
    // Recording a part payment or a refund is adding; the store checks it again.
    if (!checkRight(this, kRightAdd))
        return;
    std::optional<QSqlRecord> line;
    if (!tryAction(this, [&] { line = currentLine(); }))
        return;
    // A refund may be entered without a current line: the dialog then opens without being filled.
    // A part payment always needs one, as the check after this block shows.
    if (m_info.refunds) {
        TFormxztyj d(m_db, m_local, this);
        if (line && !tryAction(this, [&] { d.fill(*line); }))
            return;
        d.exec();
        afterDialog();
        return;
    }
    if (!line)
        return;
    // A part payment adds to a collection already recorded. A line still flagged as not collected
    // is sent back to the collect step with the kind's own message.
    if (line->value(QStringLiteral("sfsk")).toString() == kNo) {
        ui::warning(this, m_info.collectFirstMessage);
        return;
    }
    auto d = std::make_unique<PartPaymentDialog>(m_kind, m_db, m_local, this);
    if (!tryAction(this, [&] { d->fill(*line); }))
        return;
    d->exec();
    afterDialog();
}

void ChargeScreen::subDeleteClick()
{
    if (subGrid->currentRowIndex() < 0)
        return;
    if (!checkRight(this, kRightEdit))
        return;
    // Read before the question is put, so the entry to delete is fixed by the row the operator had
    // selected at the click.
    const qint64 iid = subGrid->value(QStringLiteral("iid")).toLongLong();
    if (!ui::question(this, QStringLiteral("您确定要删除你选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    tryAction(this, [&] {
        if (m_info.refunds)
            deleteRefund(m_db, iid, op());
        else
            deletePartPayment(m_db, m_kind, iid, op());
    });
    // Runs whether or not the deletion succeeded, because a refusal may mean that the entries on
    // screen are out of date. Removing an entry can also change the amounts of the line above.
    afterDialog();
}

void ChargeScreen::reprintClick()
{
    if (subGrid->currentRowIndex() < 0)
        return;
    const qint64 iid = subGrid->value(QStringLiteral("iid")).toLongLong();
    tryAction(this, [&] {
        // The operator is fetched inside tryAction(), so a failure there is handled like one of
        // the receipt itself. The kind supplies the table that iid refers to; the number alone
        // does not say which table it belongs to.
        const Operator o = op();
        partPaymentReceipt(m_db, m_local, m_info.partPaymentTable, iid, m_info.partPaymentReceiptTemplate, o.name,
                           o.limit())
            ->preview(this);
    });
}

// Sets lines to paid under a date the operator gives. The current line (scope 0) is written
// directly, while the listed lines (1) and the ticked lines (2) go through runBatch(). In each
// case chargeScreenLines() picks the lines again from the last filter, so the marking rests on
// stored data and not on the rows shown.
void ChargeScreen::markPaid(int scope)
{
    if (!checkRight(this, kRightPaidState))
        return;
    if (scope == 0 && DBGrid1->rowCount() == 0)
        return;
    // The current line that owes nothing is refused before the date is asked (the marking
    // decides again on the stored line).
    if (scope == 0 && !owesMoney(DBGrid1->value(QStringLiteral("sfsk")).toString(),
                                 Money::fromDb(DBGrid1->value(QStringLiteral("wsje"))))) {
        ui::warning(this, kLinePaidUpMessage);
        return;
    }
    // Today is the proposal; askChargeDate() changes this variable, and both ways of writing below
    // read it only after the operator has answered.
    QDate date = QDate::currentDate();
    const Operator o = op();
    if (scope == 0) {
        if (askChargeDate(this, date))
            tryAction(this, [&] {
                tv::billing::markPaid(m_db, chargeScreenLines(m_db, m_kind, m_lastFilter, QStringList{currentZdlsh()}, true),
                                      date, o);
            });
        afterDialog();
        return;
    }
    // The listed lines or the ticked ones: one batch, one transaction.
    Batch b;
    // The count is taken before anything is asked. It goes with the message in b.nothing for the
    // case that there are no lines to work on.
    b.lines = scope == 1 ? DBGrid1->rowCount() : m_ticks.size();
    b.nothing = scope == 1 ? kNothingListed : kNothingTicked;
    // Returning false gives the batch up. At most one question comes before the date: listed lines
    // get the first, ticked whole-amount lines the second, and ticked lines of the other fee
    // screens go straight to the date.
    b.ask = [&] {
        if (scope == 1 && !ui::question(this, QStringLiteral("您确定要查询出来的记录，批量确认已收款吗"),
                                        QStringLiteral("询问")))
            return false;
        if (m_info.wholeAmount &&
            !ui::question(this, QStringLiteral("您确定钩选好的记录，批量确认已收款吗"), QStringLiteral("询问")))
            return false;
        return askChargeDate(this, date);
    };
    // The filter and the ticks are copied, so the batch works on a fixed selection even if the
    // screen's own filter or ticks change while it runs.
    const ChargeFilter filter = m_lastFilter;
    std::optional<QStringList> keys;
    if (scope == 2)
        keys = QStringList(m_ticks.begin(), m_ticks.end());
    // Uses the connection passed in and not m_db, so that picking the lines and marking them
    // happen on the connection the batch works with. Unset keys, as in scope 1, stand for every
    // line of the filter.
    b.write = [&](const QSqlDatabase &db) {
        return qint64(tv::billing::markPaid(db, chargeScreenLines(db, m_kind, filter, keys), date, o));
    };
    b.done = QStringLiteral("修改成功！共%1条记录设置为已缴清。");
    b.working = QStringLiteral("正在设置为已缴清，请稍候…");
    // Read again only when lines changed: a batch refused or given up changed nothing.
    if (runBatch(this, m_db, b) >= 0)
        afterDialog();
}

// Ticks every document the last query covers, or clears all ticks. The numbers come from the
// database and not from the grid, so lines on pages not yet read are included.
void ChargeScreen::cb1Click()
{
    const bool on = cb1->isChecked();
    tryAction(this, [&] {
        // Built aside and moved into m_ticks at the end, so a failed read leaves the former ticks
        // whole instead of half replaced.
        QSet<QString> ticks;
        if (on)
            for (const QString &z : listedDocuments(m_db, m_lastFilter, op().limit()))
                ticks.insert(z);
        m_ticks = std::move(ticks);
    });
    // The rows hold no ticks themselves; they ask the rule set in build(). After the set has been
    // exchanged the model has to be told, or the rows would go on showing the old state.
    DBGrid1->gridModel()->ticksChanged();
}

} // namespace tv::billing
