/*
 * Builds two screens that list what tenants owe or whose rent is running out, and sends them SMS
 * about it. Each constructor creates the widgets, connects the buttons and ends with refresh(),
 * which hands a query statement to the grid and totals that same statement in the status bar. The
 * send buttons first check that SMS is ready, then take the mobile numbers from the database
 * rather than from the displayed cells. Batches run through sendBatch, which holds the caller in a
 * local event loop until the batch finishes and returns counts. The alarm screen also remembers
 * the day and region limit of its list for a later batch.
 */
#include "charges/reminderscreens.h"
#include "core/grid/batch.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/statusbar.h"
#include "registry/tenantsms.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv::charges {

namespace {

// A column the operator may type into only when canEdit holds. Both screens name zf_fjsfmxb as
// their write-back table, so a field given here should be a column of that table.
GridColumn editable(const QString &field, const QString &caption, int width, bool canEdit)
{
    GridColumn c = gridColumn(field, caption, width);
    c.readOnly = !canEdit;
    return c;
}

// The receivable lines' columns; the amount is ysfje on the reminders and on the alarms what
// the line still owes (wsje: nothing was received on an unpaid line, so ssje would read 0).
QList<GridColumn> receivableColumns(bool reminders, bool canEdit)
{
    // These ten columns are common to both screens; `reminders` changes no more here than the
    // captions of fjbh and fjmc.
    QList<GridColumn> cols{
        gridColumn(QStringLiteral("sfsk"), QStringLiteral("收款否"), 50),
        gridColumn(QStringLiteral("nf"), QStringLiteral("年份"), 50),
        gridColumn(QStringLiteral("yf"), QStringLiteral("月份"), 40),
        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
        gridColumn(QStringLiteral("htbh"), QStringLiteral("合同编号"), 110),
        gridColumn(QStringLiteral("fjbh"), reminders ? QStringLiteral("编号") : QStringLiteral("房间编号")),
        gridColumn(QStringLiteral("fjmc"), reminders ? QStringLiteral("名称") : QStringLiteral("房间名称"),
                   100),
        gridColumn(QStringLiteral("fjlx"), QStringLiteral("所属楼宇"), 80, false),
        gridColumn(kChargeNameColumn, QStringLiteral("费用名称"), 100),
        gridColumn(QStringLiteral("fkxm"), QStringLiteral("房客姓名"))};
    if (reminders) {
        cols << gridColumn(QStringLiteral("dj"), QStringLiteral("单价"))
             << gridColumn(QStringLiteral("sl"), QStringLiteral("数量"), 50);
        GridColumn amount = gridColumn(QStringLiteral("ysfje"), QStringLiteral("金额"));
        amount.footerSum = true;
        cols << amount;
    } else {
        cols << gridColumn(QStringLiteral("dj"), QStringLiteral("单价"))
             << gridColumn(QStringLiteral("sl"), QStringLiteral("数量"), 50);
        GridColumn amount = gridColumn(QStringLiteral("wsje"), QStringLiteral("金额"));
        // The footer sums wsje, which is why TFormfjbjxx::refresh() asks unpaidTotal for
        // UnpaidAmount::Owed. Change the field here and that argument has to change with it, or
        // the footer and the status bar show different totals.
        amount.footerSum = true;
        cols << amount;
    }
    cols << gridColumn(QStringLiteral("jzrq"), QStringLiteral("登记日期"), 90)
         << gridColumn(QStringLiteral("sfrq"), QStringLiteral("收费日期"), 90);
    // The reminders alone carry zqyf, so editable() supplies two columns there and one, dgfjbh, on
    // the alarms.
    if (reminders)
        cols << editable(QStringLiteral("zqyf"), QStringLiteral("收费周期(月)"), 90, canEdit);
    cols << gridColumn(QStringLiteral("sgdh"), QStringLiteral("手工单号"))
         << gridColumn(QStringLiteral("sjhm"), QStringLiteral("手机号码"), 100)
         << gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"), 120)
         << gridColumn(QStringLiteral("skfs"), QStringLiteral("收款方式"))
         << gridColumn(QStringLiteral("czy"), QStringLiteral("操作员"))
         << editable(QStringLiteral("dgfjbh"), QStringLiteral("其它说明"), 120, canEdit);
    return cols;
}

// Lists the unpaid receivables in the grid (which shows a failure of its query itself).
void showReceivables(TGrid *grid, const ListStatement &q)
{
    grid->setFindTable(QStringLiteral("zf_fjsfmxb"));
    // Both screens load their receivables through this call, so the two lists share one order.
    grid->setStatement(q, kUnpaidOrder);
}

} // namespace

