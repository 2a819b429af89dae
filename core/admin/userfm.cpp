/*
 * Manages the operators: a grid lists them, the fields above it show the current row, and small
 * dialogs ask for a password, a name, rights or a region. Control hangs on m_mode. In Browse
 * showRow locks the filled code and name, in Edit they are open, and in New showRow leaves the
 * fields alone. Saving picks addOperator or updateOperator by that mode, then returns to Browse
 * and reloads the grid. The dialogs only collect input; the database calls are made by Tuserfm,
 * inside tryAction, after a dialog closes.
 */
#include "userfm.h"

#include "core/data/lookups.h"
#include "core/data/dbhouse.h"
#include "core/grid/grid.h"
#include "core/ui/forms.h"
#include "core/ui/validators.h"
#include "core/admin/data/operators.h"
#include "core/admin/data/refusedfields.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>

namespace tv::admin {

namespace {

const QString kPasswordHint = QStringLiteral("提示：密码为数字,且最长不超过7位！");
const QString kPasswordKeys = QStringLiteral("密码为数字且最大长度为7位");

QSqlDatabase mainDb()
{
    return dbhouse->adoacccon();
}

// Keys of a password field: digits, backspace and Escape pass; Enter in a non-empty field
// runs `onEnter`; any other character is refused with a message.
class PasswordKeys : public QObject {
public:
    // The edit is the QObject parent and deletes the filter with itself, which is why callers
    // create one with new and keep no pointer.
    PasswordKeys(QLineEdit *edit, std::function<void()> onEnter)
        : QObject(edit), m_onEnter(std::move(onEnter))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        auto *edit = static_cast<QLineEdit *>(o);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (!edit->text().isEmpty())
                m_onEnter();
            // Enter is consumed even in an empty field. If it went on, the line edit would emit
            // returnPressed and the dialog could press its default button.
            return true;
        }
        // Tab and Shift+Tab move the focus as anywhere else.
        if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Escape || k->key() == Qt::Key_Tab ||
            k->key() == Qt::Key_Backtab || k->text().isEmpty())
            return false;
        // One key event can carry several characters, so each is checked, and a single one outside
        // 0 to 9 refuses the whole event.
        for (QChar c : k->text())
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ui::warning(edit->window(), kPasswordKeys);
                return true;
            }
        return false;
    }

private:
    std::function<void()> m_onEnter;
};

QLineEdit *passwordEdit(QWidget *parent, const QString &name)
{
    QLineEdit *e = makeEdit(parent, name, 7);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// The "确定"/"取消" pair of the small dialogs; "确定" accepts.
void addDialogButtons(QDialog *d, QLayout *layout, const QString &cancelCaption,
                      const QString &okName = QStringLiteral("BitBtn1"),
                      const QString &cancelName = QStringLiteral("BitBtn2"))
{
    auto *row = new QHBoxLayout;
    QPushButton *ok = makeButton(d, okName, QStringLiteral("确定"));
    QPushButton *cancel = makeButton(d, cancelName, cancelCaption);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    // Only a box layout can take the row. With another kind of layout the buttons would exist as
    // children of the dialog but have no place in it.
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        box->addLayout(row);
}

} // namespace

// ---- TDialogfm

