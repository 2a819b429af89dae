/*
 * Keeps the list of charge items and their unit prices: a right check guards each button that
 * writes, and the database work runs inside tryAction, whose false result ends the step. A click
 * on the list loads an item into the entry fields and its row version into m_read, and the save
 * hands both on. The price change works apart from those fields: it reads its own version and
 * gives the dialog a callback, so the dialog itself never touches the database. After a successful
 * write the list is refreshed.
 */
#include "chargeitem.h"

#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/base/money.h"
#include "core/data/logincontext.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"
#include "core/ui/forms.h"
#include "registry/data/refusedfields.h"
#include "tenantdialogs.h"
#include "tenantscreens.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tv::registry {

namespace {

// Digits and the decimal point.
void installPriceFilter(QLineEdit *edit)
{
    // The pattern limits the characters, not the form: "12.50" passes, but so do "1.2.3" and empty
    // text, while a minus sign cannot be typed. Text from this field is therefore not yet known to
    // be a number.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
}

} // namespace

// ---------------------------------------------------------------------------------------

TFormxgdj::TFormxgdj(const QString &name, const QString &price, const std::function<void(const QString &)> &apply,
                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Formxgdj"));
    setWindowTitle(QStringLiteral("修改单价"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(name, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Shown for orientation only: the callback receives just the price, so an edited name would go
    // nowhere.
    Edit1->setEnabled(false);
    Edit2 = new QLineEdit(price, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    grid->addWidget(new QLabel(QStringLiteral("项目名称"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("单价"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1, 1, 2);
    grid->addWidget(BitBtn1, 2, 1);
    grid->addWidget(BitBtn2, 2, 2);
    bindField(Edit2, fields::kChargeItemPrice);
    // The callback is captured by value because the click comes after the constructor has
    // returned, when a reference to its parameter could dangle. When tryAction returns false,
    // accept() is skipped and the typed price stays for another try.
    connect(BitBtn1, &QPushButton::clicked, this, [this, apply] {
        if (tryAction(this, [&] { apply(Edit2->text()); }))
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// exec() blocks until the dialog closes, so the callback may hold references to the caller's
// locals.
bool TFormxgdj::ask(QWidget *parent, const QString &name, const QString &price,
                    const std::function<void(const QString &)> &apply)
{
    TFormxgdj dlg(name, price, apply, parent);
    return dlg.exec() == QDialog::Accepted;
}

TFormsfmcsz::TFormsfmcsz(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formsfmcsz"), QStringLiteral("收费项目名称设置"), true, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    installPriceFilter(Edit2);
    bindFields({{Edit1, fields::kChargeItemName}, {Edit2, fields::kChargeItemPrice}});
    fields->addWidget(new QLabel(QStringLiteral("收费项目名称"), this));
    fields->addWidget(Edit1);
    fields->addWidget(new QLabel(QStringLiteral("单价"), this));
    fields->addWidget(Edit2);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    spSkinButton13 = makeButton(this, QStringLiteral("spSkinButton13"), QStringLiteral("保存"));
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("删除"));
    spSkinButton3 = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("修改单价"));
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    for (QPushButton *b : {spSkinButton13, spSkinButton1, spSkinButton3, spSkinButton2})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    DBGrid1 = new TGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({gridColumn(QStringLiteral("sfmc"), QStringLiteral("项目名称"), 160),
                         gridColumn(QStringLiteral("dj"), QStringLiteral("单价"), 80)});
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(new QLabel(QStringLiteral("注：水费电费项目系统默认有了不用再在本窗体设置了"), this));
    layout->addWidget(new QLabel(QStringLiteral("系统默认物业管理费是按每平方面积来收费的！"), this));
    setFixedSize(520, 460);

    // setFocus is overloaded; the empty qOverload picks the form without a focus reason. Enter in
    // the name thus moves on to the price.
    connect(Edit1, &QLineEdit::returnPressed, Edit2, qOverload<>(&QWidget::setFocus));
    connect(spSkinButton13, &QPushButton::clicked, this, &TFormsfmcsz::spSkinButton13Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFormsfmcsz::spSkinButton1Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &TFormsfmcsz::spSkinButton3Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(DBGrid1, &QAbstractItemView::clicked, this, &TFormsfmcsz::DBGrid1CellClick);

    DBGrid1->setStatement(chargeItemList(m_db), QStringLiteral("iid"));
    clearFields();
}

// Fields and m_read are reset together, since the version belongs to the item last loaded. Left
// behind, it would go along with the next, unrelated entry.
void TFormsfmcsz::clearFields()
{
    m_read = RowVersion();
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
}

void TFormsfmcsz::DBGrid1CellClick()
{
    if (DBGrid1->currentRowIndex() < 0)
        return;
    // The item as stored now, which the entry fields then carry to "保存".
    const QString name = DBGrid1->value(QStringLiteral("sfmc")).toString();
    // Stays empty when the load fails or finds nothing; the entry fields then keep their text. If
    // the list still shows 2 and 2.5 is stored by now, the field gets 2.5.
    std::optional<Money> price;
    if (!tryAction(this, [&] { price = loadChargeItemPrice(m_db, name, &m_read); }) || !price)
        return;
    Edit1->setText(name);
    Edit2->setText(price->toString());
}

// Serves new and loaded items alike: m_read is blank after clearFields and filled after a click on
// the list. A failed save leaves fields and version in place, so the operator can correct and
// press again.
void TFormsfmcsz::spSkinButton13Click()
{
    if (!checkRight(this, kRightAdd))
        return;
    if (!tryAction(this, [&] { saveChargeItem(m_db, Edit1->text(), Edit2->text(), screenOperator(this), m_read); }))
        return;
    clearFields();
    DBGrid1->refresh();
}

void TFormsfmcsz::spSkinButton1Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    if (DBGrid1->currentRowIndex() < 0)
        return;
    const QString name = DBGrid1->value(QStringLiteral("sfmc")).toString();
    // An empty message means the item may be deleted. Asking before the question spares the
    // operator from confirming a deletion that is then refused.
    const QString refusal = protectedChargeItemMessage(name);
    if (!refusal.isEmpty()) {
        ui::warning(this, refusal);
        return;
    }
    if (!ui::question(this, QStringLiteral("您确定要删除此条记录吗？"), QStringLiteral("询问")))
        return;
    if (!tryAction(this, [&] { deleteChargeItem(m_db, name, screenOperator(this)); }))
        return;
    // The fields may still hold the deleted item and its version.
    clearFields();
    DBGrid1->refresh();
}

void TFormsfmcsz::spSkinButton3Click()
{
    if (!checkRight(this, kRightEdit))
        return;
    if (DBGrid1->currentRowIndex() < 0)
        return;
    const QString name = DBGrid1->value(QStringLiteral("sfmc")).toString();
    // A local version rather than m_read, so an entry begun in the fields above keeps the version
    // it was loaded with.
    RowVersion read;
    std::optional<Money> stored;
    if (!tryAction(this, [&] { stored = loadChargeItemPrice(m_db, name, &read); }) || !stored) {
        DBGrid1->refresh(); // gone meanwhile
        return;
    }
    const Operator op = screenOperator(this);
    // The version dates from the read that supplied the price shown, not from the press of the
    // button, and each retry in the dialog passes the same one. Cancelling returns without a
    // refresh or message.
    if (!TFormxgdj::ask(this, name, stored->toString(),
                        [&](const QString &price) { changeChargeItemPrice(m_db, name, price, op, read); }))
        return;
    DBGrid1->refresh();
    ui::information(this, QStringLiteral("单价修改成功！"));
}

} // namespace tv::registry
