/*
 * Provides the two tenant dialogs, one for new tenants and one for changing an existing one, and
 * the helpers they share. TenantFields creates the eleven common inputs, moves the focus on Enter
 * and copies values to and from a Tenant; each dialog adds its own fields around it. The
 * new-tenant dialog can take data from an identity card reader and stays open after saving for the
 * next entry. The change dialog edits a copy of the tenant it was given and closes once the update
 * succeeded.
 */
#include "tenantdialogs.h"
#include "registry/data/refusedfields.h"
#include "core/ui/forms.h"

#include "core/ui/rights.h"
#include "registry/pictures.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"

#include "core/ui/prefixcompleter.h"
#include "core/ui/regionbox.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::registry {

namespace {

void addField(QGridLayout *grid, int row, int column, const QString &label, QWidget *w)
{
    // A logical column takes two grid columns, label then input: column 0 uses 0 and 1, column 1
    // uses 2 and 3. The label gets the input's parent, so the input must already have one.
    grid->addWidget(new QLabel(label, w->parentWidget()), row, column * 2);
    grid->addWidget(w, row, column * 2 + 1);
}

QPlainTextEdit *makeMemo(QWidget *owner)
{
    auto *m = new QPlainTextEdit(owner);
    m->setObjectName(QStringLiteral("Memo1"));
    m->setMaximumHeight(80);
    return m;
}

} // namespace

QVariant keyForAction(QWidget *screen, TGrid *grid, const QString &right)
{
    // The right is checked before the grid is asked, so a missing right gives an invalid key
    // whatever row is current. Callers need to test only isValid().
    if (!checkRight(screen, right))
        return {};
    return grid->currentKey();
}

QComboBox *makeCombo(QWidget *owner, const QString &name, const QStringList &items)
{
    auto *c = new QComboBox(owner);
    c->setObjectName(name);
    c->setEditable(true);
    // Typed text stays in the edit field and is not added to the choices when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one. Index and text are reset so that a
    // field starts blank instead of with a value nobody chose.
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

void showPicture(QLabel *label, const QImage &image)
{
    // A null image has nothing to scale, so the label is emptied, which also removes the previous
    // picture.
    if (image.isNull()) {
        label->clear();
        return;
    }
    // Scaled to the label's size at this moment and not again later, so the label needs its final
    // size before the call.
    label->setPixmap(
        QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Creates the inputs as children of owner and lays them out from the given row, which is advanced
// for the caller. Starting at 0 it ends at 6, and the remark in row 5 leaves the right half of
// that row free; both dialogs place a field there through row - 1.
TenantFields::TenantFields(QWidget *owner, QGridLayout *grid, int &row) : QObject(owner)
{
    Edit1 = makeEdit(owner, QStringLiteral("Edit1"));
    ComboBox1 = makeCombo(owner, QStringLiteral("ComboBox1"), nationList());
    ComboBox2 = makeCombo(owner, QStringLiteral("ComboBox2"), documentTypes());
    Edit2 = makeEdit(owner, QStringLiteral("Edit2"));
    ComboBox3 = makeCombo(owner, QStringLiteral("ComboBox3"), sexes());
    Edit3 = makeEdit(owner, QStringLiteral("Edit3"));
    Edit4 = makeEdit(owner, QStringLiteral("Edit4"));
    Edit5 = makeEdit(owner, QStringLiteral("Edit5"));
    Edit6 = makeEdit(owner, QStringLiteral("Edit6"));
    Edit7 = makeEdit(owner, QStringLiteral("Edit7"));
    Edit8 = makeEdit(owner, QStringLiteral("Edit8"));
    addField(grid, row, 0, QStringLiteral("姓名"), Edit1);
    addField(grid, row++, 1, QStringLiteral("民族"), ComboBox1);
    addField(grid, row, 0, QStringLiteral("证件"), ComboBox2);
    addField(grid, row++, 1, QStringLiteral("证件号码"), Edit2);
    addField(grid, row, 0, QStringLiteral("性别"), ComboBox3);
    addField(grid, row++, 1, QStringLiteral("户籍"), Edit3);
    addField(grid, row, 0, QStringLiteral("电话号码"), Edit4);
    addField(grid, row++, 1, QStringLiteral("手机号码"), Edit5);
    addField(grid, row, 0, QStringLiteral("现行职业"), Edit6);
    addField(grid, row++, 1, QStringLiteral("工作单位"), Edit7);
    addField(grid, row++, 0, QStringLiteral("备注信息"), Edit8);
    // This is the order in which Enter moves on, and it follows the rows from left to right. A new
    // input has to be added here as well, or it is skipped and gets no event filter.
    m_chain = {Edit1, ComboBox1, ComboBox2, Edit2, ComboBox3, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8};
    bindFields({{Edit1, fields::kTenantName}, {Edit5, fields::kTenantMobile}});
    for (QWidget *w : m_chain)
        w->installEventFilter(this);
}

bool TenantFields::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const qsizetype i = m_chain.indexOf(static_cast<QWidget *>(o));
            if (i >= 0) {
                // From the last input the focus goes to the widget set through setAfterLast. If
                // none was set the focus stays where it is, but the key is still consumed.
                QWidget *next = i + 1 < m_chain.size() ? m_chain.at(i + 1) : m_afterLast;
                if (next)
                    next->setFocus();
                // Swallowing the key keeps Enter from reaching the dialog, where it could press a
                // default button and save a half-filled form.
                return true;
            }
        }
    }
    return QObject::eventFilter(o, e);
}

