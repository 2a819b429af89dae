/*
 * Lists staff members and lets the operator add, change, delete and export them. The screen and
 * its edit dialog build their input fields through one shared helper, so layout, length limit and
 * region handling stay alike. Adding reads the fields above the grid, while changing and deleting
 * start from the key of the current grid row. Changing reloads that record and hands it to the
 * dialog, which writes it back. Database work in the button handlers mostly runs inside tryAction,
 * and the follow-up steps are skipped when it fails.
 */
#include "staff.h"
#include "registry/data/refusedfields.h"
#include "core/ui/forms.h"

#include "core/ui/rights.h"
#include "core/data/db.h"
#include "core/grid/gridexport.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"
#include "tenantdialogs.h"
#include "tenantscreens.h"
#include "core/ui/regionbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::registry {

namespace {

// The fields both staff screens show: name, phone, remark and region.
void addStaffFields(QWidget *owner, QGridLayout *grid, QLineEdit *&name, QLineEdit *&phone,
                    QLineEdit *&remark, QComboBox *&region, const QSqlDatabase &db,
                    const QString &currentRegion)
{
    // The pointers are passed by reference because the widgets are created here and belong to the
    // calling screen. Nothing may read them before this helper has run.
    name = makeEdit(owner, QStringLiteral("Edit1"));
    phone = makeEdit(owner, QStringLiteral("Edit2"));
    remark = makeEdit(owner, QStringLiteral("Edit3"));
    // Stops typing at the length the data layer defines for a remark, so the input cannot outgrow
    // it.
    remark->setMaxLength(kStaffRemarkLength);
    region = new QComboBox(owner);
    region->setObjectName(QStringLiteral("ComboBox5"));
    region->setEditable(true);
    const RegionLimit limit = RegionLimit::current();
    fillRegionBox(owner, region, db, RegionSource::ValueList, limit, RegionStart::Nothing, {kAllRegions});
    // The region is set after the box has been filled, so that filling cannot overwrite it. For a
    // region-limited operator the box keeps what fillRegionBox put there, even when the passed
    // region is another one.
    if (!limit.limited())
        region->setEditText(currentRegion);
    bindFields({{name, fields::kStaffName}, {region, fields::kRegion}});
    grid->addWidget(new QLabel(QStringLiteral("业务员姓名"), owner), 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("电话"), owner), 0, 2);
    grid->addWidget(phone, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("备注"), owner), 1, 0);
    grid->addWidget(remark, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("所属区域"), owner), 1, 2);
    grid->addWidget(region, 1, 3);
}

} // namespace

// ---------------------------------------------------------------------------------------

TFormxgywy::TFormxgywy(const QSqlDatabase &db, const StaffMember &m, QWidget *parent)
    : QDialog(parent), m_db(db), m_member(m)
{
    setObjectName(QStringLiteral("Formxgywy"));
    setWindowTitle(QStringLiteral("修改业务员"));
    auto *grid = new QGridLayout(this);
    // The fields must exist before the member's values are set. The region is passed along because
    // it depends on the operator's limit; name, phone and remark are simply copied in below.
    addStaffFields(this, grid, Edit1, Edit2, Edit3, ComboBox5, db, m.ssqy);
    Edit1->setText(m.xm);
    Edit2->setText(m.lxdh);
    Edit3->setText(m.bz);
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    grid->addWidget(BitBtn1, 2, 2);
    grid->addWidget(BitBtn2, 2, 3);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormxgywy::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormxgywy::BitBtn1Click()
{
    // Builds a new record from the inputs but keeps the id and the read value of the member the
    // dialog was opened with. The id ties the update to the same row.
    StaffMember m{m_member.iid, Edit1->text(), Edit2->text(), Edit3->text(), ComboBox5->currentText(),
                  m_member.read};
    // On failure the dialog stays open with the typed values, so the operator can correct them and
    // try again. The operator is taken from the parent, which is the staff screen.
    if (!tryAction(this, [&] { updateStaff(m_db, m, screenOperator(parentWidget())); }))
        return;
    accept();
}

TFormywycx::TFormywycx(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formywycx"), QStringLiteral("员工查询"), true, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("输入业务员(员工)信息"), this);
    auto *grid = new QGridLayout(group);
    // Starts with the all-regions entry, so an operator without a region limit first sees the
    // complete list.
    addStaffFields(this, grid, Edit1, Edit2, Edit3, ComboBox5, db, kAllRegions);
    grid->addWidget(new QLabel(QStringLiteral("提示：输入好业务员姓名，电话，备注，后点“保存”按钮！"), this),
                    2, 0, 1, 4);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("保存"));
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("修改"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("删除"));
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("导出Excel"));
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("所有记录"));
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("返回"));
    // The list sets the order on screen, which differs from the numbers in the names: save,
    // change, delete, export, all records, back.
    for (QPushButton *b : {BitBtn1, BitBtn6, BitBtn2, BitBtn3, BitBtn5, BitBtn4})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 120),
                         gridColumn(QStringLiteral("xm"), QStringLiteral("业务员(员工)姓名"), 120),
                         gridColumn(QStringLiteral("lxdh"), QStringLiteral("联系电话"), 120),
                         gridColumn(QStringLiteral("bz"), QStringLiteral("备注"), 240)});
    layout->addWidget(DBGrid1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormywycx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormywycx::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormywycx::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFormywycx::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TFormywycx::BitBtn6Click);
    connect(BitBtn4, &QPushButton::clicked, this, &QWidget::close);
    // Loads the list once at the end, since the handler needs both the region box and the grid.
    BitBtn5Click();
}

