/*
 * Builds the two tenant list screens: the register TFormfkcx, which searches, adds, edits,
 * deletes, exports and sends text messages, and the modal picker TFormdcfkxx, which hands one
 * tenant back to its caller. Both turn a TenantList into a statement for a TGrid, and a change of
 * the current row looks up the photo by the row's zjhm. The register keeps the list it opened last
 * in m_list, so a batch of messages goes to the list on screen. Its add, edit and delete check a
 * right first and renew the grid afterwards. The picker leaves the choice to RowPicker and reads
 * the full tenant only once the dialog has ended.
 */
#include "tenantscreens.h"
#include "core/grid/batch.h"

#include "core/ui/rights.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/grid/gridexport.h"
#include "core/grid/grid.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"
#include "core/ui/statusbar.h"
#include "tenantdialogs.h"
#include "tenantsms.h"
#include "registry/pictures.h"
#include "core/ui/regionbox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tv::registry {

namespace {

// The column without a field name must stay first, because the Excel export drops the first
// column. The order of the others is free as far as the handlers here go: they read zjhm, sfrz and
// fkxm by field name, not by position.
QList<GridColumn> registerColumns()
{
    return {gridColumn(QString(), QStringLiteral("序号"), 40),
            gridColumn(QStringLiteral("iid"), QStringLiteral("承租人编号"), 70),
            gridColumn(QStringLiteral("fjh"), QStringLiteral("编号"), 80),
            gridColumn(QStringLiteral("fkxm"), QStringLiteral("租户姓名"), 80),
            gridColumn(QStringLiteral("mz"), QStringLiteral("民族"), 50),
            gridColumn(QStringLiteral("zjlx"), QStringLiteral("证件"), 60),
            gridColumn(QStringLiteral("zjhm"), QStringLiteral("证件号码"), 140),
            gridColumn(QStringLiteral("xb"), QStringLiteral("性别"), 40),
            gridColumn(QStringLiteral("fkhj"), QStringLiteral("户籍"), 160),
            gridColumn(QStringLiteral("dhhm"), QStringLiteral("电话号码"), 100),
            gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"), 100),
            gridColumn(QStringLiteral("zy"), QStringLiteral("现行职业"), 80),
            gridColumn(QStringLiteral("zzdw"), QStringLiteral("工作单位"), 120),
            gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 120),
            gridColumn(QStringLiteral("djrq"), QStringLiteral("登记日期"), 80),
            gridColumn(QStringLiteral("sfrz"), QStringLiteral("入住标志"), 60),
            gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 100),
            gridColumn(QStringLiteral("bz2"), QStringLiteral("卡号"), 80),
            gridColumn(QStringLiteral("frxm"), QStringLiteral("法人姓名"), 80),
            gridColumn(QStringLiteral("frsfzh"), QStringLiteral("法人身份证号"), 140),
            gridColumn(QStringLiteral("yyzh"), QStringLiteral("营业证号"), 100),
            gridColumn(QStringLiteral("gysm"), QStringLiteral("雇员说明"), 120)};
}

QList<GridColumn> pickerColumns()
{
    // The tenant's number beside the name tells two tenants of the same name apart. Every
    // column is in sight at once, the telephone numbers whole: a company's long name is what
    // gives way (the photo panel beside the list shows the chosen tenant).
    GridColumn name = gridColumn(QStringLiteral("fkxm"), QStringLiteral("姓名"), 150);
    name.wholeText = false;
    // Unlike the register, this list has no running-number column. It starts with iid, the field
    // chosenTenant() reads back from the chosen row.
    return {gridColumn(QStringLiteral("iid"), QStringLiteral("承租人编号"), 70),
            name,
            gridColumn(QStringLiteral("mz"), QStringLiteral("民族"), 50),
            gridColumn(QStringLiteral("zjlx"), QStringLiteral("证件类型"), 70),
            gridColumn(QStringLiteral("zjhm"), QStringLiteral("证件号码"), 150),
            gridColumn(QStringLiteral("fkhj"), QStringLiteral("户籍"), 90),
            gridColumn(QStringLiteral("dhhm"), QStringLiteral("电话号码"), 100),
            gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"), 100),
            gridColumn(QStringLiteral("zy"), QStringLiteral("职业"), 60),
            gridColumn(QStringLiteral("sfrz"), QStringLiteral("是否入住"), 60),
            gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 80)};
}