void TenantFields::fill(const Tenant &t)
{
    Edit1->setText(t.fkxm);
    // The combo boxes are set through their edit text, so a stored value that is not among the
    // choices is still shown and survives saving.
    ComboBox1->setEditText(t.mz);
    ComboBox2->setEditText(t.zjlx);
    Edit2->setText(t.zjhm);
    ComboBox3->setEditText(t.xb);
    Edit3->setText(t.fkhj);
    Edit4->setText(t.dhhm);
    Edit5->setText(t.sjhm);
    Edit6->setText(t.zy);
    Edit7->setText(t.zzdw);
    Edit8->setText(t.bzsm);
}

void TenantFields::gather(Tenant &t) const
{
    // Writes just these eleven members and leaves the others of t untouched. The change dialog
    // relies on that to keep the values it does not show.
    t.fkxm = Edit1->text();
    t.mz = ComboBox1->currentText();
    t.zjlx = ComboBox2->currentText();
    t.zjhm = Edit2->text();
    t.xb = ComboBox3->currentText();
    t.fkhj = Edit3->text();
    t.dhhm = Edit4->text();
    t.sjhm = Edit5->text();
    t.zy = Edit6->text();
    t.zzdw = Edit7->text();
    t.bzsm = Edit8->text();
}

void TenantFields::clear()
{
    // Filling from a default Tenant empties the inputs, so a field added to fill() is cleared here
    // without further work.
    fill(Tenant());
}

// ---------------------------------------------------------------------------------------

TFormfkxx::TFormfkxx(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("Formfkxx"));
    setWindowTitle(QStringLiteral("新增用户"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *grid = new QGridLayout;
    int row = 0;
    fields = new TenantFields(this, grid, row);
    // Hidden, but its text is still saved as the tenant's unit number. Unless something sets it,
    // that number stays empty for a new tenant.
    ComboBox4 = makeCombo(this, QStringLiteral("ComboBox4"), {});
    ComboBox4->hide();
    ComboBox5 = makeCombo(this, QStringLiteral("ComboBox5"), {});
    Edit9 = makeEdit(this, QStringLiteral("Edit9"));
    Edit10 = makeEdit(this, QStringLiteral("Edit10"));
    Edit11 = makeEdit(this, QStringLiteral("Edit11"));
    Memo1 = makeMemo(this);
    // Uses the free right half of the remark row: TenantFields left row at 6, so the region goes
    // into row 5.
    addField(grid, row - 1, 1, QStringLiteral("所属区域"), ComboBox5);
    addField(grid, row, 0, QStringLiteral("法人姓名"), Edit9);
    addField(grid, row++, 1, QStringLiteral("法人身份证号"), Edit10);
    addField(grid, row++, 0, QStringLiteral("营业执照号"), Edit11);
    grid->addWidget(new QLabel(QStringLiteral("雇员情况说明"), this), row, 0);
    grid->addWidget(Memo1, row++, 1, 1, 3);
    top->addLayout(grid, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedSize(112, 136);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The label is 104 by 128 inside a panel of 112 by 136, which leaves 4 pixels on each side.
    // The fixed geometry gives showPicture a definite size before the dialog is first shown.
    Image1->setGeometry(4, 4, 104, 128);
    Image1->setAlignment(Qt::AlignCenter);
    top->addWidget(Panel1, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto *hint = new QLabel(
        QStringLiteral("提示：如果有您配置了二代身份证阅读器，请点击读卡,没有配置则直接输入数据！"), this);
    hint->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    layout->addWidget(hint);
    lbl_Con = new QLabel(this);
    lbl_Con->setObjectName(QStringLiteral("lbl_Con"));
    layout->addWidget(lbl_Con);

    auto *buttons = new QHBoxLayout;
    spSkinButton2 = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("读卡"));
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("保存"));
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("返回"));
    buttons->addStretch();
    buttons->addWidget(spSkinButton2);
    buttons->addWidget(spSkinButton1);
    buttons->addWidget(spSkinButton4);
    layout->addLayout(buttons);
    // Set only now because the button did not exist when the fields were built. Enter in the
    // remark therefore jumps to saving and passes over the region and legal person inputs.
    fields->setAfterLast(spSkinButton1);

    connect(spSkinButton1, &QPushButton::clicked, this, &TFormfkxx::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFormfkxx::spSkinButton2Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &QDialog::reject);

    // The probe only tells the operator whether a reader answers.
    m_probe = idcard::reader().probe();
    // Without a reader the dialog stays fully usable and just shows the state in red; the card
    // button is not disabled.
    lbl_Con->setText(idcard::connectionText(m_probe));
    lbl_Con->setStyleSheet(m_probe.kind == idcard::PortKind::None ? QStringLiteral("color: red;")
                                                                  : QStringLiteral("color: green;"));
    fillRegionBox(this, ComboBox5, m_db, RegionSource::Units, RegionLimit::current(), RegionStart::Nothing);
}