TDialogfm::TDialogfm(const QString &label, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialogfm"));
    setWindowTitle(QStringLiteral("对话输入框"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("请输入密码"), this));
    // The caller's text says whose password is wanted, for example "用户代码：" followed by the new
    // operator's code.
    auto *caller = new QLabel(label, this);
    caller->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(caller);
    m_edit = passwordEdit(this, QStringLiteral("Edit1"));
    lay->addWidget(m_edit);
    lay->addWidget(new QLabel(kPasswordHint, this));
    // PasswordKeys runs this only when the field has text, so Enter cannot accept an empty
    // password.
    new PasswordKeys(m_edit, [this] { accept(); });
    addDialogButtons(this, lay, QStringLiteral("取消"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
}

QString TDialogfm::input() const
{
    return m_edit->text();
}

// ---- Tmmlr1_fm

Tmmlr1_fm::Tmmlr1_fm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mmlr1_fm"));
    setWindowTitle(QStringLiteral("密码录入框"));
    auto *lay = new QVBoxLayout(this);
    m_old = passwordEdit(this, QStringLiteral("Edit1"));
    m_new1 = passwordEdit(this, QStringLiteral("Edit2"));
    m_new2 = passwordEdit(this, QStringLiteral("Edit3"));
    installNumericFilter(m_new2);
    lay->addWidget(new QLabel(QStringLiteral("请输入你的旧密码:"), this));
    lay->addWidget(m_old);
    lay->addWidget(new QLabel(QStringLiteral("请确认你的新密码:"), this));
    lay->addWidget(m_new1);
    lay->addWidget(new QLabel(QStringLiteral("请确认你的新密码:"), this));
    lay->addWidget(m_new2);
    lay->addWidget(new QLabel(kPasswordHint, this));
    lay->addWidget(new QLabel(QStringLiteral("新增用户的初始密码为系统设置的默认密码。"), this));
    // Enter walks through the fields in order, and moves on only from a field that has been
    // filled.
    new PasswordKeys(m_old, [this] { m_new1->setFocus(); });
    new PasswordKeys(m_new1, [this] { m_new2->setFocus(); });
    // The last field has no PasswordKeys, because that filter consumes Enter and returnPressed
    // would never reach confirm.
    connect(m_new2, &QLineEdit::returnPressed, this, &Tmmlr1_fm::confirm);
    QPushButton *ok = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    connect(ok, &QPushButton::clicked, this, &Tmmlr1_fm::confirm);
    lay->addWidget(ok);
    auto *quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("N1"));
    // Escape triggers the action and closes the dialog by reject, so both password members stay
    // empty. The same action is the entry of the context menu.
    quit->setShortcut(Qt::Key_Escape);
    connect(quit, &QAction::triggered, this, &QDialog::reject);
    addAction(quit);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void Tmmlr1_fm::confirm()
{
    // Shows the reason and then puts the cursor into the field concerned. The dialog stays open
    // and the typed passwords are kept, as confirm returns before accept.
    auto refuse = [this](QLineEdit *field, const QString &text, const QString &title) {
        ui::information(this, text, title);
        field->setFocus();
    };
    if (m_old->text().isEmpty())
        return refuse(m_old, QStringLiteral("请重输新密码！"), QStringLiteral("系统"));
    if (m_new1->text().isEmpty())
        return refuse(m_new1, QStringLiteral("请输入新确认密码！"), QStringLiteral("系统"));
    if (m_new2->text().isEmpty())
        return refuse(m_new2, QStringLiteral("请重输确认密码！"), QStringLiteral("提示"));
    // Compared as text, so leading zeros count: "0123" and "123" do not match.
    if (m_new1->text() != m_new2->text())
        return refuse(m_new2, QStringLiteral("新密码与确认密码不相符,请重输！"), QStringLiteral("提示"));
    // The results are stored only after the checks above have passed. Tuserfm::spSkinButton6Click
    // relies on this: it tests these members for being empty instead of looking at the result of
    // exec. The old password is merely passed on here, not compared with anything.
    PasswordChangeOld = m_old->text();
    PasswordChangeNew = m_new2->text();
    accept();
}

// ---- TFormxgyhm, TFormxgqx, TFormxgssqy

TFormxgyhm::TFormxgyhm(const QString &name, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxgyhm"));
    setWindowTitle(QStringLiteral("修改用户名"));
    auto *lay = new QVBoxLayout(this);
    m_edit = makeEdit(this, QStringLiteral("Edit1"));
    m_edit->setText(name);
    lay->addWidget(m_edit);
    addDialogButtons(this, lay, QStringLiteral("取消"));
}

QString TFormxgyhm::name() const
{
    return m_edit->text();
}

TFormxgqx::TFormxgqx(const QString &code, const QString &name, const OperationRights &rights, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxgqx"));
    setWindowTitle(QStringLiteral("权限范围及修改"));
    auto *lay = new QVBoxLayout(this);
    QLineEdit *c = makeEdit(this, QStringLiteral("Edit1"));
    QLineEdit *n = makeEdit(this, QStringLiteral("Edit2"));
    c->setText(code);
    n->setText(name);
    // Code and name only tell whose rights are shown; the caller saves by the row's key, not by
    // these fields.
    c->setReadOnly(true);
    n->setReadOnly(true);
    lay->addWidget(c);
    lay->addWidget(n);
    m_boxes = std::make_unique<RightsBoxes>(this, lay, true);
    m_boxes->setValue(rights);
    addDialogButtons(this, lay, QStringLiteral("返回"));
}

TFormxgssqy::TFormxgssqy(const QStringList &regions, const QString &current, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxgssqy"));
    setWindowTitle(QStringLiteral("Formxgssqy"));
    auto *lay = new QVBoxLayout(this);
    m_combo = makeCombo(this, QStringLiteral("ComboBox1"), regions, false);
    // indexOf gives -1 for a region that is not in the list, and max turns that into 0, so the
    // first region is selected. An operator without a region therefore sees the first one
    // preselected, and "确定" would assign it.
    m_combo->setCurrentIndex(std::max<qsizetype>(0, regions.indexOf(current)));
    lay->addWidget(m_combo);
    addDialogButtons(this, lay, QStringLiteral("取消"));
}

QString TFormxgssqy::region() const
{
    return m_combo->currentText();
}

// ---- Tuserfm

Tuserfm::Tuserfm(QWidget *parent)
    : ChildScreen(QStringLiteral("userfm"), QStringLiteral("用户管理"), false, parent)
{
    placeChildScreen(this);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Name, caption and slot stand together so that one loop builds the buttons in this order. The
    // button that closes the screen is made separately, because its slot belongs to QWidget.
    const struct {
        const char *name;
        const char *caption;
        void (Tuserfm::*slot)();
    } buttons[] = {
        {"spSkinButton1", "新增", &Tuserfm::spSkinButton1Click},
        {"spSkinButton2", "修改", &Tuserfm::spSkinButton2Click},
        {"spSkinButton3", "删除", &Tuserfm::spSkinButton3Click},
        {"spSkinButton4", "取消", &Tuserfm::spSkinButton4Click},
        {"spSkinButton5", "保存", &Tuserfm::spSkinButton5Click},
        {"spSkinButton6", "密码修改", &Tuserfm::spSkinButton6Click},
        {"spSkinButton8", "修改名称", &Tuserfm::spSkinButton8Click},
        {"SpeedButton3", "权限信息及修改", &Tuserfm::SpeedButton3Click},
        {"spSkinButton9", "修改区域", &Tuserfm::spSkinButton9Click},
    };
    for (const auto &b : buttons) {
        QPushButton *btn = makeButton(this, QString::fromUtf8(b.name), QString::fromUtf8(b.caption));
        connect(btn, &QPushButton::clicked, this, b.slot);
        bar->addWidget(btn);
    }
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton7"), QStringLiteral("返回"));
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(back);
    lay->addLayout(bar);

    auto *form = new QHBoxLayout;
    m_code = makeEdit(this, QStringLiteral("DBEdit1"));
    m_name = makeEdit(this, QStringLiteral("DBEdit2"));
    m_userId = makeEdit(this, QStringLiteral("DBEdit3"), 3);
    installNumericFilter(m_userId);
    m_region = makeCombo(this, QStringLiteral("ComboBox1"), lookups::unitRegions(mainDb(), RegionLimit{kAllRegions}, lookups::AllRegions::With), false);
    // Before "::" C++ looks only for namespaces and types, so `fields` means the namespace here
    // even though the class has a member function of that name. The binding lets a refusal that
    // names a key put the cursor into the matching control.
    bindFields({{m_code, fields::kCode}, {m_name, fields::kName}, {m_userId, fields::kUserId}, {m_region, fields::kRegion}});
    form->addWidget(new QLabel(QStringLiteral("用户代号:"), this));
    form->addWidget(m_code);
    form->addWidget(new QLabel(QStringLiteral("用户姓名:"), this));
    form->addWidget(m_name);
    form->addWidget(new QLabel(QStringLiteral("用户ID"), this));
    form->addWidget(m_userId);
    form->addWidget(new QLabel(QStringLiteral("所属区域"), this));
    form->addWidget(m_region);
    lay->addLayout(form);
    connect(m_code, &QLineEdit::returnPressed, m_name, qOverload<>(&QWidget::setFocus));
    connect(m_name, &QLineEdit::returnPressed, m_userId, qOverload<>(&QWidget::setFocus));
    // Enter leads from code to name to user id, and in the last of these it saves.
    connect(m_userId, &QLineEdit::returnPressed, this, &Tuserfm::spSkinButton5Click);
    // The lock is checked on each change of the text, whether typed or set by code. applyAdminLock
    // only ever locks; opening the field again is up to lockFields, startNew and
    // spSkinButton2Click.
    connect(m_code, &QLineEdit::textChanged, this, &Tuserfm::applyAdminLock);

    auto *group = new QGroupBox(QStringLiteral("操作员软件模块功能范围(设置好后，退出软件再进入生效)"), this);
    auto *boxes = new QHBoxLayout(group);
    m_rights = std::make_unique<RightsBoxes>(group, boxes, false);
    lay->addWidget(group);

    m_grid = new TGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("双击一行记录可以查看操作权限"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumns({gridColumn(QStringLiteral("iid"), QStringLiteral("iid"), 40, false),
                        gridColumn(QStringLiteral("dm"), QStringLiteral("用户代码"), 100),
                        gridColumn(QStringLiteral("loginuser"), QStringLiteral("用户姓名"), 120),
                        gridColumn(QStringLiteral("userid"), QStringLiteral("用户ID"), 60),
                        gridColumn(QStringLiteral("qxmc"), QStringLiteral("权限名称"), 240),
                        gridColumn(QStringLiteral("ssqy"), QStringLiteral("所属区域"), 120)});
    auto *n1 = new QAction(QStringLiteral("密码修改"), m_grid);
    n1->setObjectName(QStringLiteral("N1"));
    connect(n1, &QAction::triggered, this, &Tuserfm::spSkinButton6Click);
    m_grid->addAction(n1);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    lay->addWidget(m_grid);
    // Moving to another row gives up a new operator being typed. The mode has to change before
    // showRow, which returns at once in New mode and would leave the half-typed entry above the
    // selected row.
    connect(m_grid, &TGrid::currentRowChanged, this, [this](const QVariant &) {
        if (m_mode == Mode::New)
            m_mode = Mode::Browse;
        // Kept apart from the code field, whose text can be cleared or edited while the row stays
        // selected. spSkinButton2Click needs the code of the row itself.
        m_selectedUserCode = m_grid->value(QStringLiteral("dm")).toString().trimmed().toUpper();
        showRow();
    });
    connect(m_grid, &TGrid::rowActivated, this, [this](const QVariant &) { SpeedButton3Click(); });

    reload();
    m_grid->setCurrentRowIndex(0);
    // Called directly so that the fields are filled whether or not selecting the first row raised
    // currentRowChanged.
    showRow();
}

void Tuserfm::reload(const QVariant &key)
{
    // The list is read again from the database. Without a valid key no row is looked for, which
    // suits the caller that has just deleted one.
    m_grid->setStatement(operatorList(mainDb()));
    if (key.isValid())
        m_grid->locateKey(key);
}

void Tuserfm::showRow()
{
    // In New mode the fields hold an entry that is not stored yet, and the current row must not
    // overwrite it.
    if (m_mode == Mode::New)
        return;
    m_code->setText(m_grid->value(QStringLiteral("dm")).toString());
    m_name->setText(m_grid->value(QStringLiteral("loginuser")).toString());
    m_userId->setText(m_grid->value(QStringLiteral("userid")).toString());
    // "保存" writes the boxes and the region as they stand, so they show the row's own.
    m_rights->setValue(OperationRights::fromText(m_grid->value(QStringLiteral("qxmc")).toString()));
    // A row without a region shows none, so that saving it asks for one.
    const QString region = m_grid->value(QStringLiteral("ssqy")).toString();
    // An index of -1 leaves the combo without a choice. A stored region missing from the list is
    // appended below and selected, so saving the row does not silently move the operator to
    // another region.
    int at = region.isEmpty() ? -1 : m_region->findText(region);
    if (at < 0 && !region.isEmpty()) {
        // A region that no unit names any more is still the operator's.
        m_region->addItem(region);
        at = m_region->count() - 1;
    }
    m_region->setCurrentIndex(at);
    // Comes after the texts are set, because lockFields decides by whether code and name are
    // empty.
    lockFields(m_mode == Mode::Browse);
}

void Tuserfm::lockFields(bool locked)
{
    // An empty field stays open even when locking is asked for, so a row without a code or name
    // can still be completed.
    m_code->setReadOnly(locked && !m_code->text().isEmpty());
    m_name->setReadOnly(locked && !m_name->text().isEmpty());
    // Runs last, since the lines above may just have opened the code field of the administrator.
    applyAdminLock();
}

void Tuserfm::applyAdminLock()
{
    if (isAdmin(m_code->text()))
        m_code->setReadOnly(true);
}

OperatorFields Tuserfm::fields() const
{
    // Values are taken as they stand, untrimmed, and without a row version; spSkinButton5Click
    // adds the version when it updates an existing row.
    return {m_code->text(), m_name->text(), m_userId->text(), m_rights->value(), m_region->currentText()};
}

void Tuserfm::startNew(QLineEdit *focus)
{
    m_mode = Mode::New;
    m_code->clear();
    m_name->clear();
    m_userId->clear();
    // The boxes show the rights of the row last shown; a new operator starts with none
    // rather than inheriting them unnoticed (the save asks for at least one).
    m_rights->setValue({});
    // The code field may still be locked from the row shown before, the administrator's for
    // instance, so it is opened after the clearing.
    m_code->setReadOnly(false);
    m_name->setReadOnly(false);
    focus->setFocus();
}

void Tuserfm::spSkinButton1Click()
{
    startNew(m_name);
}

void Tuserfm::spSkinButton2Click()
{
    // Both codes are needed. After startNew, for example, the field is empty while the selected
    // row may still be the administrator's.
    if (isAdmin(m_code->text()) || isAdmin(m_selectedUserCode)) {
        m_code->setReadOnly(true);
        ui::information(this, kAdminProtected);
        return;
    }
    // The row is read again after its version, so the edit starts from what is stored now.
    const QVariant key = m_grid->currentKey();
    if (!key.isValid() || !tryAction(this, [&] {
            m_read = readRowVersion(mainDb(), EditedRow::Operator, key);
            reload(key);
        }))
        return;
    showRow();
    // Edit mode begins only after the version and the row have been read; if either fails, the
    // mode stays as it was. The fields are opened after showRow, which locks them when it runs in
    // Browse mode.
    m_mode = Mode::Edit;
    m_code->setReadOnly(false);
    m_name->setReadOnly(false);
}

void Tuserfm::spSkinButton4Click()
{
    // The mode is reset first: in New mode showRow would return without restoring the row.
    m_mode = Mode::Browse;
    showRow();
}

void Tuserfm::spSkinButton5Click()
{
    const OperatorFields f = fields();
    tryAction(this, [&] {
        qint64 key = 0;
        if (m_mode == Mode::New) {
            // The fields are checked before the password is asked for, so the operator does not
            // type one for an entry that is then refused.
            checkNewOperator(mainDb(), f);
            TDialogfm prompt(QStringLiteral("用户代码：") + f.code.trimmed(), this);
            // Cancelling leaves only the lambda: the mode is still New and the typed fields remain
            // for another try.
            if (prompt.exec() != QDialog::Accepted)
                return;
            key = addOperator(mainDb(), f, prompt.input());
        } else {
            const QVariant current = m_grid->currentKey();
            if (!current.isValid())
                return;
            key = current.toLongLong();
            OperatorFields edited = f;
            // The version read when the edit began goes along with the fields, so the update
            // refers to the state the operator started from.
            edited.read = m_read;
            updateOperator(mainDb(), key, edited, login().CurrentUserCode);
        }
        // Reached only when the write succeeded; after a thrown error the mode and the fields stay
        // for correction. The mode must change before showRow, which does nothing in New mode.
        m_mode = Mode::Browse;
        reload(key);
        showRow();
    });
}

void Tuserfm::spSkinButton3Click()
{
    tryAction(this, [&] {
        // The last operator is kept, as without one nobody could log in. With one row left the
        // action ends before the question is asked.
        if (operatorCount(mainDb()) <= 1) {
            ui::information(this, QStringLiteral("系统至少要有一条用户登录记录!"));
            return;
        }
        const QVariant key = m_grid->currentKey();
        // In New mode the grid still has a current row, but the fields show something else, so
        // deleting would hit an operator who is not the one on display.
        if (!key.isValid() || m_mode == Mode::New) {
            ui::information(this, QStringLiteral("没有数据记录可删除了!"));
            return;
        }
        if (!ui::question(this, QStringLiteral("您确定要删除该记录吗？!")))
            return;
        deleteOperator(mainDb(), key.toLongLong());
        m_mode = Mode::Browse;
        // The deleted key can no longer be located, so the list is reloaded without one and the
        // first row is selected.
        reload();
        m_grid->setCurrentRowIndex(0);
        showRow();
    });
}

void Tuserfm::spSkinButton6Click()
{
    Tmmlr1_fm dialog(this);
    dialog.exec();
    // Both members are empty unless Tmmlr1_fm::confirm accepted the input, so this covers every
    // way of closing the dialog without a change.
    if (dialog.PasswordChangeOld.isEmpty() || dialog.PasswordChangeNew.isEmpty())
        return;
    tryAction(this, [&] {
        // The operator is addressed by the code in the field, while the old password typed in the
        // dialog goes along as proof.
        changeOperatorPassword(mainDb(), m_code->text(), dialog.PasswordChangeOld, dialog.PasswordChangeNew);
        ui::information(this, QStringLiteral("密码成功更改！"));
    });
}

void Tuserfm::spSkinButton8Click()
{
    if (m_code->text().trimmed().isEmpty())
        return;
    TFormxgyhm dialog(m_name->text(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    tryAction(this, [&] {
        renameOperator(mainDb(), m_code->text(), dialog.name(), login().CurrentUserCode);
        m_mode = Mode::Browse;
        reload(m_grid->currentKey());
        // The form moves on to an empty entry with the cursor in the code field. This has to
        // follow reload, because a row change raised there would switch New back to Browse and
        // fill the fields again.
        startNew(m_code);
    });
}

void Tuserfm::SpeedButton3Click()
{
    // A double click on a row arrives here as well as the button. The key is taken before the
    // dialog opens and serves both the write and finding the row again.
    const QVariant key = m_grid->currentKey();
    if (m_grid->rowCount() == 0 || !key.isValid())
        return;
    TFormxgqx dialog(m_grid->value(QStringLiteral("dm")).toString(),
                     m_grid->value(QStringLiteral("loginuser")).toString(),
                     OperationRights::fromText(m_grid->value(QStringLiteral("qxmc")).toString()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    tryAction(this, [&] {
        setOperatorRights(mainDb(), key.toLongLong(), dialog.rights(), login().CurrentUserCode);
        reload(key);
    });
}

void Tuserfm::spSkinButton9Click()
{
    const QVariant key = m_grid->currentKey();
    if (!key.isValid())
        return;
    QStringList regions;
    // The regions are read afresh for each dialog, so one added since the screen was opened is
    // offered. If reading fails, no dialog appears.
    if (!tryAction(this, [&] {
            regions = lookups::unitRegions(mainDb(), RegionLimit{kAllRegions}, lookups::AllRegions::With);
        }))
        return;
    TFormxgssqy dialog(regions, m_grid->value(QStringLiteral("ssqy")).toString(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    tryAction(this, [&] {
        // The region is set by the operator's code from the grid, whereas setOperatorRights goes
        // by the row's key; here the key only selects the row again after the reload.
        setOperatorRegion(mainDb(), m_grid->value(QStringLiteral("dm")).toString(), dialog.region(),
                          login().CurrentUserCode);
        reload(key);
    });
}

} // namespace tv::admin
