/*
 * Fills the rights screen and turns clicks on it into grant and revoke calls for one operator. The
 * chosen code decides whose grants are listed, and the current top menu decides which functions
 * are listed. Row changes and focus both go through activate, which records the side in use in
 * m_active and enables the buttons that fit it. The data functions change the database inside
 * tryAction, and the grant list is then read again from it rather than edited in place.
 */
#include "yhsqglfm.h"

#include "core/data/lookups.h"
#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/ui/ui.h"
#include "core/admin/data/rights.h"
#include "widgets.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolTip>

namespace tv::admin {

namespace {
// Rows show a caption, but the data functions need the name, so it travels with the row. The iid
// is stored only on rows of m_grants, by fillGrants.
constexpr int kNameRole = Qt::UserRole;
constexpr int kIidRole = Qt::UserRole + 1;

QSqlDatabase mainDb()
{
    return dbhouse->adoacccon();
}

QListWidget *makeList(QWidget *parent, const QString &name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

// Both settings belong to the whole application, not to this screen, so they outlive it unless
// they are set again. The destructor does that with fixed values, not with those found on opening.
void setHintColours(const QColor &base, int delayMs)
{
    QPalette p = QToolTip::palette();
    p.setColor(QPalette::ToolTipBase, base);
    QToolTip::setPalette(p);
    qApp->setProperty("toolTipWakeUpDelay", delayMs);
}
} // namespace

Tyhsqglfm::Tyhsqglfm(QWidget *parent)
    : ChildScreen(QStringLiteral("yhsqglfm"), QStringLiteral("用户授权管理"), false, parent)
{
    placeChildScreen(this);
    setHintColours(QColor(0xDD, 0x1A, 0x63), 4000);
    auto *lay = new QGridLayout(this);
    m_user = makeCombo(this, QStringLiteral("ComboBox1"), lookups::operatorCodes(mainDb()), false);
    // Starts with no operator chosen. The signal to chooseOperator is connected further down, so
    // this line does not trigger it.
    m_user->setCurrentIndex(-1);
    m_name = makeEdit(this, QStringLiteral("Edit1"));
    m_name->setReadOnly(true);
    lay->addWidget(new QLabel(QStringLiteral("代号"), this), 0, 0);
    lay->addWidget(m_user, 0, 1);
    lay->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 2);
    lay->addWidget(m_name, 0, 3);

    m_topLabel = new QLabel(QStringLiteral("主要功能"), this);
    m_functionsLabel = new QLabel(QStringLiteral("相关子功能"), this);
    m_grantsLabel = new QLabel(QStringLiteral("当前使用功能"), this);
    m_top = makeList(this, QStringLiteral("Look1"));
    m_functions = makeList(this, QStringLiteral("look3"));
    m_grants = makeList(this, QStringLiteral("Look2"));
    lay->addWidget(m_topLabel, 1, 0);
    lay->addWidget(m_functionsLabel, 1, 1);
    lay->addWidget(m_grantsLabel, 1, 3);
    lay->addWidget(m_top, 2, 0);
    lay->addWidget(m_functions, 2, 1);
    lay->addWidget(m_grants, 2, 3);

    auto *buttons = new QVBoxLayout;
    m_sb1 = makeButton(this, QStringLiteral("SB1"), QStringLiteral("&S  授 权 "));
    m_sb2 = makeButton(this, QStringLiteral("sb2"), QStringLiteral("&A 全部授权"));
    m_sb3 = makeButton(this, QStringLiteral("SB3"), QStringLiteral(" 撤 消   &Q"));
    m_sb4 = makeButton(this, QStringLiteral("SB4"), QStringLiteral("全部撤消 &N"));
    QPushButton *close = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("关闭[&C]"));
    for (QPushButton *b : {m_sb1, m_sb2, m_sb3, m_sb4, close})
        buttons->addWidget(b);
    lay->addLayout(buttons, 2, 2);
    lay->addWidget(new QLabel(QStringLiteral("注：权限设置好后，请重新登录系统！"), this), 3, 0, 1, 4);

