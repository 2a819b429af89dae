#include "unittree.h"

#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"

#include <QLabel>
#include <QTreeWidget>

namespace tv {

UnitTree::UnitTree(QWidget *screen, const QSqlDatabase &db) : QObject(screen), m_screen(screen), m_db(db)
{
    m_view = new QTreeWidget(screen);
    m_view->setObjectName(QStringLiteral("tree1"));
    auto label = [&](const char *name) {
        auto *l = new QLabel(screen);
        l->setObjectName(QLatin1String(name));
        l->hide();
        return l;
    };
    m_caption = label("lblNodeCaption");
    m_index = label("lblNodeIndex");
    m_parentCaption = label("lblParentCaption");
    m_parentIndex = label("lblParentIndex");
    m_utils = std::make_unique<TTreeUtils>(m_view, db);
    connect(m_view, &QTreeWidget::currentItemChanged, this, &UnitTree::refreshLabels);
    connect(m_view, &QTreeWidget::itemClicked, this, &UnitTree::clicked);
}

UnitTree::~UnitTree() = default;

void UnitTree::start()
{
    // An operator of every region has the root ("0"). For a region-limited operator no node may
    // stay from before, and none may read as 0, the root of every region: a region without a
    // node, or one that could not be read, limits the tree to the root alone.
    const RegionLimit limit = RegionLimit::current();
    int node = 0;
    if (limit.limited()) {
        node = kNoRegionNode;
        tryAction(m_screen, [&] { node = regionNodeOf(m_db, limit.region).value_or(kNoRegionNode); });
    }
    login().CurrentRegionId = QString::number(node);
    m_utils->FillTree();
}

NodeLabels UnitTree::labels() const
{
    return NodeLabels{m_caption->text(), m_index->text(), m_parentCaption->text(), m_parentIndex->text()};
}

bool UnitTree::isEmpty() const
{
    return m_view->topLevelItemCount() == 0;
}
bool UnitTree::hasSelection() const
{
    return m_view->currentItem() != nullptr;
}

void UnitTree::refreshLabels()
{
    QTreeWidgetItem *it = m_view->currentItem();
    if (!it)
        return;
    const TNodeData node = m_utils->GetNodeData(it);
    const TNodeData parent = m_utils->GetNodeData(it->parent() ? it->parent() : it);
    m_caption->setText(node.Caption);
    m_index->setText(QString::number(node.Id));
    m_parentCaption->setText(parent.Caption);
    m_parentIndex->setText(QString::number(parent.Id));
}

void UnitTree::clicked()
{
    if (isEmpty())
        return;
    QTreeWidgetItem *it = m_view->currentItem();
    if (!it) {
        ui::warning(m_screen, QStringLiteral("请先选择一个区域!"));
        return;
    }
    login().SelectedRegionCaption = it->text(0);
    Q_EMIT nodeClicked(m_utils->GetNodeData(it).Id);
}

} // namespace tv