// Runs the new-tenant dialog modally.
void addTenants(QWidget *parent, const QSqlDatabase &db)
{
    // The result of exec() is dropped, so the caller is not told whether anything was saved. Both
    // callers therefore reload their list after every call.
    TFormfkxx dlg(db, parent);
    dlg.exec();
}

} // namespace

// The reconnection comes before the handle is fetched, so the caller gets the connection as it
// stands after any repair, not one taken while the link was down.
QSqlDatabase reconnectedMainDatabase()
{
    dbhouse->reconnectIfLost();
    return dbhouse->adoacccon();
}

// The photo is looked up by document number, not by iid. The bytes become an image and
// showPicture() draws it or clears the label, so callers need no separate step for removing the
// previous tenant's picture.
void showTenantPhoto(QLabel *label, const QSqlDatabase &db, const QString &documentNumber)
{
    showPicture(label, pictureFromBytes(tenantPhotoBytes(db, documentNumber)));
}

// Returns the label to draw into and passes the frame around it out through `panel`, which must
// not be null. Callers put the frame in their layout; the label is its child and goes with it.
QLabel *makePhotoPanel(QWidget *owner, QFrame **panel)
{
    auto *frame = new QFrame(owner);
    frame->setObjectName(QStringLiteral("Panel1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedSize(112, 136);
    auto *image = new QLabel(frame);
    image->setObjectName(QStringLiteral("Image1"));
    // The label is placed by hand with a margin of 4 on each side, so its size and the frame's
    // fixed size belong together: 104 + 2*4 = 112 wide and 128 + 2*4 = 136 high. Change one and
    // the other must follow.
    image->setGeometry(4, 4, 104, 128);
    image->setAlignment(Qt::AlignCenter);
    *panel = frame;
    return image;
}

// ---------------------------------------------------------------------------------------

TFormfkcx::TFormfkcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formfkcx"), QStringLiteral("承租人信息管理"), true, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("(不输入条件查询所有记录)"));
    Edit1->setToolTip(QStringLiteral("(不输入条件查询所有记录)"));
    ComboBox1 = makeCombo(this, QStringLiteral("ComboBox1"), yesNo());
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Enter in the card number is caught in eventFilter(), which starts the search from there.
    Edit2->installEventFilter(this);
    filters->addWidget(new QLabel(QStringLiteral("用户姓名/手机号码/电话号码"), this));
    filters->addWidget(Edit1);
    filters->addWidget(new QLabel(QStringLiteral("是否入住"), this));
    filters->addWidget(ComboBox1);
    filters->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    filters->addWidget(ComboBox3);
    filters->addWidget(new QLabel(QStringLiteral("卡号"), this));
    filters->addWidget(Edit2);
    layout->addLayout(filters);

    auto *buttons = new QHBoxLayout;
    spSkinButton6 = makeButton(this, QStringLiteral("spSkinButton6"), QStringLiteral("查询"));
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("新增租户"));
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("修改"));
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("删除"));
    spSkinButton5 = makeButton(this, QStringLiteral("spSkinButton5"), QStringLiteral("导出Excel"));
    spSkinButton9 = makeButton(this, QStringLiteral("spSkinButton9"), QStringLiteral("单个发短信"));
    spSkinButton10 = makeButton(this, QStringLiteral("spSkinButton10"), QStringLiteral("批量发短信"));
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("返回"));
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    // This button is in no layout, so without hide() it would appear with the screen at its
    // default position.
    BitBtn1->hide();
    for (QPushButton *b : {spSkinButton6, spSkinButton1, spSkinButton2, spSkinButton3, spSkinButton5,
                           spSkinButton9, spSkinButton10, spSkinButton4})
        buttons->addWidget(b);
    buttons->addStretch();
    lts = new QLabel(this);
    lts->setObjectName(QStringLiteral("lts"));
    buttons->addWidget(lts);
    layout->addLayout(buttons);

    auto *middle = new QHBoxLayout;
    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns(registerColumns());
    middle->addWidget(DBGrid1, 1);
    auto *side = new QVBoxLayout;
    Image1 = makePhotoPanel(this, &Panel1);
    side->addWidget(Panel1);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QVBoxLayout(Panel2);
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    BitBtn7 = makeButton(Panel2, QStringLiteral("BitBtn7"), QStringLiteral("清空"));
    BitBtn8 = makeButton(Panel2, QStringLiteral("BitBtn8"), QStringLiteral("隐藏"));
    p2->addWidget(Memo1);
    p2->addWidget(BitBtn7);
    p2->addWidget(BitBtn8);
    // Stays out of sight until addFailures() has something to list; BitBtn8 hides it again without
    // clearing the text.
    Panel2->hide();
    side->addWidget(Panel2, 1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);

    auto *bar = new ValueBar(this, QStringLiteral("sb1"));
    bar->addPair(QStringLiteral("总人数"), QString(), 0, 1);
    // The label belongs to the bar. Only reopenAll() writes a number into it, so a search leaves
    // the total of the full list standing.
    m_count = bar->valueLabel(0);
    m_count->setObjectName(QStringLiteral("sb1Count"));
    sb1 = bar;
    layout->addWidget(sb1);

    connect(spSkinButton1, &QPushButton::clicked, this, &TFormfkcx::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormfkcx::spSkinButton2Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormfkcx::spSkinButton3Click);
    connect(spSkinButton5, &QPushButton::clicked, this, &TFormfkcx::spSkinButton5Click);
    connect(spSkinButton6, &QPushButton::clicked, this, &TFormfkcx::BitBtn1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormfkcx::BitBtn1Click);
    connect(spSkinButton9, &QPushButton::clicked, this, &TFormfkcx::spSkinButton9Click);
    connect(spSkinButton10, &QPushButton::clicked, this, &TFormfkcx::spSkinButton10Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn7, &QPushButton::clicked, Memo1, &QPlainTextEdit::clear);
    connect(BitBtn8, &QPushButton::clicked, Panel2, &QWidget::hide);
    connect(DBGrid1, &TGrid::currentRowChanged, this,
            [this] { showTenantPhoto(Image1, m_db, DBGrid1->value(QStringLiteral("zjhm")).toString()); });

    // Comes after the widgets and connections: it fills the grid and writes m_count, so both must
    // exist, and a row change during the load already reaches the photo handler.
    reopenAll();
    ComboBox3->setEditable(true);
    fillRegionBox(this, ComboBox3, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::AllRegions,
                  {kAllRegions});
}

