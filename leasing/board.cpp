/*
 * Shows one tile per unit beside a region tree and starts lettings and cancellations from the
 * selected tile. The refresh button, search, state query and tree click each build a BoardFilter
 * and hand it to fill(), which reads the tiles, remembers the filling and filter and replaces the
 * model; the timer's refreshShown() replays what was remembered. The selection lives twice: as the
 * view's current index, which the actions use, and as m_selected, which survives refills that
 * leave the unit out. Letting and cancelling end in refresh(), so the board is read again.
 */
#include "leasing/board.h"

#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/data/lookups.h"
#include "core/ui/forms.h"
#include "core/ui/regionbox.h"
#include "core/ui/ui.h"
#include "leasing/lettingdialog.h"
#include "leasing/rentalinfo.h"
#include "registry/regiontree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv::leasing {

namespace {
constexpr int kStateRole = Qt::UserRole + 1;
// Each tile carries its unit number here, since the caption is display text and the actions need
// the number.
constexpr int kNumberRole = Qt::UserRole + 2;
constexpr int kAutoRefreshMs = 60 * 1000;
} // namespace

QPixmap tilePicture(TileState state)
{
    // Both tables are indexed by the enum's value, so their order must match TileState and a fifth
    // state needs an entry in each, as well as in fill()'s array of four.
    static const char *const files[] = {"wr.bmp", "yr.bmp", "bj.bmp", "yd.bmp"};
    static const QColor colours[] = {QColor(0x4c, 0xaf, 0x50), QColor(0x21, 0x96, 0xf3),
                                     QColor(0xe5, 0x39, 0x35), QColor(0xff, 0xa0, 0x00)};
    const int i = int(state);
    // An absent or unreadable file gives a null pixmap, which leads to the drawn house. A loaded
    // one keeps its proportions: 140 by 70 becomes 70 by 35.
    QPixmap pic(homePath(QStringLiteral("pic/") + QString::fromLatin1(files[i])));
    if (!pic.isNull())
        return pic.scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Built in: a house in the state's colour.
    QPixmap p(70, 70);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(colours[i]);
    g.setPen(Qt::NoPen);
    g.drawPolygon(QPolygon({QPoint(35, 6), QPoint(64, 32), QPoint(6, 32)}));
    g.drawRect(14, 32, 42, 32);
    g.setBrush(Qt::white);
    g.drawRect(29, 44, 12, 20);
    return p;
}