TFormfkxx::~TFormfkxx()
{
    // Closes the reader only if the probe in the constructor found a port, so nothing is closed
    // that was never reached.
    if (m_probe.kind != idcard::PortKind::None)
        idcard::reader().close();
}

void TFormfkxx::setPicture(const QImage &image)
{
    // The image is kept at full size for saving, while the label gets a scaled copy.
    m_picture = image;
    showPicture(Image1, image);
}

void TFormfkxx::spSkinButton2Click()
{
    if (!ui::question(this, QStringLiteral("请您确定已把二代身份证放在阅读机上"), QStringLiteral("询问")))
        return;
    idcard::Card card;
    // A read that fails leaves the form as it was.
    if (!idcard::readCard(idcard::reader(), &card))
        return;
    // The document type is not read from the card but fixed, since this reader handles identity
    // cards only. The other values overwrite what was typed, and inputs the card has no data for,
    // such as the phone numbers, are left alone.
    fields->ComboBox2->setEditText(QStringLiteral("身份证"));
    fields->Edit1->setText(card.name);
    fields->ComboBox3->setEditText(card.sex);
    fields->ComboBox1->setEditText(card.nation);
    fields->Edit3->setText(card.address);
    fields->Edit2->setText(card.idNumber);
    setPicture(card.photo);
}

void TFormfkxx::spSkinButton1Click()
{
    // Starts from an empty Tenant, so members without an input in this dialog keep their defaults.
    Tenant t;
    fields->gather(t);
    t.fjh = ComboBox4->currentText();
    t.ssqy = ComboBox5->currentText();
    t.frxm = Edit9->text();
    t.frsfzh = Edit10->text();
    t.yyzh = Edit11->text();
    t.gysm = Memo1->toPlainText();
    if (!tryAction(this, [&] {
            // Without a picture an empty byte array is passed instead of an encoded null image.
            // The encoding sits inside the action, so an Error thrown there is handled like one
            // from the insert.
            const QByteArray photo = m_picture.isNull() ? QByteArray() : imageToJpeg(m_picture);
            m_lastIid = insertTenant(m_db, t, photo, screenOperator(parentWidget()), QDate::currentDate());
        }))
        return;
    // The region and the legal person stay for the next tenant.
    fields->clear();
    ComboBox4->setEditText(QString());
    setPicture(QImage());
    fields->Edit1->setFocus();
    // Sent last, so a directly connected receiver finds the form already reset and the new id in
    // the argument. The dialog itself is not closed.
    Q_EMIT tenantSaved(m_lastIid);
}

// ---------------------------------------------------------------------------------------