// Gives the label's text, which is the row count of the last full list. After a search it can
// differ from the number of rows in the grid.
QString TFormfkcx::rowCountText() const
{
    return m_count->text();
}

// Return and the keypad's Enter both search, but only when a card number has been entered.
// Returning true uses the key up; with an empty field, as for other events, the base class
// decides.
bool TFormfkcx::eventFilter(QObject *o, QEvent *e)
{
    if (o == Edit2 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Edit2->text().isEmpty()) {
            BitBtn1Click();
            return true;
        }
    }
    return ChildScreen::eventFilter(o, e);
}

// Every list the register shows goes through here, so m_list and the grid's statement stay in
// step. Setting a statement on the grid directly would make spSkinButton10Click() send to a
// different list from the one shown.
void TFormfkcx::openList(const TenantList &list)
{
    m_list = list;
    DBGrid1->setStatement(tenantRegisterList(m_db, list), list.order);
}

// Drops any search in favour of the full list within the operator's region limit and renews the
// total. The search fields keep their contents, so they may no longer describe what the grid
// shows.
void TFormfkcx::reopenAll()
{
    openList(allTenants(RegionLimit::current()));
    m_count->setText(QString::number(DBGrid1->rowCount()));
}

// The four inputs go into the search as they stand, without trimming. The operator's region limit
// is passed separately, beside the region picked in ComboBox3.
void TFormfkcx::BitBtn1Click()
{
    TenantSearch s;
    s.text = Edit1->text();
    s.sfrz = ComboBox1->currentText();
    s.region = ComboBox3->currentText();
    s.cardNumber = Edit2->text();
    openList(searchTenants(s, RegionLimit::current()));
    // A list that could not be read said so already.
    if (DBGrid1->lastError().isEmpty() && DBGrid1->rowCount() == 0)
        ui::information(this, QStringLiteral("没有您需要查询的数据！"));
}

void TFormfkcx::spSkinButton1Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    addTenants(this, m_db);
    reopenAll();
}

