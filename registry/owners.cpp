/*
 * Lets operators look owners up and maintain the owner register. The lookup first checks that the
 * typed text matches something, then opens a modal picker on that query, and hands back the name
 * and phone of the row that was confirmed. The register screen works on one database connection:
 * its region box decides which owners are listed, and saving or deleting goes through a rights
 * check, the data call and then a reload of the list. The grid is keyed by iid, so the current row
 * can be deleted and a saved row found again.
 */
#include "owners.h"
#include "registry/data/refusedfields.h"
#include "core/ui/forms.h"

#include "core/grid/gridexport.h"

#include "core/ui/rights.h"
#include "core/data/dbhouse.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "core/data/lookups.h"
#include "core/ui/regionbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {
const QString kRegionList = QStringLiteral("所属区域");
} // namespace

// ---- owner picker

TFormdcyzxx::TFormdcyzxx(const QSqlDatabase &db, const SqlPart &list, QWidget *parent)
    : RowPicker(db, QStringLiteral("Formdcyzxx"), QStringLiteral("业主信息查询"), parent)
{
    // The query fields and buttons share one row above the grid, which the base class RowPicker
    // provides.
    auto *box = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *top = new QHBoxLayout(box);
    top->addWidget(new QLabel(QStringLiteral("输入业主名称或电话"), box));
    m_text = new QLineEdit(box);
    m_text->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(m_text);
    QPushButton *find = makeButton(box, QStringLiteral("BitBtn3"), QStringLiteral("查询"), top);
    QPushButton *ok = makeButton(box, QStringLiteral("BitBtn1"), QStringLiteral("确定"), top);
    QPushButton *cancel = makeButton(box, QStringLiteral("BitBtn2"), QStringLiteral("取消"), top);
    m_grid->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                        gridColumn(QStringLiteral("yzxm"), QStringLiteral("业主姓名"), 100),
                        gridColumn(QStringLiteral("dh"), QStringLiteral("电话"), 100),
                        gridColumn(QStringLiteral("dz"), QStringLiteral("地址"), 160),
                        gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注说明"), 120),
                        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 80, false)});
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(box);
    lay->addWidget(m_grid, 1);
    connect(find, &QPushButton::clicked, this, &TFormdcyzxx::search);
    connect(m_text, &QLineEdit::returnPressed, this, &TFormdcyzxx::search);
    connect(ok, &QPushButton::clicked, this, &RowPicker::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row counts as pressing the confirm button, so both ways of choosing go through
    // RowPicker::confirm.
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { confirm(); });
    // The dialog opens on the caller's query, not on one built from its own, still empty, text
    // field.
    showList(ownerPickerList(db, list), QStringLiteral("yzxm"));
}

// Focus goes to the list after the base class has handled the event, so the keyboard acts on the
// rows already found and not on the query field.
void TFormdcyzxx::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_grid->setFocus();
}

// Replaces the list the dialog opened with by a query on its own text; the caller's query is not
// kept or combined with it.
void TFormdcyzxx::search()
{
    showList(ownerPickerList(m_db, ownerPickerSearchQuery(m_text->text())), QStringLiteral("yzxm"));
}

// Reads the chosen record by column name, so the picker's queries must return yzxm and dh. Without
// a chosen row the result is empty.
std::optional<OwnerPick> TFormdcyzxx::chosenOwner() const
{
    const std::optional<QSqlRecord> r = chosen();
    if (!r)
        return std::nullopt;
    return OwnerPick{r->value(QStringLiteral("yzxm")).toString(), r->value(QStringLiteral("dh")).toString()};
}