TFormftgl::TFormftgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : ChildScreen(QStringLiteral("Formftgl"), QStringLiteral("资产出租续租退租管理"), false, parent),
      m_db(db), m_local(local)
{
    // Widgets come first, then the connections, then the data, because the first fill needs the
    // tile model, the tree helper and the region limit in place.
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto tool = [&](const char *name, const char *caption) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    ToolButton1 = tool("ToolButton1", "编号出租");
    ToolButton1->hide();
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("出租取消"), bar);
    spSkinButton2->hide();
    ToolButton5 = tool("ToolButton5", "刷新记录");
    ToolButton9 = tool("ToolButton9", "返回");
    bar->addWidget(new QLabel(QStringLiteral("输入\n编号"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Wide enough for a long unit number typed or chosen.
    ComboBox1->setMinimumContentsLength(14);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(ComboBox1);
    spSkinButton5 = makeButton(this, QStringLiteral("spSkinButton5"), QStringLiteral("快速查询"), bar);
    bar->addWidget(new QLabel(QStringLiteral("是否出租"), this));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("所有"), kFree, kLet, kReserved});
    bar->addWidget(ComboBox2);
    spSkinButton6 = makeButton(this, QStringLiteral("spSkinButton6"), QStringLiteral("状态查询"), bar);
    cb1 = new QComboBox(this);
    // Hidden, yet not idle: refresh() does nothing while this box has no current entry.
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->hide();
    cbb1 = new QCheckBox(QStringLiteral("自动刷新数据"), this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->hide();
    // Kept hidden by the layout: "区域查询" (the first region when none is chosen, then a
    // refresh) and the panel of the selected node and its parent.
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("区域查询"), bar);
    spSkinButton3->hide();
    connect(spSkinButton3, &QPushButton::clicked, this, [this] {
        if (cb1->currentIndex() < 0 && cb1->count() > 0)
            cb1->setCurrentIndex(0);
        refresh();
    });
    nodePanel = new QWidget(this);
    nodePanel->setObjectName(QStringLiteral("Panel2"));
    auto *np = new QHBoxLayout(nodePanel);
    for (QLabel **l : {&lbCaption, &lbId, &lbParentCaption, &lbParentId}) {
        *l = new QLabel(nodePanel);
        np->addWidget(*l);
    }
    lbCaption->setObjectName(QStringLiteral("Label1"));
    lbId->setObjectName(QStringLiteral("Label2"));
    lbParentCaption->setObjectName(QStringLiteral("Label3"));
    lbParentId->setObjectName(QStringLiteral("Label4"));
    nodePanel->hide();
    bar->addStretch();
    v->addLayout(bar);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    tree1 = new QTreeWidget(this);
    tree1->setObjectName(QStringLiteral("tree1"));
    tree1->setHeaderHidden(true);
    left->addWidget(tree1);
    auto *tb = new QHBoxLayout;
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("展开"), tb);
    BitBtn7 = makeButton(this, QStringLiteral("BitBtn7"), QStringLiteral("收缩"), tb);
    left->addLayout(tb);
    body->addLayout(left);
    ImageEnMView1 = new QListView(this);
    ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
    ImageEnMView1->setViewMode(QListView::IconMode);
    ImageEnMView1->setIconSize(QSize(70, 70));
    ImageEnMView1->setGridSize(QSize(100, 100));
    ImageEnMView1->setResizeMode(QListView::Adjust);
    ImageEnMView1->setMovement(QListView::Static);
    ImageEnMView1->setUniformItemSizes(true);
    ImageEnMView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selected tile: a red frame, its caption still in the text colour (the selection's
    // white text stood on the white ground, so the caption vanished).
    ImageEnMView1->setStyleSheet(QStringLiteral(
        "QListView::item:selected { border: 3px solid red; color: palette(text); background: transparent; }"));
    tiles = new QStandardItemModel(this);
    // The view makes a new selection model here, so the currentChanged connection below has to
    // come after this call.
    ImageEnMView1->setModel(tiles);
    body->addWidget(ImageEnMView1, 1);
    v->addLayout(body, 1);

    notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setFrameShape(QFrame::Box);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setStyleSheet(QStringLiteral("background: #ffffe0; padding: 6px;"));
    notice->hide();
    // A QLabel has no clicked signal; eventFilter() catches the press instead.
    notice->installEventFilter(this);
    auto *noticeTimer = new QTimer(this);
    noticeTimer->setSingleShot(true);
    // showNotice() finds the timer by this name, as no member holds it.
    noticeTimer->setObjectName(QStringLiteral("noticeTimer"));
    connect(noticeTimer, &QTimer::timeout, notice, &QLabel::hide);

    autoRefresh = new QTimer(this);
    autoRefresh->setInterval(kAutoRefreshMs);
    connect(autoRefresh, &QTimer::timeout, this, &TFormftgl::refreshShown);

    connect(ToolButton5, &QToolButton::clicked, this, &TFormftgl::refresh);
    connect(ToolButton9, &QToolButton::clicked, this, &QWidget::close);
    connect(ToolButton1, &QToolButton::clicked, this, &TFormftgl::letOut);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormftgl::cancelLetting);
    connect(spSkinButton5, &QPushButton::clicked, this, &TFormftgl::quickSearch);
    connect(spSkinButton6, &QPushButton::clicked, this, &TFormftgl::stateQuery);
    connect(tree1, &QTreeWidget::itemClicked, this, &TFormftgl::treeClick);
    // m_tree is assigned further down, after this connection is live, hence the null test. With no
    // node or no parent the labels concerned are emptied.
    connect(tree1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        // The hidden node panel follows the current node (keyboard moves too).
        if (!m_tree)
            return;
        const TNodeData d = node ? m_tree->GetNodeData(node) : TNodeData{};
        QTreeWidgetItem *up = node ? node->parent() : nullptr;
        const TNodeData p = up ? m_tree->GetNodeData(up) : TNodeData{};
        lbCaption->setText(node ? node->text(0) : QString());
        lbId->setText(node ? QString::number(d.Id) : QString());
        lbParentCaption->setText(up ? up->text(0) : QString());
        lbParentId->setText(up ? QString::number(p.Id) : QString());
    });
    connect(BitBtn6, &QPushButton::clicked, tree1, &QTreeView::expandAll);
    connect(BitBtn7, &QPushButton::clicked, tree1, &QTreeView::collapseAll);
    // Only a click opens the notice; moving with the keys changes the current tile without one.
    connect(ImageEnMView1, &QListView::clicked, this, [this](const QModelIndex &i) { selectTile(i.row()); });
    // The selected unit is remembered however its tile became current (a click, the keys, a
    // letting), so that every refill selects it again; the refill's own clearing is no choice.
    connect(ImageEnMView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!m_filling && current.isValid())
                    m_selected = current.data(kNumberRole).toString();
            });
    connect(ImageEnMView1, &QListView::doubleClicked, this, &TFormftgl::openRentalInformation);
    // Also runs when the constructor ticks the box from the stored setting. With the setting off,
    // the box does not change, so nothing is emitted and the timer stays stopped.
    connect(cbb1, &QCheckBox::toggled, this, [this](bool on) {
        on ? autoRefresh->start() : autoRefresh->stop();
        if (GlobalSettings) {
            GlobalSettings->strauto = on ? QStringLiteral("是") : QStringLiteral("否");
            tryAction(this, [] { GlobalSettings->SaveSettings(); });
        }
    });

    // Showing the board.
    const RegionLimit limit = RegionLimit::current();
    m_tree = new TTreeUtils(tree1, m_db, kTreeRootCaption, this);
    QStringList regions{QStringLiteral("所有")};
    // An error part way skips the later steps; regions still holds "所有" for the box filled next.
    tryAction(this, [&] {
        m_tree->FillTree();
        regions += lookups::valueList(m_db, lookups::kRegionList);
        ComboBox1->addItems(unitNumbers(m_db, limit));
        // Adding items to an empty box selects the first; this empties the edit again so that no
        // unit seems to have been searched for.
        ComboBox1->setCurrentText(QString());
    });
    {
        // "所有" and the value list of regions, a limited operator's own chosen and locked
        // (added when the list lacks it). Filling the box is no choice of the operator's: it
        // refreshes nothing.
        const QSignalBlocker quiet(cb1);
        fillRegionBox(cb1, regions, limit, RegionStart::First);
    }
    fill(Filling::OnShow, {limit, {}, {}, {}});
    cbb1->setChecked(GlobalSettings && GlobalSettings->strauto == QStringLiteral("是"));
}

