/*
 * Builds the list of contracts that run out soon and sends the tenants their reminders. A search
 * turns the two boxes into m_query and hands its statement to the grid. The contact line and the
 * single reminder work on the selected grid row, while the bulk reminder reads its recipients from
 * the database again through the stored m_query. A search therefore has to come before the other
 * actions, and the handlers ensure this by requiring listed rows.
 */
#include "leasing/expiryscreen.h"
#include "core/grid/batch.h"

#include "core/base/error.h"
#include "core/devices/sms.h"
#include "core/grid/grid.h"
#include "core/grid/gridexport.h"
#include "core/ui/regionbox.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/statusbar.h"
#include "registry/tenantsms.h"
#include "registry/data/unitdata.h"
#include "core/data/lookups.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tv::leasing {

// Builds the widgets from top to bottom, connects them, and fills the region box last. No search
// runs here, so the grid starts empty and m_query holds its defaults until the first click on the
// query button.
TFormhtdqcx::TFormhtdqcx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formhtdqcx"), QStringLiteral("合同到期报警查询"), false, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("离合同到期小于"), this));
    cb1 = new QComboBox(this);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->setEditable(true);
    // A typed number is used as it stands but does not become a new entry of the list.
    cb1->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 0; i <= 20; ++i)
        cb1->addItem(QString::number(i));
    // Beyond 20 days the choices get coarser; numbers between them can still be typed.
    for (int i : {25, 30, 35, 40, 45, 50, 55, 60, 75, 80})
        cb1->addItem(QString::number(i));
    cb1->setCurrentText(QStringLiteral("10"));
    // Ties the box to the field name htdqrq, so that a refusal about that field can lead the
    // operator back to this box.
    bindField(cb1, QStringLiteral("htdqrq"));
    // Room for every number the box takes ("-9999", "99999"), not only the listed ones.
    cb1->setMinimumContentsLength(6);
    // Makes the width follow the minimum length set above and not the listed entries, which have
    // two digits at most.
    cb1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The pattern also accepts an empty text and a lone "-", so expiryQuery has to cope with both;
    // "-30" and "99999" pass, while "123456" cannot be typed.
    cb1->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,5}")), cb1));
    top->addWidget(cb1);
    top->addWidget(new QLabel(QStringLiteral("天"), this));
    top->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    top->addWidget(ComboBox1);
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("查询"), top);
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("导出Excel"), top);
    spSkinButton9 = makeButton(this, QStringLiteral("spSkinButton9"), QStringLiteral("单个发短信"), top);
    spSkinButton10 = makeButton(this, QStringLiteral("spSkinButton10"), QStringLiteral("批量发短信"), top);
    top->addStretch();
    layout->addLayout(top);
    auto *hints = new QHBoxLayout;
    auto *hint = makeHint(this, QStringLiteral("提示：要查询数据请先点击“查询”按钮！"));
    hints->addWidget(hint);
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    hints->addWidget(Label6, 1);
    layout->addLayout(hints);

    DBGrid2 = new TGrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // The first column has no field behind it. The handlers also read fkiid from the current row
    // although no column shows it, so the statement of the query must keep delivering it.
    QList<GridColumn> cols{gridColumn({}, QStringLiteral("序号"), 40),
                           gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                           gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号")),
                           gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 120),
                           gridColumn(QStringLiteral("fkxm"), QStringLiteral("姓名")),
                           gridColumn(QStringLiteral("khdh"), QStringLiteral("手机号"), 100),
                           gridColumn(QStringLiteral("fjlx"), QStringLiteral("类型")),
                           gridColumn(QStringLiteral("fjmj"), QStringLiteral("面积")),
                           gridColumn(QStringLiteral("fjyt"), QStringLiteral("用途")),
                           gridColumn(QStringLiteral("ksrq"), QStringLiteral("开始日期"), 90),
                           gridColumn(QStringLiteral("htdqrq"), QStringLiteral("合同到期日期"), 90),
                           gridColumn(QStringLiteral("rzjg"), QStringLiteral("日租价格")),
                           gridColumn(QStringLiteral("yzjg"), QStringLiteral("月租价格")),
                           gridColumn(QStringLiteral("dbds"), QStringLiteral("电表度数")),
                           gridColumn(QStringLiteral("sbds"), QStringLiteral("水表度数")),
                           gridColumn(QStringLiteral("czlx"), QStringLiteral("出租类型"), 80, false),
                           gridColumn(QStringLiteral("fjzt"), QStringLiteral("状态")),
                           gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"), 150),
                           gridColumn(QStringLiteral("yfsl"), QStringLiteral("月份数量")),
                           gridColumn(QStringLiteral("zqts"), QStringLiteral("租期天数")),
                           gridColumn(QStringLiteral("ssqy"), QStringLiteral("区域"))};
    DBGrid2->setColumns(cols);
    DBGrid2->setFooterVisible(false);
    layout->addWidget(DBGrid2, 1);

    auto *bar = new ValueBar(this, QStringLiteral("sb1"));
    bar->addPair(QStringLiteral("总记录数："), QString(), 80);
    // Keeps the label of the first and only pair, so that a search can update the count without
    // going through the bar.
    m_count = bar->valueLabel(0);
    sb1 = bar;
    layout->addWidget(sb1);

    connect(spSkinButton2, &QPushButton::clicked, this, &TFormhtdqcx::spSkinButton2Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormhtdqcx::spSkinButton1Click);
    connect(spSkinButton9, &QPushButton::clicked, this, &TFormhtdqcx::spSkinButton9Click);
    connect(spSkinButton10, &QPushButton::clicked, this, &TFormhtdqcx::spSkinButton10Click);
    connect(DBGrid2, &QAbstractItemView::clicked, this, &TFormhtdqcx::DBGrid2CellClick);

    // The region list; a region-limited operator keeps the own region.
    fillRegionBox(this, ComboBox1, m_db, RegionSource::ValueList, RegionLimit::current(), RegionStart::AllRegions);
}