void TFormywycx::clearFields()
{
    // The region is left alone, so several members of one region can be entered in a row and the
    // list keeps its filter.
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

void TFormywycx::BitBtn5Click()
{
    // An emptied region box is treated as all regions, and the text is put back so that the box
    // shows what the list contains.
    if (ComboBox5->currentText().isEmpty())
        ComboBox5->setEditText(kAllRegions);
    // The list follows the region in the box and the operator's own limit. Name, phone and remark
    // do not filter it.
    DBGrid1->setStatement(staffList(m_db, ComboBox5->currentText(), RegionLimit::current()), QStringLiteral("iid"));
}

void TFormywycx::BitBtn1Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    if (!tryAction(this, [&] {
            saveStaff(m_db,
                      StaffMember{0, Edit1->text(), Edit2->text(), Edit3->text(), ComboBox5->currentText()},
                      screenOperator(this));
        }))
        return;
    // Reached only after a successful save; a refused one keeps the input for correction. The
    // reload uses the region still in the box, so the new member shows up under it.
    clearFields();
    BitBtn5Click();
}

void TFormywycx::BitBtn2Click()
{
    // Deleting asks for the same right as changing. The key comes back invalid when that right is
    // missing, and then neither the question nor the delete follows.
    const QVariant key = keyForAction(this, DBGrid1, kRightEdit);
    if (!key.isValid())
        return;
    if (!ui::question(this, QStringLiteral("您确定要删除您选择的这条记录吗？"), QStringLiteral("询问")))
        return;
    if (!tryAction(this, [&] { deleteStaff(m_db, key.toLongLong(), screenOperator(this)); }))
        return;
    // The list is read again because the deleted row would otherwise stay on display.
    BitBtn5Click();
    clearFields();
}

void TFormywycx::BitBtn3Click()
{
    ExportDBGridToXls(DBGrid1);
}

void TFormywycx::BitBtn6Click()
{
    const QVariant key = keyForAction(this, DBGrid1, kRightEdit);
    if (!key.isValid())
        return;
    std::optional<StaffMember> m;
    // Two outcomes end here: the read failed, or it worked but found no such row. Both refresh the
    // grid, so a row deleted elsewhere disappears. The short-circuit also guarantees that m holds
    // a value when it is dereferenced below.
    if (!tryAction(this, [&] { m = loadStaff(m_db, key.toLongLong()); }) || !m) {
        DBGrid1->refresh(); // gone meanwhile
        return;
    }
    TFormxgywy dlg(m_db, *m, this);
    // A cancelled dialog has changed nothing, so only an accepted one costs a new read. refresh()
    // is used here instead of the all-records handler, so the region box is not consulted again.
    if (dlg.exec() == QDialog::Accepted)
        DBGrid1->refresh();
}

} // namespace tv::registry