void TFormfkcx::spSkinButton2Click()
{
    const QVariant key = keyForAction(this, DBGrid1, kRightEdit);
    if (!key.isValid())
        return;
    Tenant t;
    // The grid row supplies only the key; the dialog gets a tenant read anew from the database. An
    // iid of 0 means that no tenant was loaded, and the edit ends without opening the dialog.
    if (!tryAction(this, [&] { t = loadTenant(m_db, key.toLongLong()); }) || t.iid == 0)
        return;
    Tformxgfk dlg(m_db, t, this);
    dlg.exec();
    // Refreshing instead of calling reopenAll() keeps the current search, and locateKey() then
    // goes back to the edited tenant, whose row may have moved.
    DBGrid1->refresh();
    DBGrid1->locateKey(key);
}

void TFormfkcx::spSkinButton3Click()
{
    // Deleting asks for the same right as editing. The checks run in order: right and row,
    // moved-in flag, the operator's confirmation. A failed delete returns before the reload, so
    // the list stays as it was.
    const QVariant key = keyForAction(this, DBGrid1, kRightEdit);
    if (!key.isValid())
        return;
    if (DBGrid1->value(QStringLiteral("sfrz")).toString() == QStringLiteral("是")) {
        ui::warning(this, QStringLiteral("此用户为入住状态不能删除！"));
        return;
    }
    const QString name = DBGrid1->value(QStringLiteral("fkxm")).toString();
    if (!ui::question(this, QStringLiteral("您确定要删除用户姓名为：") + name + QStringLiteral("记录吗？"),
                      QStringLiteral("询问")))
        return;
    if (!tryAction(this, [&] { deleteTenant(m_db, key.toLongLong(), screenOperator(this)); }))
        return;
    reopenAll();
}

void TFormfkcx::spSkinButton5Click()
{
    // The first column holds only the running number and no field, so it is left out of the sheet.
    ExportDBGridToXlsSkipFirstColumn(DBGrid1);
}

// Shared by single and batch sending. An empty grid ends the action without a message from here.
bool TFormfkcx::smsReady()
{
    if (DBGrid1->rowCount() == 0)
        return false;
    if (!sms::readyOrWarn(this))
        return false;
    return true;
}

// Called before each run so that failures of an earlier one do not mix with the new ones. It does
// not show the panel; addFailures() does that, and only when there is a failure to list.
void TFormfkcx::startFailureList()
{
    Memo1->clear();
    Memo1->appendPlainText(kSmsFailureHeader);
}

void TFormfkcx::addFailures(const QStringList &failures)
{
    if (failures.isEmpty())
        return;
    Panel2->show();
    for (const QString &f : failures)
        Memo1->appendPlainText(f);
}

void TFormfkcx::spSkinButton9Click()
{
    if (!smsReady())
        return;
    const QVariant key = DBGrid1->currentKey();
    if (!key.isValid())
        return;
    const Tenant t = loadTenant(m_db, key.toLongLong());
    // GlobalSettings may be null, in which case the dialog gets an empty text. No request back
    // means the operator gave up, and nothing is sent.
    const auto req = TFormdxts::ask(this, QStringLiteral("要发送给:") + t.sjhm + QLatin1Char(';') + t.fkxm,
                                    GlobalSettings ? GlobalSettings->strdxnr : QString(), false);
    if (!req)
        return;
    startFailureList();
    if (t.sjhm.trimmed().isEmpty())
        return;
    const SmsRunResult r = sendToTenant(SmsRecipient{t.iid, t.fkxm, t.sjhm}, req->text);
    // There is a single recipient, so a count of 1 is full success; otherwise the reasons are in
    // r.failures.
    if (r.sent == 1)
        ui::information(this, QStringLiteral("发送成功！"));
    addFailures(r.failures);
}

