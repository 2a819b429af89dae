/*
 * Lets the operator look up one unit and hands its record back to the caller. The static pick
 * functions build a dialog on the stack, run it modally and return the chosen record, or nothing
 * when the dialog was not accepted. Inside, a search or a click in the region tree replaces the
 * list, each time from a new filter that starts with the operator's region limit. One dialog
 * offers any unit or those not let, the other those not free, so a reserved unit can turn up in
 * both.
 */
#include "unitpickers.h"
#include "core/ui/forms.h"

#include "unittree.h"

#include "core/grid/grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

// ---- TFormdcfjxx

TFormdcfjxx::TFormdcfjxx(const QSqlDatabase &db, bool freeOnly, QWidget *parent)
    : RowPicker(db, QStringLiteral("Formdcfjxx"), QStringLiteral("查询编号/位置信息"), parent),
      m_freeOnly(freeOnly)
{
    auto *top = new QHBoxLayout;
    QPushButton *ok = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), top);
    QPushButton *back = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("返回"), top);
    top->addWidget(new QLabel(QStringLiteral("请输入编号"), this));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(m_text);
    QPushButton *find = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("查询"), top);
    top->addStretch();
    m_tree = new UnitTree(this, db);
    m_grid->setColumns(
        unitGridColumns({gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号/位置"), 100),
                         gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 120),
                         gridColumn(QStringLiteral("fjmj"), QStringLiteral("面积"), 60),
                         gridColumn(QStringLiteral("fjzxqk"), QStringLiteral("朝向"), 60),
                         gridColumn(QStringLiteral("fjyt"), QStringLiteral("楼层"), 60),
                         gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 100)}));
    auto *split = new QSplitter(this);
    split->addWidget(m_tree->view());
    split->addWidget(m_grid);
    split->setStretchFactor(1, 1);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(split, 1);
    resize(900, 560);

    connect(ok, &QPushButton::clicked, this, &RowPicker::confirm);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, &TFormdcfjxx::search);
    // Enter in the search box searches; Enter on a grid row chooses it.
    connect(m_text, &QLineEdit::returnPressed, this, &TFormdcfjxx::search);
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { confirm(); });
    connect(m_tree, &UnitTree::nodeClicked, this, &TFormdcfjxx::showNode);

    // No node or text narrows the first list: the operator sees what filter() allows until a
    // search or a click in the tree.
    showList(unitList(m_db, filter()), QStringLiteral("fjbh"));
    m_tree->start();
}

// Both queries and the first list start here, so neither a search nor a node click can drop the
// region limit or the state rule. With freeOnly set a let unit stays out of all three; without it
// the state is Any.
UnitListFilter TFormdcfjxx::filter() const
{
    UnitListFilter f(RegionLimit::current());
    f.state = m_freeOnly ? UnitListFilter::State::NotLet : UnitListFilter::State::Any;
    return f;
}

// The text alone narrows this list. A node clicked earlier no longer counts, because the filter is
// built anew and its node stays unset.
void TFormdcfjxx::search()
{
    UnitListFilter f = filter();
    f.prefix = m_text->text();
    showList(unitList(m_db, f), QStringLiteral("fjbh"));
}

// Replaces a text search in the same way: what stands in the search box is ignored here. The ids
// of the node's subtree go along, so the query can cover the regions below it as well.
void TFormdcfjxx::showNode(int nodeId)
{
    UnitListFilter f = filter();
    f.node = nodeId;
    f.nodeIds = m_tree->utils().subtreeIds(nodeId);
    showList(unitList(m_db, f), QStringLiteral("fjbh"));
}

std::optional<QSqlRecord> TFormdcfjxx::pick(QWidget *parent, const QSqlDatabase &db, bool freeOnly)
{
    TFormdcfjxx picker(db, freeOnly, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    // The record is returned by value, as the picker and its grid are gone once this function
    // ends.
    return picker.chosen();
}

// ---- TFormdchtfj

TFormdchtfj::TFormdchtfj(const QSqlDatabase &db, const QString &text, QWidget *parent)
    : RowPicker(db, QStringLiteral("Formdchtfj"), QStringLiteral("编号/位置查询"), parent)
{
    auto *box = new QGroupBox(this);
    auto *top = new QHBoxLayout(box);
    top->addWidget(new QLabel(QStringLiteral("请输入编号或名称"), box));
    m_text = new QLineEdit(box);
    m_text->setObjectName(QStringLiteral("Edit1"));
    // Has to be set before search() runs at the end of the constructor, since that reads the first
    // list's prefix from this box.
    m_text->setText(text);
    top->addWidget(m_text);
    QPushButton *find = makeButton(box, QStringLiteral("BitBtn3"), QStringLiteral("查询"), top);
    QPushButton *ok = makeButton(box, QStringLiteral("BitBtn1"), QStringLiteral("确定"), top);
    QPushButton *cancel = makeButton(box, QStringLiteral("BitBtn2"), QStringLiteral("取消"), top);
    m_grid->setColumns(unitGridColumns({gridColumn(QStringLiteral("fjbh"), QStringLiteral("编号"), 100),
                                        gridColumn(QStringLiteral("fjmc"), QStringLiteral("名称"), 160)}));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(box);
    lay->addWidget(m_grid, 1);
    connect(find, &QPushButton::clicked, this, &TFormdchtfj::search);
    connect(m_text, &QLineEdit::returnPressed, this, &TFormdchtfj::search);
    connect(ok, &QPushButton::clicked, this, &RowPicker::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter or a double click on a row acts as "确定" (an empty list offers no row).
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { confirm(); });
    search();
}

// Static, so that pick() can test for matches before a dialog exists. search() uses the same
// query, which keeps the test and the list in step: for "A1" both look for numbers or names that
// begin with "A1".
SqlPart TFormdchtfj::listFor(const QString &text)
{
    UnitListFilter f(RegionLimit::current());
    f.prefix = text;
    f.prefixOnName = true;
    f.state = UnitListFilter::State::NotFree;
    return unitListQuery(f);
}

void TFormdchtfj::search()
{
    showList(listStatement(m_db, QStringLiteral("*"), listFor(m_text->text())), QStringLiteral("fjbh"));
}

// Nothing comes back in two cases the caller cannot tell apart: no unit matched and no dialog was
// shown, or the operator cancelled.
std::optional<QSqlRecord> TFormdchtfj::pick(QWidget *parent, const QSqlDatabase &db, const QString &text)
{
    if (!hasRows(db, listFor(text)))
        return std::nullopt;
    TFormdchtfj picker(db, text, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.chosen();
}

} // namespace tv