void requireEntry(const QSqlDatabase &db, const QString &item)
{
    // The login test comes first and short-circuits, so entryGranted is not asked about a user
    // code when nobody is logged in. A caller should run this before it builds the screen, since
    // the exception is what keeps the screen from opening.
    if (!login().loggedIn() || !entryGranted(db, login().CurrentUserCode, item))
        throw Error(kNoEntryMessage);
}

// Blocks its caller until the batch has finished, while the nested event loop keeps the window
// painting and the cancel button working. The indexes put in *refused count positions in
// `messages`, not rows of the caller's list, so a caller that left recipients out has to map them
// back.
SendCounts sendBatch(QWidget *parent, const QList<sms::Message> &messages, int skipped, QList<int> *refused)
{
    SendCounts c;
    c.skipped = skipped;
    // With nothing to send no dialog appears, and the counts carry just `skipped`. *refused is
    // left untouched on this path, so the caller should pass in an empty list.
    if (messages.isEmpty())
        return c;
    sms::Batch batch(messages);
    QProgressDialog dialog(QStringLiteral("正在发送短信..."), QStringLiteral("取消"), 0, int(messages.size()),
                           parent);
    // The nested loop below still delivers clicks; window modality keeps them from the parent
    // screen, where they could start a second batch while this one runs.
    dialog.setWindowModality(Qt::WindowModal);
    // By default the dialog waits a few seconds before it appears; zero makes it show at once.
    dialog.setMinimumDuration(0);
    // Without these two settings the dialog would reset and hide itself as soon as the value
    // reached the maximum, which may be before the batch reports that it has finished.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QEventLoop loop;
    // The dialog is the context object, so the lambda runs in the window's thread even if progress
    // is emitted from another one, and the connection ends with the dialog.
    QObject::connect(&batch, &sms::Batch::progress, &dialog,
                     [&dialog](int done, int, bool) { dialog.setValue(done); });
    // Cancelling only asks the batch to stop. The loop is left by finished alone, so the counts
    // below also cover what was sent before the cancel took effect: of 10 messages cancelled after
    // 4, those 4 can still be reported.
    QObject::connect(&dialog, &QProgressDialog::canceled, &batch, &sms::Batch::cancel);
    QObject::connect(&batch, &sms::Batch::finished, &loop, &QEventLoop::quit);
    batch.start();
    dialog.show();
    loop.exec();
    // The results are read after this wait, once the batch has come to its end.
    batch.wait(-1);
    c.sent = int(batch.sentIndexes().size());
    c.failed = int(batch.failedIndexes().size());
    c.cancelled = batch.wasCancelled();
    if (refused)
        *refused = batch.failedIndexes();
    return c;
}

// ---- TFormyskts ------------------------------------------------------------------------------

TFormyskts::TFormyskts(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formyskts"), QStringLiteral("应收款提示查询"), false, parent), m_db(db),
      m_local(local)
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("导出Excel"), top);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("返回"), top);
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("单个记录发短信"), top);
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("全部记录发短信"), top);
    pg1 = new QProgressBar(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    pg1->setValue(0);
    top->addWidget(pg1, 1);
    layout->addLayout(top);

    dbgrid3 = new TGrid(this);
    dbgrid3->setObjectName(QStringLiteral("dbgrid3"));
    // The edit right is looked up once, while the grid is built; a right granted or withdrawn
    // later shows when the screen is opened again.
    dbgrid3->setColumns(receivableColumns(true, hasRight(screenRights(this), kRightEdit)));
    dbgrid3->setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
    layout->addWidget(dbgrid3, 1);

    sb1 = new ValueBar(this, QStringLiteral("sb1"));
    m_total = sb1->valueLabel(sb1->addPair(QStringLiteral("收费总金额："), QString(), 120));
    layout->addWidget(sb1);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormyskts::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn4, &QPushButton::clicked, this, &TFormyskts::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormyskts::BitBtn5Click);
    // Has to stay last: refresh() writes to m_total and dbgrid3, which are plain pointers without
    // a value until the lines above have set them.
    refresh();
}