QString TFormhtdqcx::panelText(int panel) const
{
    // The qualification is needed: inside the class the plain name finds this one-argument member
    // and hides the free function.
    return tv::panelText(sb1, panel);
}

void TFormhtdqcx::spSkinButton2Click()
{
    tryAction(this, [&] {
        // The query is kept in a member because the bulk reminder uses it later. Changes made in
        // the boxes after this point have no effect on the reminders until the next search.
        m_query = expiryQuery(cb1->currentText(), ComboBox1->currentText(), RegionLimit::current());
        // Shows the number of days the query really works with, which may differ from the text
        // that was typed.
        cb1->setCurrentText(m_query.days);
        // The grid keeps a failure of the statement in lastError and does not throw it, so it is
        // turned into an Error here, before the count and the "no data" message could present a
        // failed search as an empty one.
        DBGrid2->setStatement(m_query.statement(m_db));
        if (!DBGrid2->lastError().isEmpty())
            throw Error(DBGrid2->lastError());
        m_count->setText(QString::number(DBGrid2->rowCount()));
        if (DBGrid2->rowCount() == 0)
            ui::information(this, QStringLiteral("没有您需要查询的数据！"));
    });
}

// Looks the contact numbers up by the tenant's id in the row at each click, independently of the
// mobile number shown in the grid.
void TFormhtdqcx::DBGrid2CellClick()
{
    if (DBGrid2->rowCount() == 0 || DBGrid2->currentRowIndex() < 0)
        return;
    tryAction(this, [&] {
        Label6->setText(contactLine(m_db, DBGrid2->value(QStringLiteral("fkiid")).toLongLong()));
    });
}

void TFormhtdqcx::spSkinButton1Click()
{
    if (DBGrid2->rowCount() > 0)
        ExportDBGridToXls(DBGrid2);
}

// Sends one reminder for the selected row. The checks run from cheap to costly: a row first, then
// the SMS setup, then the tenant's number from the database.
void TFormhtdqcx::spSkinButton9Click()
{
    if (DBGrid2->rowCount() == 0 || DBGrid2->currentRowIndex() < 0)
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const QString mobile = contactMobile(m_db, DBGrid2->value(QStringLiteral("fkiid")).toLongLong());
        // The return leaves only the lambda, so for tryAction a refused number is a normal end and
        // not an error.
        if (!isReminderNumber(mobile)) {
            ui::warning(this, QStringLiteral("手机号码不对，或手机号不全，发送失败！"));
            return;
        }
        // The column holds a date while expiryText takes a date with time, so midnight is added
        // below.
        const QDate expiry = toDate(DBGrid2->value(QStringLiteral("htdqrq")));
        const QString text = sms::withSignature(
            expiryText(DBGrid2->value(QStringLiteral("fkxm")).toString(), QDateTime(expiry, QTime(0, 0))));
        if (sms::Sms_Send(mobile, text))
            ui::information(this, QStringLiteral("短信发送成功！"));
        else
            ui::warning(this, QStringLiteral("短信发送失败！"));
    });
}

// Sends a reminder to each recipient of the last search. Unusable numbers are sorted out first and
// reported together with the numbers the sending refused.
void TFormhtdqcx::spSkinButton10Click()
{
    // Rows in the grid also prove that a search has filled m_query, which the recipients below are
    // read from.
    if (!batchHasLines(this, DBGrid2->rowCount(), kNothingListed))
        return;
    if (!sms::readyOrWarn(this))
        return;
    tryAction(this, [&] {
        const QList<ExpiryRecipient> all = expiryRecipients(m_db, m_query);
        QList<sms::Message> messages;
        // Runs parallel to messages, index by index, so both must be appended together. The
        // pointers refer into `all`, which must stay alive and unchanged until the failures are
        // collected.
        QList<const ExpiryRecipient *> sentTo;
        QStringList failures;
        for (const ExpiryRecipient &r : all) {
            if (isReminderNumber(r.mobile)) {
                messages << sms::Message{r.mobile, sms::withSignature(r.text)};
                sentTo << &r;
            } else {
                failures << r.name + QLatin1Char(';') + r.mobile;
            }
        }
        bool cancelled = false;
        QStringList refused =
            messages.isEmpty() ? QStringList() : sms::sendWithProgress(this, messages, &cancelled);
        // Must be computed before the loop below, which empties refused. With 5 recipients, 1
        // unusable number and 1 refused message, 4 messages go out, sent is 3 and failures ends
        // with 2 lines.
        const qint64 sent = messages.size() - refused.size();
        // The refused numbers come in the order of sending.
        for (int i = 0; i < sentTo.size() && !refused.isEmpty(); ++i)
            if (refused.first() == messages.at(i).number) {
                // Each refusal is used up by one match, so a single pass is enough: with numbers
                // A, B, C sent and B, C refused, A is passed over, then B and C are matched in
                // turn. This relies on refused keeping the order of messages.
                refused.removeFirst();
                failures << sentTo.at(i)->name + QLatin1Char(';') + sentTo.at(i)->mobile;
            }
        DBGrid2->setCurrentRowIndex(0);
        if (!failures.isEmpty())
            ui::warning(this,
                        registry::kSmsFailureHeader + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
        // The number sent is reported only for a run that went to its end; the failures above are
        // shown in both cases.
        if (cancelled)
            ui::information(this, QStringLiteral("短信发送已取消！"));
        else
            batchDone(this, QStringLiteral("短信发送完成！共发送%1条短信。"), sent);
    });
}

} // namespace tv::leasing