void TFormfkcx::spSkinButton10Click()
{
    // Must come before smsReady(), which returns silently on an empty grid; this check carries the
    // text for that case.
    if (!batchHasLines(this, DBGrid1->rowCount(), kNothingListed))
        return;
    if (!smsReady())
        return;
    const auto req = TFormdxts::ask(this, QStringLiteral("..."),
                                    GlobalSettings ? GlobalSettings->strdxnr : QString(), true);
    if (!req)
        return;
    DBGrid1->setCurrentRowIndex(0);
    startFailureList();
    // Recipients are read from the database through m_list, not collected from the grid's rows,
    // and req->limit is passed along with the list.
    const QList<SmsRecipient> recipients = tenantRecipients(m_db, m_list, req->limit);
    const SmsRunResult r = sendToTenants(this, recipients, req->text);
    // Listed before the closing message, so a cancelled run also shows the failures it had met by
    // then. The number sent is reported only for a run that was not cancelled.
    addFailures(r.failures);
    DBGrid1->setCurrentRowIndex(0);
    if (r.cancelled)
        ui::information(this, QStringLiteral("发送已取消！"));
    else
        batchDone(this, QStringLiteral("发送完成！共发送%1条短信。"), r.sent);
    lts->clear();
}

// ---------------------------------------------------------------------------------------

TFormdcfkxx::TFormdcfkxx(const QSqlDatabase &db, const TenantList &initial, QWidget *parent)
    : RowPicker(db, QStringLiteral("Formdcfkxx"), QStringLiteral("用户信息"), parent)
{
    // Only "确定", "返回" or a double click end the choice.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("查询"));
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("新增房客"));
    top->addWidget(new QLabel(QStringLiteral("用户姓名/拼音"), this));
    top->addWidget(Edit1, 1);
    top->addWidget(spSkinButton1);
    top->addWidget(spSkinButton2);
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    // The grid comes from the RowPicker base; DBGrid1 is just another pointer to it. A separate
    // grid here would not be the one the base works with.
    DBGrid1 = grid();
    DBGrid1->setColumns(pickerColumns());
    middle->addWidget(DBGrid1, 1);
    Image1 = makePhotoPanel(this, &Panel1);
    middle->addWidget(Panel1, 0, Qt::AlignTop);
    layout->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("返回"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(spSkinButton1, &QPushButton::clicked, this, &TFormdcfkxx::spSkinButton1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFormdcfkxx::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormdcfkxx::spSkinButton2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormdcfkxx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &TGrid::rowActivated, this, &TFormdcfkxx::BitBtn1Click);
    connect(DBGrid1, &TGrid::currentRowChanged, this,
            [this] { showTenantPhoto(Image1, m_db, DBGrid1->value(QStringLiteral("zjhm")).toString()); });
    // Runs last, when columns are set and the photo handler is connected, so a row change caused
    // by the first load already updates the picture.
    showList(tenantPickerList(m_db, initial), initial.order);
    // Every column in sight on a 1366x768 screen (the ID and phone numbers tell tenants apart).
    resize(1360, 560);
}

// The result of exec() is not needed: chosenTenant() returns nothing unless a row was confirmed.
// It must be called while the dialog still exists, since the choice is kept there.
std::optional<Tenant> TFormdcfkxx::choose(QWidget *parent, const QSqlDatabase &db, const TenantList &initial)
{
    TFormdcfkxx dlg(db, initial, parent);
    dlg.exec();
    return dlg.chosenTenant();
}

// The row holds just the picker's fields, so the whole tenant is loaded by iid. The result is
// empty in two cases: no row was chosen, or the load came back with iid 0.
std::optional<Tenant> TFormdcfkxx::chosenTenant() const
{
    const auto row = chosen();
    if (!row)
        return std::nullopt;
    const Tenant t = loadTenant(m_db, row->value(QStringLiteral("iid")).toLongLong());
    if (t.iid == 0)
        return std::nullopt;
    return t;
}

void TFormdcfkxx::spSkinButton1Click()
{
    const TenantList l = pickerSearch(Edit1->text(), RegionLimit::current());
    showList(tenantPickerList(m_db, l), l.order);
    if (DBGrid1->rowCount() == 0)
        ui::information(this, QStringLiteral("没有查询到您需要的数据！"));
}

// Afterwards the picker lists the tenants not moved in, whatever list or search was shown before.
// The text in Edit1 stays but no longer applies to the rows.
void TFormdcfkxx::spSkinButton2Click()
{
    addTenants(this, m_db);
    const TenantList l = tenantsNotMovedIn(RegionLimit::current());
    showList(tenantPickerList(m_db, l), l.order);
}

// Serves both the button and the activation of a row, so the two ways of choosing cannot drift
// apart. The choice confirmed here is what chosenTenant() later reads through chosen().
void TFormdcfkxx::BitBtn1Click()
{
    confirm();
}

} // namespace tv::registry