    connect(m_sb1, &QPushButton::clicked, this, &Tyhsqglfm::SB1Click);
    connect(m_sb2, &QPushButton::clicked, this, &Tyhsqglfm::sb2Click);
    connect(m_sb3, &QPushButton::clicked, this, &Tyhsqglfm::SB3Click);
    connect(m_sb4, &QPushButton::clicked, this, &Tyhsqglfm::SB4Click);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_user, &QComboBox::currentTextChanged, this, &Tyhsqglfm::chooseOperator);

    // The top menus are filled before their row signal is connected, so filling them runs no
    // handler.
    for (const MenuItem &m : topMenus(mainDb())) {
        auto *item = new QListWidgetItem(m.caption, m_top);
        item->setData(kNameRole, m.name);
    }
    // The order matters: clearing the function list can itself report a row change, which makes
    // Functions the active side. Activating TopMenus last puts the side back to the list the
    // operator moved in.
    connect(m_top, &QListWidget::currentRowChanged, this, [this] {
        fillFunctions();
        activate(Active::TopMenus);
    });
    connect(m_functions, &QListWidget::currentRowChanged, this, [this] { activate(Active::Functions); });
    connect(m_grants, &QListWidget::currentRowChanged, this, [this] { activate(Active::Grants); });
    connect(m_top, &QListWidget::itemDoubleClicked, this, [this] { grant(Active::TopMenus); });
    connect(m_functions, &QListWidget::itemDoubleClicked, this, [this] { grant(Active::Functions); });
    for (QListWidget *l : {m_top, m_functions, m_grants})
        l->installEventFilter(this);
    // Selecting the first row fills the function list through the handler above, but also marks
    // TopMenus as active. The next call takes that back, so the screen opens with all four grant
    // and revoke buttons disabled.
    m_top->setCurrentRow(0);
    activate(Active::None);
    m_user->setFocus();
}

Tyhsqglfm::~Tyhsqglfm()
{
    setHintColours(Qt::white, 1000);
}

// Row signals alone are not enough: entering a list whose current row stays the same emits none.
// Focus therefore activates the list too, and the event is passed on so that the list still
// handles it.
bool Tyhsqglfm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusIn) {
        if (o == m_top)
            activate(Active::TopMenus);
        else if (o == m_functions)
            activate(Active::Functions);
        else if (o == m_grants)
            activate(Active::Grants);
    }
    return ChildScreen::eventFilter(o, e);
}

// Trimmed, so a code of blanks counts as no operator in every check that uses it.
QString Tyhsqglfm::user() const
{
    return m_user->currentText().trimmed();
}

void Tyhsqglfm::chooseOperator()
{
    if (user().isEmpty())
        return;
    tryAction(this, [&] {
        m_name->setText(operatorName(mainDb(), user()));
        fillGrants();
        // The side stays the same, but the grant buttons and the cursor also depend on whether an
        // operator is chosen, so they are worked out again.
        activate(m_active);
    });
}

void Tyhsqglfm::fillFunctions()
{
    m_functions->clear();
    const QListWidgetItem *top = m_top->currentItem();
    if (!top)
        return;
    for (const MenuItem &m : functionsOf(mainDb(), top->data(kNameRole).toString())) {
        auto *item = new QListWidgetItem(m.caption, m_functions);
        item->setData(kNameRole, m.name);
    }
}

void Tyhsqglfm::fillGrants()
{
    m_grants->clear();
    if (user().isEmpty())
        return;
    for (const Grant &g : grantsOf(mainDb(), user())) {
        auto *item = new QListWidgetItem(g.caption, m_grants);
        item->setData(kNameRole, g.name);
        item->setData(kIidRole, g.iid);
    }
}