QString TFormyskts::totalText() const
{
    return m_total->text();
}

void TFormyskts::refresh()
{
    tryAction(this, [&] {
        // One statement feeds both the total and the grid, so the two cover the same day and
        // regions. The total is computed first; if that throws, the grid keeps its earlier rows.
        const ListStatement q = unpaidReceivables(m_db, QDate::currentDate(), RegionLimit::current());
        m_total->setText(amountText(unpaidTotal(q)));
        showReceivables(dbgrid3, q);
    });
}

void TFormyskts::BitBtn1Click()
{
    if (dbgrid3->rowCount() > 0)
        ExportGridToXls(dbgrid3);
}

// Sends one reminder for the contract of the current row. The row supplies only the contract
// number; the text and the mobile come from reminders(), read again as of today.
void TFormyskts::BitBtn4Click()
{
    if (dbgrid3->rowCount() == 0 || dbgrid3->currentRowIndex() < 0)
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const QString htbh = dbgrid3->value(QStringLiteral("htbh")).toString();
        // Passing htbh narrows the reminders to the one contract, and the message sent is taken
        // from what queueReminders hands back.
        const QList<Reminder> queued =
            queueReminders(m_local, reminders(m_db, QDate::currentDate(), RegionLimit::current(),
                                              sms::withSignature(QString()), htbh, true));
        // The contract may have nothing left to remind of since the list was read, for instance
        // when it was paid meanwhile. Nothing is sent then, and first() below would not be allowed
        // on an empty list.
        if (queued.isEmpty())
            return;
        const Reminder &r = queued.first();
        if (!isReminderMobile(r.mobile)) {
            ui::warning(this, QStringLiteral("没有手机号码,不能发送！"));
            return;
        }
        if (sms::Sms_Send(r.mobile, r.text))
            ui::information(this, QStringLiteral("发送成功！"));
        else
            ui::warning(this, QStringLiteral("发送失败！"));
    });
}

// Sends to everyone reminders() returns as of today, whichever row is current. The grid's row
// count only decides whether there is anything to start from.
void TFormyskts::BitBtn5Click()
{
    if (!batchHasLines(this, dbgrid3->rowCount(), kNothingListed))
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const QList<Reminder> queued = queueReminders(
            m_local, reminders(m_db, QDate::currentDate(), RegionLimit::current(), sms::withSignature(QString())));
        // A progress bar whose minimum and maximum are both 0 shows a busy animation instead of a
        // value, so an empty queue still gets a maximum of 1.
        pg1->setMaximum(qMax(1, int(queued.size())));
        QList<sms::Message> messages;
        int skipped = 0;
        for (const Reminder &r : queued) {
            // Reminders without a usable mobile never reach the device but stay in the report: 12
            // queued with 2 unusable numbers gives 10 messages and skipped = 2.
            if (isReminderMobile(r.mobile))
                messages << sms::Message{r.mobile, r.text};
            else
                ++skipped;
        }
        // This bar marks only the sorting above as done; the sending itself is followed in
        // sendBatch's own dialog, and the bar returns to 0 afterwards.
        pg1->setValue(int(queued.size()));
        const SendCounts c = sendBatch(this, messages, skipped);
        pg1->setValue(0);
        ui::information(this, sendReport(c));
    });
}

// ---- TFormfjbjxx -----------------------------------------------------------------------------