// Reads first and touches the tiles only when the read succeeded, so a failure leaves the old
// tiles and the remembered view as they were. The board's refills go through here, which is what
// lets refreshShown() repeat the last one.
void TFormftgl::fill(Filling filling, const BoardFilter &filter)
{
    QList<Tile> list;
    if (!tryAction(this, [&] { list = boardTiles(m_db, filling, filter); }))
        return;
    m_shownFilling = filling;
    m_shownFilter = filter;
    // Stays true until the function returns: clear() makes the current index invalid and the
    // reselection below changes it again, and neither may count as the operator's choice.
    const QScopedValueRollback replacing(m_filling, true);
    ImageEnMView1->setUpdatesEnabled(false);
    tiles->clear();
    QPixmap pics[4];
    for (int i = 0; i < 4; ++i)
        pics[i] = tilePicture(TileState(i));
    // Row of the remembered unit, or -1 when this filling leaves it out. m_selected is kept even
    // then: a let unit hidden by a query for free ones is selected again by the next filling that
    // contains it.
    int keep = -1;
    for (const Tile &t : list) {
        auto *item = new QStandardItem(QIcon(pics[int(t.state)]), t.caption);
        item->setData(int(t.state), kStateRole);
        item->setData(t.fjbh, kNumberRole);
        if (t.fjbh == m_selected)
            keep = tiles->rowCount();
        tiles->appendRow(item);
    }
    ImageEnMView1->setUpdatesEnabled(true);
    // The selected unit stays selected by its number (no notice).
    if (keep >= 0)
        ImageEnMView1->setCurrentIndex(tiles->index(keep, 0));
}

bool TFormftgl::eventFilter(QObject *watched, QEvent *event)
{
    // A click closes the notice.
    if (watched == notice && event->type() == QEvent::MouseButtonPress)
        notice->hide();
    return ChildScreen::eventFilter(watched, event);
}

// Answers from the view and not from m_selected, which may name a unit the present tiles do not
// include; actions therefore apply only to a tile on the board.
QString TFormftgl::selectedUnit() const
{
    const QModelIndex i = ImageEnMView1->currentIndex();
    if (!i.isValid())
        return QString();
    return i.data(kNumberRole).toString();
}

QString TFormftgl::tileCaption(int row) const
{
    return tiles->index(row, 0).data().toString();
}

// A row outside the model yields no data, which converts to 0 and so to TileState(0).
TileState TFormftgl::tileStateAt(int row) const
{
    return TileState(tiles->index(row, 0).data(kStateRole).toInt());
}

// Drops any search, state or node filter and reads by the operator's current region limit; the
// text of cb1 plays no part beyond having an entry chosen.
void TFormftgl::refresh()
{
    if (cb1->currentIndex() < 0)
        return;
    fill(Filling::Refresh, {RegionLimit::current(), {}, {}, {}});
}