// Keeps m_active and the button states in step; SB1Click relies on this. With an operator chosen,
// Functions enables SB1 and sb2 and disables SB3 and SB4, while Grants does the reverse. Without
// an operator, TopMenus and Functions enable nothing.
void Tyhsqglfm::activate(Active a)
{
    m_active = a;
    const bool chosen = !user().isEmpty();
    const bool granting = (a == Active::TopMenus || a == Active::Functions) && chosen;
    const bool revoking = a == Active::Grants;
    m_sb1->setEnabled(granting);
    m_sb2->setEnabled(granting);
    m_sb3->setEnabled(revoking);
    m_sb4->setEnabled(revoking);
    const QString red = QStringLiteral("color: red"), black = QStringLiteral("color: black");
    m_topLabel->setStyleSheet(a == Active::TopMenus ? red : black);
    m_functionsLabel->setStyleSheet(a == Active::Functions ? red : black);
    m_grantsLabel->setStyleSheet(a == Active::Grants ? red : black);
    const Qt::CursorShape cursor = chosen ? Qt::DragMoveCursor : Qt::ArrowCursor;
    m_top->setCursor(cursor);
    m_functions->setCursor(cursor);
}

// The side is a parameter because a double click names its own list, whatever m_active holds. Any
// value other than TopMenus takes the function branch, so callers pass only TopMenus or Functions.
void Tyhsqglfm::grant(Active which)
{
    if (user().isEmpty()) {
        ui::warning(this, QStringLiteral("代号不能为空！"));
        m_user->setFocus();
        return;
    }
    const QListWidgetItem *top = m_top->currentItem();
    const QListWidgetItem *function = m_functions->currentItem();
    // A top menu is needed in both cases, since a function is granted together with the name of
    // its top menu. A missing function matters only when a function is to be granted.
    if (!top || (which == Active::Functions && !function)) {
        ui::error(this, QStringLiteral("没有选择权限等级，操作无效!"), QStringLiteral("提示"));
        return;
    }
    tryAction(this, [&] {
        if (which == Active::TopMenus)
            grantTopMenu(mainDb(), user(), top->data(kNameRole).toString());
        else
            grantFunction(mainDb(), user(), top->data(kNameRole).toString(),
                          function->data(kNameRole).toString());
    });
    fillGrants();
}

void Tyhsqglfm::SB1Click()
{
    if (user().isEmpty()) {
        ui::warning(this, QStringLiteral("代号不能为空！"));
        m_user->setFocus();
        return;
    }
    // An enabled SB1 means that m_active is TopMenus or Functions, the two values grant can
    // handle. The check also covers direct calls to this public method, which a disabled button
    // does not stop.
    if (m_top->count() == 0 || !m_sb1->isEnabled())
        return;
    grant(m_active);
}

void Tyhsqglfm::sb2Click()
{
    const bool done = tryAction(this, [&] {
        grantAll(mainDb(), user());
    });
    // The list is read again only when tryAction reports success; otherwise it stays as it was.
    if (!done)
        return;
    fillGrants();
}

void Tyhsqglfm::SB3Click()
{
    const bool done = tryAction(this, [&] {
        // The refusals come first; with no grant selected nothing is deleted.
        const QListWidgetItem *item = m_grants->currentItem();
        // The grant is identified by its iid, not by its caption or name. fillGrants leaves no
        // current row, so 0 is passed until a row is picked again.
        revokeGrant(mainDb(), user(), item ? item->data(kIidRole).toLongLong() : 0);
    });
    if (!done)
        return;
    fillGrants();
}

void Tyhsqglfm::SB4Click()
{
    const bool done = tryAction(this, [&] {
        revokeAll(mainDb(), user());
        // Placed inside the action so that an error thrown by revokeAll skips the success message.
        ui::information(this, QStringLiteral("用户权限删除成功！"));
    });
    if (!done)
        return;
    fillGrants();
}

} // namespace tv::admin