TFormfjbjxx::TFormfjbjxx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formfjbjxx"), QStringLiteral("房屋租金到期预警/应收款报警"), false, parent),
      m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    pg1 = new QTabWidget(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    layout->addWidget(pg1);

    // First page: let units whose alarm date has come.
    auto *page1 = new QWidget(pg1);
    auto *p1 = new QVBoxLayout(page1);
    auto *box = new QGroupBox(QStringLiteral("预警房间"), page1);
    auto *boxLayout = new QVBoxLayout(box);
    DBGrid2 = new TGrid(box);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // The first column has no field, only the caption for a row number, and the Excel export of
    // this grid leaves it out. A data column put in front of it would be dropped from the export
    // instead.
    DBGrid2->setColumns({gridColumn({}, QStringLiteral("序号"), 40),
                         gridColumn(QStringLiteral("fjbh"), QStringLiteral("房屋编号")),
                         gridColumn(QStringLiteral("fjmc"), QStringLiteral("房屋名称"), 100),
                         gridColumn(QStringLiteral("fkxm"), QStringLiteral("姓名")),
                         gridColumn(QStringLiteral("fjlx"), QStringLiteral("房屋类型")),
                         gridColumn(QStringLiteral("fjmj"), QStringLiteral("房屋面积")),
                         gridColumn(QStringLiteral("fjzxqk"), QStringLiteral("装修情况")),
                         gridColumn(QStringLiteral("fjsb"), QStringLiteral("房屋设施")),
                         gridColumn(QStringLiteral("fjyt"), QStringLiteral("房屋用途")),
                         gridColumn(QStringLiteral("ksrq"), QStringLiteral("租赁开始日期"), 90),
                         gridColumn(QStringLiteral("dqrq"), QStringLiteral("租赁到期日期"), 90),
                         gridColumn(QStringLiteral("rzjg"), QStringLiteral("日租价格")),
                         gridColumn(QStringLiteral("yzjg"), QStringLiteral("月租价格")),
                         gridColumn(QStringLiteral("dbds"), QStringLiteral("电表度数")),
                         gridColumn(QStringLiteral("sbds"), QStringLiteral("水表度数")),
                         gridColumn(QStringLiteral("czlx"), QStringLiteral("出租类型"), 80, false),
                         gridColumn(QStringLiteral("fjzt"), QStringLiteral("房屋状态")),
                         gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"), 120),
                         gridColumn(QStringLiteral("yfsl"), QStringLiteral("月份数量")),
                         gridColumn(QStringLiteral("zqts"), QStringLiteral("租期天数")),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("区域"))});
    DBGrid2->setFooterVisible(false);
    // A click anywhere selects the whole unit, and the grid takes no typing; unlike dbgrid3 it is
    // given no write-back table.
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    boxLayout->addWidget(DBGrid2, 1);
    auto *labels = new QHBoxLayout;
    lfs = new QLabel(QStringLiteral("..."), box);
    lfs->setObjectName(QStringLiteral("lfs"));
    lts = new QLabel(QStringLiteral("..."), box);
    lts->setObjectName(QStringLiteral("lts"));
    labels->addWidget(lfs, 1);
    labels->addWidget(lts);
    boxLayout->addLayout(labels);
    p1->addWidget(box, 1);
    auto *b1 = new QHBoxLayout;
    spSkinButton1 = makeButton(page1, QStringLiteral("spSkinButton1"), QStringLiteral("导出Excel"), b1);
    spSkinButton3 = makeButton(page1, QStringLiteral("spSkinButton3"), QStringLiteral("单个发短信"), b1);
    spSkinButton4 = makeButton(page1, QStringLiteral("spSkinButton4"), QStringLiteral("批量发短信"), b1);
    spSkinButton2 = makeButton(page1, QStringLiteral("spSkinButton2"), QStringLiteral("返回"), b1);
    b1->addStretch();
    p1->addLayout(b1);
    Panel2 = new QWidget(page1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(100);
    p2->addWidget(Memo1, 1);
    auto *panelButtons = new QVBoxLayout;
    BitBtn7 = makeButton(Panel2, QStringLiteral("BitBtn7"), QStringLiteral("清空"), panelButtons);
    BitBtn8 = makeButton(Panel2, QStringLiteral("BitBtn8"), QStringLiteral("隐藏"), panelButtons);
    panelButtons->addStretch();
    p2->addLayout(panelButtons);
    // The failure panel stays hidden until addFailure() shows it. Hiding it with BitBtn8 keeps the
    // text in Memo1, while BitBtn7 clears the text and leaves the panel open.
    Panel2->setVisible(false);
    p1->addWidget(Panel2);
    pg1->addTab(page1, QStringLiteral("房屋租金到期提醒"));

    // Second page: unpaid receivables up to this month.
    auto *page2 = new QWidget(pg1);
    auto *q2 = new QVBoxLayout(page2);
    auto *b2 = new QHBoxLayout;
    BitBtn1 = makeButton(page2, QStringLiteral("BitBtn1"), QStringLiteral("导出Excel"), b2);
    BitBtn2 = makeButton(page2, QStringLiteral("BitBtn2"), QStringLiteral("返回"), b2);
    b2->addStretch();
    q2->addLayout(b2);
    dbgrid3 = new TGrid(page2);
    dbgrid3->setObjectName(QStringLiteral("dbgrid3"));
    dbgrid3->setColumns(receivableColumns(false, hasRight(screenRights(this), kRightEdit)));
    dbgrid3->setWriteBackTable(QStringLiteral("zf_fjsfmxb"));
    q2->addWidget(dbgrid3, 1);
    sb1 = new ValueBar(page2, QStringLiteral("sb1"));
    totalLabel = sb1->valueLabel(sb1->addPair(QStringLiteral("收费总金额："), QString(), 120));
    q2->addWidget(sb1);
    pg1->addTab(page2, QStringLiteral("房屋租金应收款提醒"));
    // The screen opens on the second page, the unpaid receivables, although refresh() fills both
    // pages.
    pg1->setCurrentIndex(1);

    connect(DBGrid2, &QAbstractItemView::clicked, this, &TFormfjbjxx::DBGrid2CellClick);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormfjbjxx::spSkinButton1Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormfjbjxx::spSkinButton3Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &TFormfjbjxx::spSkinButton4Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn7, &QPushButton::clicked, Memo1, &QPlainTextEdit::clear);
    connect(BitBtn8, &QPushButton::clicked, Panel2, &QWidget::hide);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormfjbjxx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