std::optional<OwnerPick> pickOwner(QWidget *parent, const QSqlDatabase &db, const QString &text)
{
    // The same query serves the check and the picker. Checking first means a text without matches
    // gives a message instead of an empty dialog.
    const SqlPart list = ownerLookupQuery(text);
    if (!hasRows(db, list)) {
        ui::information(parent, QStringLiteral("没有查询到您需要的记录！"));
        return std::nullopt;
    }
    TFormdcyzxx picker(db, list, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.chosenOwner();
}

// ---- owner register

TFormyzcx::TFormyzcx(QWidget *parent)
    : ChildScreen(QStringLiteral("Formyzcx"), QStringLiteral("业主信息管理"), true, parent),
      m_db(dbhouse->adoacccon())
{
    auto *box = new QGroupBox(QStringLiteral("输入业主信息"), this);
    auto *g = new QGridLayout(box);
    // Puts the caption in the given column and its edit field in the next one, so a field at
    // column 2 takes columns 2 and 3, and two fields fit in each row of the four-column grid.
    auto field = [&](const char *name, const QString &caption, int row, int col) {
        auto *e = new QLineEdit(box);
        e->setObjectName(QLatin1String(name));
        g->addWidget(new QLabel(caption, box), row, col);
        g->addWidget(e, row, col + 1);
        return e;
    };
    m_name = field("Edit1", QStringLiteral("业主姓名"), 0, 0);
    m_phone = field("Edit2", QStringLiteral("业主电话"), 0, 2);
    m_address = field("Edit3", QStringLiteral("地址"), 1, 0);
    m_remark = field("Edit4", QStringLiteral("备注说明"), 1, 2);
    // Both fields stop taking input at 252 characters; name and phone get no such limit here.
    m_address->setMaxLength(252);
    m_remark->setMaxLength(252);
    m_region = new QComboBox(box);
    m_region->setObjectName(QStringLiteral("ComboBox5"));
    bindFields({{m_name, registry::fields::kOwnerName}, {m_region, registry::fields::kRegion}});
    g->addWidget(new QLabel(QStringLiteral("所属区域"), box), 2, 0);
    g->addWidget(m_region, 2, 1);
    g->addWidget(
        new QLabel(QStringLiteral("提示：输入业主姓名，业主电话地址备注说明后，点“保存”按钮！"), box), 3, 0,
        1, 4);
    auto *buttons = new QHBoxLayout;
    QPushButton *save = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("保存"), buttons);
    QPushButton *del = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("删除"), buttons);
    QPushButton *exp = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("导出Excel"), buttons);
    QPushButton *all = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("所有记录"), buttons);
    QPushButton *back = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("返回"), buttons);
    buttons->addStretch();
    m_grid = new TGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // The iid column has to stay in the list: reload names it as the key, and deleting and
    // relocating rows depend on that key.
    m_grid->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 100),
                        gridColumn(QStringLiteral("yzxm"), QStringLiteral("业主姓名"), 100),
                        gridColumn(QStringLiteral("dh"), QStringLiteral("电话"), 100),
                        gridColumn(QStringLiteral("dz"), QStringLiteral("地址"), 160),
                        gridColumn(QStringLiteral("bzsm"), QStringLiteral("备注"), 160)});
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(box);
    lay->addLayout(buttons);
    lay->addWidget(m_grid, 1);

    connect(save, &QPushButton::clicked, this, &TFormyzcx::save);
    // The flag tells deleteSelected which gesture started it; it changes the wording of the
    // question and whether the input fields are cleared.
    connect(del, &QPushButton::clicked, this, [this] { deleteSelected(false); });
    // A double click deletes; Enter in the list does nothing.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { deleteSelected(true); });
    connect(exp, &QPushButton::clicked, this, &TFormyzcx::exportList);
    connect(all, &QPushButton::clicked, this, &TFormyzcx::reload);
    connect(back, &QPushButton::clicked, this, &QWidget::close);

    // The region box must be filled before the first reload, because reload takes its filter from
    // the box's current text.
    fillRegionBox(this, m_region, m_db, RegionSource::ValueList, RegionLimit::current(), RegionStart::AllRegions,
                  {kAllRegions});
    reload();
}

// An empty region box is set to the all-regions entry, which is added only if the box lacks it, so
// the query gets a region text and repeated reloads add no duplicates. The operator's region limit
// is passed along with the chosen region.
void TFormyzcx::reload()
{
    if (m_region->currentText().isEmpty()) {
        if (m_region->findText(kAllRegions) < 0)
            m_region->addItem(kAllRegions);
        m_region->setCurrentIndex(m_region->findText(kAllRegions));
    }
    const ListStatement list = ownerList(m_db, m_region->currentText(), RegionLimit::current());
    tryAction(this, [&] {
        m_grid->setStatement(list, QStringLiteral("iid"));
    });
}

// Stores the input as an owner record in the region the box shows. When the right is missing or
// the save fails, the method ends before the clearing below, so the typed values stay for another
// try.
void TFormyzcx::save()
{
    if (!checkRight(this, kRightAdd))
        return;
    qint64 saved = 0;
    if (!tryAction(this, [&] {
            saved = saveOwner(m_db,
                              OwnerFields{m_name->text(), m_phone->text(), m_address->text(),
                                          m_remark->text(), m_region->currentText()},
                              screenOperator(this));
        }))
        return;
    // The reload must come before locateKey, since a new owner is not in the grid until the list
    // has been read again. Afterwards the remark and the region keep their values; the other
    // inputs are emptied.
    reload();
    m_grid->locateKey(saved); // the list stays on the owner just saved
    m_name->clear();
    m_phone->clear();
    m_address->clear();
}

// Deletes the current owner after a question. Deleting asks for the edit right, while saving asks
// for the add right.
void TFormyzcx::deleteSelected(bool fromDoubleClick)
{
    if (!checkRight(this, kRightEdit))
        return;
    // The key is taken before the question and used for the deletion; without a current row
    // nothing is asked.
    const QVariant iid = m_grid->currentKey();
    if (!iid.isValid())
        return;
    const QString ask = fromDoubleClick ? QStringLiteral("您确定要删除你选择的这条记录吗？")
                                        : QStringLiteral("您确定要删除选择的这条记录吗？");
    if (!ui::question(this, ask, QStringLiteral("询问")))
        return;
    // The row index is noted before the reload, which rebuilds the list. With five rows, deleting
    // index 4 leaves four, and min(4, 3) selects the new last row; deleting index 1 keeps index 1,
    // now the following owner. An emptied list gives -1.
    const int row = m_grid->currentRowIndex();
    if (!tryAction(this, [&] { deleteOwner(m_db, iid.toLongLong(), screenOperator(this)); }))
        return;
    reload();
    m_grid->setCurrentRowIndex(std::min(row, m_grid->rowCount() - 1)); // the row that took its place
    if (!fromDoubleClick) {
        m_name->clear();
        m_phone->clear();
        m_address->clear();
    }
}

void TFormyzcx::exportList()
{
    // The owners list goes to a workbook (asking before it overwrites a file).
    if (m_grid->rowCount() > 0)
        ExportDBGridToExcel(m_grid);
}

} // namespace tv