Tformxgfk::Tformxgfk(const QSqlDatabase &db, const Tenant &t, QWidget *parent)
    : QDialog(parent), m_db(db), m_tenant(t)
{
    setObjectName(QStringLiteral("formxgfk"));
    setWindowTitle(QStringLiteral("用户信息修改"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    // The widget names mean other things here than in the new-tenant dialog: ComboBox4 is the
    // occupancy flag instead of the unit number, ComboBox5 the unit number instead of the region,
    // and Edit9 the card number instead of the legal person's name.
    fields = new TenantFields(this, grid, row);
    const RegionLimit limit = RegionLimit::current();
    ComboBox4 = makeCombo(this, QStringLiteral("ComboBox4"), yesNo());
    // Unit numbers offered by prefix as the operator types (one per unit of the region).
    ComboBox5 = makeCombo(this, QStringLiteral("ComboBox5"), {});
    // The choices are built from the same region limit as the rest of the dialog, so suggestions
    // follow what the operator may work on.
    const SqlPart unitChoices = tenantUnitChoices(limit);
    new PrefixCompleter(ComboBox5, db, QStringLiteral("zf_fjb"), QStringLiteral("fjbh"),
                        unitChoices.fromWhere, unitChoices.params);
    ComboBox6 = makeCombo(this, QStringLiteral("ComboBox6"), {});
    Edit9 = makeEdit(this, QStringLiteral("Edit9"));
    Edit10 = makeEdit(this, QStringLiteral("Edit10"));
    Edit11 = makeEdit(this, QStringLiteral("Edit11"));
    Edit12 = makeEdit(this, QStringLiteral("Edit12"));
    Memo1 = makeMemo(this);
    editiid = makeEdit(this, QStringLiteral("editiid"));
    // Carries the tenant's id for display only. Saving takes the id from m_tenant and not from
    // this text.
    editiid->setReadOnly(true);
    editiid->hide();
    addField(grid, row - 1, 1, QStringLiteral("是否入住"), ComboBox4);
    addField(grid, row, 0, QStringLiteral("房间编号"), ComboBox5);
    addField(grid, row++, 1, QStringLiteral("所属区域"), ComboBox6);
    addField(grid, row, 0, QStringLiteral("卡号"), Edit9);
    addField(grid, row++, 1, QStringLiteral("法人姓名"), Edit10);
    addField(grid, row, 0, QStringLiteral("法人身份证号"), Edit11);
    addField(grid, row++, 1, QStringLiteral("营业执照号"), Edit12);
    grid->addWidget(new QLabel(QStringLiteral("雇员情况说明"), this), row, 0);
    grid->addWidget(Memo1, row++, 1, 1, 3);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    spSkinButton1 = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("修改保存"));
    spSkinButton4 = makeButton(this, QStringLiteral("spSkinButton4"), QStringLiteral("返回"));
    buttons->addStretch();
    buttons->addWidget(spSkinButton1);
    buttons->addWidget(spSkinButton4);
    layout->addLayout(buttons);
    fields->setAfterLast(spSkinButton1);
    connect(spSkinButton1, &QPushButton::clicked, this, &Tformxgfk::spSkinButton1Click);
    connect(spSkinButton4, &QPushButton::clicked, this, &QDialog::reject);

    // The values are set after the inputs have been created and laid out, and before the dialog is
    // shown.
    fields->fill(t);
    ComboBox4->setEditText(t.sfrz);
    ComboBox5->setEditText(t.fjh);
    // Has to run before the region is set, because filling decides the box's content. For a
    // region-limited operator the filled content stands, and saving then writes that region and
    // not the one in t.
    fillRegionBox(this, ComboBox6, db, RegionSource::Units, limit, RegionStart::Nothing);
    if (!limit.limited())
        ComboBox6->setEditText(t.ssqy);
    Edit9->setText(t.bz2);
    Edit10->setText(t.frxm);
    Edit11->setText(t.frsfzh);
    Edit12->setText(t.yyzh);
    Memo1->setPlainText(t.gysm);
    editiid->setText(QString::number(t.iid));
}

void Tformxgfk::spSkinButton1Click()
{
    // Begins with a copy of the original tenant, so the id and members without an input go back
    // unchanged. m_tenant itself is not modified, and a failed save can be repeated from the same
    // state.
    Tenant t = m_tenant;
    fields->gather(t);
    t.sfrz = ComboBox4->currentText();
    t.fjh = ComboBox5->currentText();
    t.ssqy = ComboBox6->currentText();
    t.bz2 = Edit9->text();
    t.frxm = Edit10->text();
    t.frsfzh = Edit11->text();
    t.yyzh = Edit12->text();
    t.gysm = Memo1->toPlainText();
    // A failure leaves the dialog open with the edits in place; only a completed update closes it
    // as accepted, which tells the caller that the data changed.
    if (!tryAction(this, [&] { updateTenant(m_db, t, screenOperator(parentWidget())); }))
        return;
    accept();
}

} // namespace tv::registry
