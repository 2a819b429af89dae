/*
 * Lets the operator choose one contract row in a modal dialog and hands that row back as a record.
 * The static entry runs the caller's first list before it builds anything, so the dialog opens
 * only when there is a row to show. The constructor then shows that same list, and the search
 * button replaces it with one built from the input fields. Both lists are shown under the key
 * htbh, and the effective-only choice made at the entry holds for later searches too.
 */
#include "leasing/contractpicker.h"

#include "core/grid/grid.h"
#include "core/ui/regionbox.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "leasing/data/contractdata.h"
#include "core/data/lookups.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::leasing {

TFormdchtxx::TFormdchtxx(const QSqlDatabase &db, const ListStatement &initial, const QString &status,
                         QWidget *parent)
    : RowPicker(db, QStringLiteral("Formdchtxx"), QStringLiteral("合同信息查询"), parent)
{
    auto *top = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), top);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), top);
    top->addWidget(new QLabel(QStringLiteral("请输入合同号或用户姓名"), this));
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    top->addWidget(Edit1);
    top->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable, so a search takes the text in the box, whether it was picked from the list or
    // typed.
    ComboBox1->setEditable(true);
    ComboBox1->setMaxVisibleItems(20);
    top->addWidget(ComboBox1);
    top->addWidget(new QLabel(QStringLiteral("编号/位置"), this));
    Edit3 = makeEdit(this, QStringLiteral("Edit3"));
    top->addWidget(Edit3);
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("查询"), top);
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    // Carries the caller's status filter into BitBtn3Click. The field is hidden, so the operator
    // can't widen a picker opened for effective contracts only.
    Edit2->setText(status);
    Edit2->hide();
    m_grid->setColumns({gridColumn(QStringLiteral("htbh"), QStringLiteral("合同编号"), 120),
                        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域")),
                        gridColumn(QStringLiteral("dgfjbh"), QStringLiteral("编号"), 120),
                        gridColumn(QStringLiteral("khxm"), QStringLiteral("客户姓名")),
                        gridColumn(QStringLiteral("khdh"), QStringLiteral("客户电话"), 100),
                        gridColumn(QStringLiteral("drq"), QStringLiteral("签定日期"), 90),
                        gridColumn(QStringLiteral("htzt"), QStringLiteral("合同状态"), 60),
                        gridColumn(QStringLiteral("ksrq"), QStringLiteral("起租日期"), 90),
                        gridColumn(QStringLiteral("jsrq"), QStringLiteral("止租日期"), 90),
                        gridColumn(QStringLiteral("yfs"), QStringLiteral("租期(几个月)"), 60),
                        gridColumn(QStringLiteral("yzj"), QStringLiteral("月租金")),
                        gridColumn(QStringLiteral("zje"), QStringLiteral("总金额")),
                        gridColumn(QStringLiteral("ywy"), QStringLiteral("业务员")),
                        gridColumn(QStringLiteral("czy"), QStringLiteral("操作员"))});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    resize(1000, 520);

    // The region list; a region-limited operator searches the own region only.
    fillRegionBox(this, ComboBox1, db, RegionSource::Units, RegionLimit::current(), RegionStart::First,
                  {kAllRegions});

    connect(BitBtn1, &QPushButton::clicked, this, &RowPicker::confirm);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormdchtxx::BitBtn3Click);
    // Activating a row ends the dialog the same way as the confirm button.
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { confirm(); });
    // The caller's number prefix is in this first list but is not copied into Edit1, so the first
    // press of the search button starts from the fields alone.
    showList(initial, QStringLiteral("htbh"));
}

void TFormdchtxx::BitBtn3Click()
{
    // Filled by position: number or name, status, region, unit number. The order has to follow the
    // members of ContractSearch.
    const ContractSearch search{Edit1->text(), Edit2->text(), ComboBox1->currentText(), Edit3->text()};
    showList(contractSearch(m_db, search, RegionLimit::current()), QStringLiteral("htbh"));
}

std::optional<QSqlRecord> TFormdchtxx::pick(QWidget *parent, const QSqlDatabase &db,
                                            const QString &numberPrefix, bool onlyEffective)
{
    const ListStatement first = contractsByNumber(db, numberPrefix, onlyEffective, RegionLimit::current());
    bool found = false;
    // A failed query ends here. Without this test, found would still be false and the operator
    // would be told that no record matches.
    if (!tryAction(parent, [&] { found = hasContracts(first); }))
        return std::nullopt;
    if (!found) {
        ui::information(parent, QStringLiteral("没有查询到您需要的记录！"));
        return std::nullopt;
    }
    // The dialog gets the same statement that was just tested, and its status filter is set from
    // the same flag as that statement.
    TFormdchtxx dlg(db, first, onlyEffective ? kEffective : QString(), parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.chosen();
}

} // namespace tv::leasing