// Reloads both pages for a single day and region limit, taken once at the top, so the two lists
// agree even when the call runs across midnight.
void TFormfjbjxx::refresh()
{
    tryAction(this, [&] {
        const RegionLimit limit = RegionLimit::current();
        const QDate today = QDate::currentDate();
        // Kept for spSkinButton4Click. If the list is read on the 5th and the batch is started
        // after midnight, the recipients are still worked out for the 5th, as the operator sees
        // them.
        m_alarmDay = today;
        m_alarmLimit = limit;
        DBGrid2->setStatement(rentAlarms(m_db, today, limit), kAlarmOrder);
        const ListStatement q = unpaidReceivables(m_db, today, limit);
        // The status bar totals the column the footer sums.
        totalLabel->setText(amountText(unpaidTotal(q, UnpaidAmount::Owed)));
        showReceivables(dbgrid3, q);
    });
}

void TFormfjbjxx::DBGrid2CellClick()
{
    if (DBGrid2->rowCount() == 0 || DBGrid2->currentRowIndex() < 0)
        return;
    tryAction(this, [&] {
        // No column shows fkiid, so rentAlarms has to go on selecting it for this lookup and for
        // the single send.
        const Contact c = tenantContact(m_db, DBGrid2->value(QStringLiteral("fkiid")).toLongLong());
        lfs->setText(QStringLiteral("联系方式:") + c.phone + QStringLiteral("   ") + c.mobile);
    });
}

void TFormfjbjxx::spSkinButton1Click()
{
    // Leaves out the first column, the row number, which has no field behind it.
    if (DBGrid2->rowCount() > 0)
        ExportDBGridToXlsSkipFirstColumn(DBGrid2);
}

