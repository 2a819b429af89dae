/*
 * Builds the screen for the remaining parameters and connects each group to its storage. The value
 * lists live in the database: adding and deleting go through addListValue and deleteListValue,
 * then reloadLists refreshes the grid. The SMS values, the unit name and the inspection switch go
 * into the shared GlobalSettings object, from which the constructor also fills the fields. The
 * advance-warning days touch both, the database first and the settings after it. Database actions
 * started by the buttons run inside tryAction, so a thrown error ends the action at the step that
 * failed.
 */
#include "qtcs.h"

#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/grid/grid.h"
#include "core/base/settings.h"
#include "core/devices/sms.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/admin/data/parameters.h"
#include "core/admin/data/refusedfields.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <tuple>

namespace tv::admin {

namespace {
QSqlDatabase mainDb()
{
    return dbhouse->adoacccon();
}

TGlobal &settings()
{
    return *GlobalSettings;
}

// Adds a titled box to the layout and points `row` at the box's own layout. The constructor reuses
// one `row` variable, so widgets added after a call land in the newest group.
QGroupBox *group(QWidget *parent, QLayout *into, const QString &caption, QHBoxLayout *&row)
{
    auto *g = new QGroupBox(caption, parent);
    row = new QHBoxLayout(g);
    into->addWidget(g);
    return g;
}
} // namespace

TFormqtcs::TFormqtcs(QWidget *parent)
    : ChildScreen(QStringLiteral("Formqtcs"), QStringLiteral("其它参数设置"), false, parent)
{
    placeChildScreen(this);
    auto *lay = new QVBoxLayout(this);

    // Value lists.
    QHBoxLayout *row = nullptr;
    group(this, lay, QStringLiteral("参数设置"), row);
    m_list = makeCombo(this, QStringLiteral("ComboBox1"), listNames(mainDb()), true);
    // The combo starts without a choice, so that a value is not added by accident to whichever
    // list comes first.
    m_list->setCurrentIndex(-1);
    m_value = makeEdit(this, QStringLiteral("Edit1"));
    // List names run to a dozen characters; both fields show them whole.
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(12);
    m_value->setMinimumWidth(160);
    row->addWidget(new QLabel(QStringLiteral("参数标题"), this));
    row->addWidget(m_list, 1);
    row->addWidget(new QLabel(QStringLiteral("参数内容"), this));
    row->addWidget(m_value, 1);
    // Both tuples must deduce to the same type for this list to compile, so a button added here
    // needs a slot that takes and returns nothing.
    for (const auto &[name, caption, slot] :
         {std::tuple{"spSkinButton4", "保存", &TFormqtcs::spSkinButton4Click},
          std::tuple{"spSkinButton1", "删除", &TFormqtcs::spSkinButton1Click}}) {
        QPushButton *b = makeButton(this, QString::fromUtf8(name), QString::fromUtf8(caption));
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
    }
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(back);
    m_grid = new TGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                        gridColumn(QStringLiteral("fzbz"), QStringLiteral("参数标题"), 120),
                        gridColumn(QStringLiteral("fznr"), QStringLiteral("参数内容"), 200)});
    lay->addWidget(m_grid);

    // SMS.
    group(this, lay, QStringLiteral("发短信的参数设置"), row);
    m_sms = new QCheckBox(QStringLiteral("启用发短信功能"), this);
    m_sms->setObjectName(QStringLiteral("cbb2"));
    m_port = makeEdit(this, QStringLiteral("Edit43"));
    m_port->setToolTip(QStringLiteral("注：0为红外接口，1,2,3,...为串口，也可填设备路径，如 /dev/ttyUSB0"));
    m_advert = makeEdit(this, QStringLiteral("Edit51"));
    QPushButton *savePort = makeButton(this, QStringLiteral("BitBtn41"), QStringLiteral("保存"));
    QPushButton *saveAdvert = makeButton(this, QStringLiteral("BitBtn44"), QStringLiteral("保存"));
    row->addWidget(m_sms);
    row->addWidget(new QLabel(QStringLiteral("串口设置"), this));
    row->addWidget(m_port);
    row->addWidget(savePort);
    m_port->setMinimumWidth(120); // a device path such as /dev/ttyUSB0
    m_advert->setMinimumWidth(220);
    row->addWidget(new QLabel(QStringLiteral("短信广告："), this));
    row->addWidget(m_advert, 1);
    row->addWidget(saveAdvert);
    group(this, lay, QStringLiteral("测试发短信"), row);
    m_phone = makeEdit(this, QStringLiteral("Edit6"));
    QPushButton *test = makeButton(this, QStringLiteral("BitBtn26"), QStringLiteral("测试发短信"));
    row->addWidget(new QLabel(QStringLiteral("接收短信手机号码"), this));
    row->addWidget(m_phone);
    row->addWidget(test);

    // Unit name, days, inspections.
    group(this, lay, QStringLiteral("合同打印时单位名称设置"), row);
    m_unitName = makeEdit(this, QStringLiteral("Edit4"));
    QPushButton *saveUnit = makeButton(this, QStringLiteral("spSkinButton5"), QStringLiteral("保存"));
    row->addWidget(new QLabel(QStringLiteral("单位名称："), this));
    row->addWidget(m_unitName);
    row->addWidget(saveUnit);
    group(this, lay, QStringLiteral("合同到期提前提醒天数设置"), row);
    m_days = makeEdit(this, QStringLiteral("Edit5"));
    bindField(m_days, fields::kWarningDays);
    QPushButton *saveDays = makeButton(this, QStringLiteral("spSkinButton6"), QStringLiteral("保存"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pg1"));
    m_progress->setValue(0);
    row->addWidget(new QLabel(QStringLiteral("提前天数"), this));
    row->addWidget(m_days);
    row->addWidget(saveDays);
    row->addWidget(m_progress);
    group(this, lay, QStringLiteral("启用保存合同时自动生成巡检记录"), row);
    m_inspection = new QCheckBox(QStringLiteral("保存合同时生成巡检记录"), this);
    m_inspection->setObjectName(QStringLiteral("ccbb1"));
    row->addWidget(m_inspection);

    // The fields are filled before the signals are connected below. With the order reversed,
    // setting the check boxes could raise toggled and save the settings merely because the screen
    // was opened.
    m_sms->setChecked(settings().strfdxr == QLatin1String("Y"));
    m_port->setText(settings().icom);
    m_advert->setText(settings().strdxgg);
    m_unitName->setText(settings().strdydw);
    m_days->setText(settings().str_tqs);
    m_inspection->setChecked(settings().s_scxj == QStringLiteral("是"));

    connect(savePort, &QPushButton::clicked, this, &TFormqtcs::BitBtn41Click);
    connect(saveAdvert, &QPushButton::clicked, this, &TFormqtcs::BitBtn44Click);
    connect(test, &QPushButton::clicked, this, &TFormqtcs::BitBtn26Click);
    connect(saveUnit, &QPushButton::clicked, this, &TFormqtcs::spSkinButton5Click);
    connect(saveDays, &QPushButton::clicked, this, &TFormqtcs::spSkinButton6Click);
    // The two check boxes have no save button: each change is written at once. The stored forms
    // differ, "Y" or "N" here and "是" or "否" for the inspections, and must match the comparisons
    // made when the boxes are loaded.
    connect(m_sms, &QCheckBox::toggled, this, [](bool on) {
        settings().strfdxr = on ? QStringLiteral("Y") : QStringLiteral("N");
        settings().SaveSettings();
    });
    connect(m_inspection, &QCheckBox::toggled, this, [](bool on) {
        settings().s_scxj = on ? QStringLiteral("是") : QStringLiteral("否");
        settings().SaveSettings();
    });
    reloadLists();
}

void TFormqtcs::reloadLists()
{
    // The order by fzbz and then iid keeps the values of one list together, in the order of their
    // row ids.
    m_grid->setStatement(listValueList(mainDb()), kListValueOrder);
}

void TFormqtcs::spSkinButton4Click()
{
    tryAction(this, [&] {
        // A value the list already holds is not an error: addListValue returns false, and the
        // steps below run as they do after an insert.
        addListValue(mainDb(), m_list->currentText(), m_value->text());
        const QString list = m_list->currentText();
        // Typing an unknown title creates a list, as a list exists only through its rows. The
        // title then joins the combo, once, so it can be chosen without opening the screen again.
        if (m_list->findText(list) < 0)
            m_list->addItem(list);
        reloadLists();
        m_grid->setCurrentRowIndex(m_grid->rowCount() - 1);
        m_value->clear();
    });
}

void TFormqtcs::spSkinButton1Click()
{
    if (!ui::question(this, QStringLiteral("您确定要删除此条记录吗？"), QStringLiteral("询问")))
        return;
    const QVariant key = m_grid->currentKey();
    // An empty grid or a row without a key has nothing to delete, so the confirmed question ends
    // here.
    if (m_grid->rowCount() == 0 || !key.isValid())
        return;
    tryAction(this, [&] {
        // deleteListValue throws for the system default. The grid is then not reloaded and the
        // typed value stays.
        deleteListValue(mainDb(), key.toLongLong());
        reloadLists();
        m_value->clear();
    });
}

void TFormqtcs::BitBtn41Click()
{
    if (m_port->text().trimmed().isEmpty()) {
        ui::information(this, QStringLiteral("串口不能为空！"));
        return;
    }
    // The empty case was handled above with its own message; this check refuses text that is
    // neither a port number nor a device path, before it can reach the settings.
    if (!sms::isPortValue(m_port->text())) {
        ui::information(this, QStringLiteral("串口设置应为串口号或设备路径！"));
        m_port->setFocus();
        return;
    }
    settings().icom = m_port->text().trimmed();
    settings().SaveSettings();
    ui::information(this, QStringLiteral("设置成功！"));
}

void TFormqtcs::BitBtn44Click()
{
    settings().strdxgg = m_advert->text();
    settings().SaveSettings();
    ui::information(this, QStringLiteral("设置成功！"));
}

void TFormqtcs::BitBtn26Click()
{
    if (m_phone->text().trimmed().isEmpty()) {
        ui::information(this, QStringLiteral("手机号不能为空！"));
        m_phone->setFocus();
        return;
    }
    // A device that went away is opened again all the same; the operator learns why closing
    // it failed.
    if (sms::SmsDeviceReady())
        tryAction(this, [] { sms::Sms_Disconnection(); }, {.otherExceptions = true});
    // The port comes from the field, not from the saved settings, so an operator can try a port
    // before saving it. An empty path counts as a failure and, as || stops at the first true
    // operand, Sms_Connection is not called for it.
    const QString port = sms::portPath(m_port->text());
    if (port.isEmpty() || sms::Sms_Connection(port, 115200).isEmpty()) {
        ui::information(this, QStringLiteral("打开串口失败！"));
        return;
    }
    ui::information(this, QStringLiteral("打开串口成功"));
    // The message carries the advertisement as it stands in the field, saved or not, so its
    // wording can be tried out as well.
    const bool sent =
        sms::Sms_Send(m_phone->text().trimmed(), QStringLiteral("测试发短信 ") + m_advert->text());
    ui::information(this, sent ? QStringLiteral("发送成功！") : QStringLiteral("发送失败"));
}

void TFormqtcs::spSkinButton5Click()
{
    settings().strdydw = m_unitName->text();
}

void TFormqtcs::spSkinButton6Click()
{
    tryAction(this, [&] {
        // parseAdvanceWarningDays would also read an empty field as 5; writing it into the field
        // shows the operator which value is being applied.
        if (m_days->text().trimmed().isEmpty())
            m_days->setText(QStringLiteral("5"));
        const int days = parseAdvanceWarningDays(m_days->text());
        // The bar has just two states, 0 before the update and 1 after it. If the update throws,
        // the bar stays at 0.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        applyAdvanceWarningDays(mainDb(), days);
        m_progress->setValue(1);
        // The settings follow the database, so a refused number or a failed update leaves the old
        // days in them. The parsed number is stored rather than the text: "007" becomes "7".
        settings().str_tqs = QString::number(days);
        settings().SaveSettings();
        ui::information(this, QStringLiteral("保存成功！"));
        m_progress->setValue(0);
    });
}

} // namespace tv::admin