void TFormftgl::refreshShown()
{
    // The region's units: as the board shows them when opened, with the alarm pictures (the
    // refresh button's reading shows none).
    const Filling filling = m_shownFilling == Filling::Refresh ? Filling::OnShow : m_shownFilling;
    // Works on a copy with the limit renewed, so that a changed limit applies even to an old
    // search. After a Refresh view, fill() remembers OnShow, which later ticks then repeat.
    BoardFilter filter = m_shownFilter;
    filter.limit = RegionLimit::current();
    fill(filling, filter);
}

void TFormftgl::quickSearch()
{
    if (ComboBox1->currentText().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("编号不能为空！"));
        return;
    }
    fill(Filling::Search, {RegionLimit::current(), {}, ComboBox1->currentText().trimmed(), {}});
}

void TFormftgl::stateQuery()
{
    BoardFilter f{RegionLimit::current(), {}, {}, {}};
    if (ComboBox2->currentText() != QStringLiteral("所有"))
        f.state = ComboBox2->currentText();
    fill(Filling::Search, f);
}

void TFormftgl::treeClick()
{
    if (tree1->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *node = tree1->currentItem();
    if (!node) {
        ui::warning(this, QStringLiteral("请先选择一个区域!"));
        return;
    }
    // Stored before the reading, so login() holds the new caption even when fill() fails.
    login().SelectedRegionCaption = node->text(0);
    BoardFilter f{RegionLimit::current(), {}, {}, {}};
    // The root stands for no particular node, so its id is not passed and f.node stays empty.
    if (node != m_tree->root())
        f.node = m_tree->SelectedId();
    fill(Filling::TreeClick, f);
}

void TFormftgl::showNotice(const QString &title, const QString &text, QSize size)
{
    // Escaping comes before the line breaks are inserted; the other way round the break tags would
    // be escaped too and show as text.
    notice->setText(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") +
                    text.toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>")));
    notice->resize(size);
    // The notice is in no layout, so it is placed by hand 8 pixels from the lower right corner: a
    // 300 by 330 notice on a 1000 by 700 board goes to 692, 362.
    notice->move(width() - size.width() - 8, height() - size.height() - 8);
    notice->show();
    notice->raise();
    // Starting a running timer restarts it, so a new notice gets its full 18 seconds.
    if (auto *t = findChild<QTimer *>(QStringLiteral("noticeTimer")))
        t->start(18000);
}

void TFormftgl::selectTile(int row)
{
    if (row < 0 || row >= tiles->rowCount())
        return;
    m_selected = tiles->index(row, 0).data(kNumberRole).toString();
    // Hidden before the lookup, so a unit that is not found, or an error, leaves no earlier unit's
    // notice standing.
    notice->hide();
    try {
        const std::optional<QSqlRecord> unit = unitRow(m_db, m_selected);
        if (!unit)
            return;
        // A column the record lacks gives an invalid value and so an empty string, not an error.
        auto s = [&](const char *c) { return unit->value(QString::fromLatin1(c)).toString(); };
        auto d = [&](const char *c) { return formatDate(toDate(unit->value(QString::fromLatin1(c)))); };
        const QString fjzt = s("fjzt");
        QStringList lines;
        if (fjzt == kLet) {
            lines << QStringLiteral("当前编号：") + s("fjbh") << QStringLiteral("名称：") + s("fjmc")
                  << QStringLiteral("所属区域：") + s("ssqy") << QStringLiteral("所属楼宇：") + s("fjlx")
                  << QStringLiteral("楼层：") + s("fjyt") << QStringLiteral("面积：") + s("fjmj")
                  << QStringLiteral("户型：") + s("fjsb") << QStringLiteral("租客姓名：") + s("fkxm")
                  << QStringLiteral("租期开始时间：") + d("ksrq")
                  << QStringLiteral("租期结束时间：") + d("dqrq")
                  << QStringLiteral("合同结束时间：") + d("htdqrq") << QStringLiteral("备注：") + s("bzsm");
            showNotice(QStringLiteral("编号/位置信息(已租)"), lines.join(QStringLiteral("\r\n")),
                       QSize(300, 330));
        } else if (fjzt == kFree) {
            lines << QStringLiteral("当前房间号：") + s("fjbh") << QStringLiteral("房间名称：") + s("fjmc")
                  << QStringLiteral("所属区域：") + s("ssqy") << QStringLiteral("所属楼宇：") + s("fjlx")
                  << QStringLiteral("楼层：") + s("fjyt") << QStringLiteral("房间面积：") + s("fjmj")
                  << QStringLiteral("户型：") + s("fjsb");
            // A free unit can still carry a reservation in fjydzt, which alters only the title.
            showNotice(s("fjydzt") == kReserved ? QStringLiteral("房间信息(预订)")
                                                : QStringLiteral("房间信息(空闲)"),
                       lines.join(QStringLiteral("\r\n")), QSize(180, 220));
        } else {
            lines << QStringLiteral("当前房间号：") + s("fjbh") << QStringLiteral("房间名称：") + s("fjmc");
            showNotice(QStringLiteral("房间信息(预订)"), lines.join(QStringLiteral("\r\n")), QSize(180, 150));
        }
    } catch (const Error &e) {
        // A notice is a hover hint: one that cannot be built is not shown, and the reason is logged.
        qWarning("unit notice not shown: %s", qPrintable(e.message()));
    }
}

void TFormftgl::openRentalInformation()
{
    const QString fjbh = selectedUnit();
    if (fjbh.isEmpty())
        return;
    notice->hide();
    tryAction(this, [&] {
        TFormzfxx info(m_db, this);
        info.setUnit(fjbh);
        info.exec();
    });
}

// Checks the tile and the operator's limit, then runs the dialog inside one tryAction. The returns
// inside the lambda leave only the lambda, so refresh() follows even when the unit is gone or the
// question is declined.
void TFormftgl::letOut()
{
    const QString fjbh = selectedUnit();
    if (fjbh.isEmpty()) {
        ui::warning(this, QStringLiteral("请您先选择一个房间！"));
        return;
    }
    if (!RegionLimit::current().limited()) {
        ui::warning(this,
                    QStringLiteral("管理所有区域的操作员，不能收费，因为“管理所有区域”，不属于任何一个区域"));
        return;
    }
    notice->hide();
    tryAction(this, [&] {
        const std::optional<LettingStart> unit = lettingStart(m_db, fjbh);
        if (!unit)
            return;
        TFormczxzgl dialog(m_db, m_local, this);
        std::optional<Money> deposit;
        if (unit->reserved) {
            if (!ui::question(
                    this,
                    QStringLiteral("此房间被预订了，请您确定是否是预订的客人来租房,预定客人信息电话：") +
                        (unit->booking ? unit->guestPhone + QStringLiteral("  ") + unit->guestNote
                                       : QString()),
                    QStringLiteral("询问")))
                return;
            deposit = unit->guestDeposit;
            dialog.takeOverReservation = true;
        }
        dialog.setUnit(fjbh, unit->fjmc, unit->fjlx, unit->ssqy, unit->czlx, deposit);
        if (runLetting)
            runLetting(dialog);
        else
            dialog.exec();
        // The selected tile shows the unit as it is now.
        const QList<Tile> now = boardTiles(m_db, Filling::Search, {RegionLimit{kAllRegions}, {}, fjbh, {}});
        // Taken afresh, because the automatic refresh can replace the tiles while the dialog's
        // event loop runs. An index kept from before would then be stale.
        const QModelIndex current = ImageEnMView1->currentIndex();
        if (!now.isEmpty() && current.isValid()) {
            // Updates the one tile directly, so it is right even if the refresh() that follows
            // cannot read the board.
            tiles->setData(current, QIcon(tilePicture(now.first().state)), Qt::DecorationRole);
            tiles->setData(current, now.first().caption, Qt::DisplayRole);
            tiles->setData(current, int(now.first().state), kStateRole);
        }
    });
    refresh();
}

// Only an admin gets as far as the question. The question shows the tile's caption, while the
// cancellation goes by the unit number.
void TFormftgl::cancelLetting()
{
    const QString fjbh = selectedUnit();
    if (fjbh.isEmpty()) {
        ui::warning(this, QStringLiteral("请您先选择一个编号！"));
        return;
    }
    if (!isAdmin(login().CurrentUserCode)) {
        ui::warning(this, QStringLiteral("您不是admin用户不能使用本功能！"));
        return;
    }
    notice->hide();
    const QString caption = ImageEnMView1->currentIndex().data().toString();
    if (!ui::question(this, QStringLiteral("您确定要取消编号为：") + caption + QStringLiteral("的出租吗"),
                      QStringLiteral("询问")))
        return;
    // Qualified because the member of the same name would otherwise be found first.
    tryAction(this, [&] { leasing::cancelLetting(m_db, m_local, fjbh, Operator::current()); });
    // Reached after a failure as well, so the board shows what is really stored.
    refresh();
}

} // namespace tv::leasing