void TFormfjbjxx::BitBtn1Click()
{
    if (dbgrid3->rowCount() > 0)
        ExportGridToXls(dbgrid3);
}

// Notes one failed recipient as "name;mobile" and brings the panel into view. It appends, so the
// caller first resets Memo1 to its header when a new send begins.
void TFormfjbjxx::addFailure(const QString &name, const QString &mobile)
{
    Panel2->setVisible(true);
    Memo1->appendPlainText(name + QLatin1Char(';') + mobile);
}

// Sends a text the operator confirms to the tenant of the current row. The name comes from the
// row, the mobile from the tenant's contact record.
void TFormfjbjxx::spSkinButton3Click()
{
    if (DBGrid2->rowCount() == 0 || DBGrid2->currentRowIndex() < 0)
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const QString name = DBGrid2->value(QStringLiteral("fkxm")).toString();
        const QString mobile =
            tenantContact(m_db, DBGrid2->value(QStringLiteral("fkiid")).toLongLong()).mobile;
        // The dialog starts with the stored default text, or an empty one when no settings are
        // loaded, and names the recipient as mobile;name before anything is sent.
        const auto request =
            registry::TFormdxts::ask(this, QStringLiteral("要发送给:") + mobile + QLatin1Char(';') + name,
                                     GlobalSettings ? GlobalSettings->strdxnr : QString(), false);
        if (!request)
            return;
        // Done only after the operator has confirmed, so a cancelled dialog leaves the earlier
        // failure list readable.
        Memo1->setPlainText(registry::kSmsFailureHeader);
        if (!isReminderMobile(mobile)) {
            ui::warning(this, QStringLiteral("没有手机号码,不能发送！"));
            return;
        }
        // The signature is added here, after the dialog, so the operator edits the text without
        // it.
        if (sms::Sms_Send(mobile, sms::withSignature(request->text)))
            ui::information(this, QStringLiteral("发送成功！"));
        else
            addFailure(name, mobile);
    });
}

void TFormfjbjxx::spSkinButton4Click()
{
    if (!batchHasLines(this, DBGrid2->rowCount(), kNothingListed))
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const auto request = registry::TFormdxts::ask(
            this, QString(), GlobalSettings ? GlobalSettings->strdxnr : QString(), true);
        // The batch dialog also returns how many units to take; zero or less counts as a cancel
        // and leaves Memo1 as it was.
        if (!request || request->limit <= 0)
            return;
        // The first N units of the list, in its order, with their tenants' mobiles.
        const QList<Recipient> rows = rentAlarmRecipients(m_db, m_alarmDay, m_alarmLimit, request->limit);
        Memo1->setPlainText(registry::kSmsFailureHeader);
        QList<sms::Message> messages;
        // rowOf[m] is the row that message m came from. If rows 0, 1 and 2 are read and row 1 has
        // no usable mobile, there are two messages and rowOf is {0, 2}; a refused index 1 then
        // means row 2. Each message added must add its row in the same step.
        QList<int> rowOf;
        int skipped = 0;
        const QString text = sms::withSignature(request->text);
        for (int i = 0; i < rows.size(); ++i) {
            if (isReminderMobile(rows[i].mobile)) {
                messages << sms::Message{rows[i].mobile, text};
                rowOf << i;
            } else {
                // Units without a mobile use up part of the chosen number: a limit of 10 with 3
                // such units sends 7 messages, and no further units are fetched to replace them.
                ++skipped;
            }
        }
        QList<int> refused;
        const SendCounts c = sendBatch(this, messages, skipped, &refused);
        // Lists only the messages that failed in sending. Recipients without a usable mobile
        // appear in the skipped count but not in Memo1.
        for (int i : refused)
            addFailure(rows[rowOf[i]].name, rows[rowOf[i]].mobile);
        DBGrid2->setCurrentRowIndex(0);
        lts->clear();
        ui::information(this, sendReport(c));
    });
}

} // namespace tv::charges
