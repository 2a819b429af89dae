/*
 * Lets the operator add and edit units and the fittings that belong to them. A single field table
 * drives the shared unit form: it creates the inputs, lays them out and moves values between them
 * and UnitFields, so the add and edit dialogs differ only in their extra widgets and in how they
 * load and save. The caller sets the tree node before a unit is saved, since both saves stop
 * without one. Database work runs inside tryAction(), whose false result leaves the dialog open
 * with the input in place. The fitting dialog stands apart, with its own inputs and an amount
 * recomputed from quantity and price.
 */
#include "unitdialogs.h"
#include "core/ui/forms.h"

#include "owners.h"
#include "pictures.h"

#include "core/base/values.h"
#include "core/ui/rights.h"
#include "core/ui/validators.h"
#include "core/data/logincontext.h"
#include "core/ui/ui.h"

#include "core/ui/prefixcompleter.h"
#include "core/data/lookups.h"
#include "registry/data/refusedfields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {
// One input of the unit form. The member pointer ties the widget to its UnitFields value, so
// fields() and setFields() need no code per field.
struct FieldDef {
    const char *name;
    const char *caption;
    QString UnitFields::*member;
    bool combo;
    bool hidden;
    bool numeric;
    const char *list;     // value list title ("" none)
    const QString *field; // the field its refusals name (null: none)
};

// The order of the rows is the screen order and the Enter order of the shown fields. Each name
// becomes the widget's object name, by which edit() and combo() find it again, so renaming one
// here means changing the literals used throughout the dialogs. The combo flag must match the
// lookup used for that name.
const QList<FieldDef> &fieldDefs()
{
    static const QList<FieldDef> defs{
        {"Edit1", "编号", &UnitFields::fjbh, false, false, false, "", &registry::fields::kUnitNumber},
        {"ComboBox7", "名称", &UnitFields::fjmc, true, false, false, "", &registry::fields::kUnitName},
        {"Edit3", "建筑面积", &UnitFields::fjmj, false, false, true, "", &registry::fields::kUnitArea},
        {"ComboBox2", "朝向", &UnitFields::fjzxqk, true, false, false, "朝向", nullptr},
        {"ComboBox6", "楼层", &UnitFields::fjyt, true, false, false, "楼层", nullptr},
        {"Edit5", "合同到期提前报警天数", &UnitFields::bjts, false, false, true, "", &registry::fields::kUnitAlarmDays},
        {"Edit2", "每平方物业费", &UnitFields::mpfwyf, false, false, true, "", &registry::fields::kUnitFeeRate},
        {"Edit10", "规划用途", &UnitFields::yzxm, false, false, false, "", nullptr},
        {"Edit11", "房地权证", &UnitFields::yzdh, false, false, false, "", nullptr},
        {"Edit12", "坐落位置", &UnitFields::fwzl, false, false, false, "", nullptr},
        {"Edit13", "业主姓名", &UnitFields::yzz, false, false, false, "", nullptr},
        {"Edit14", "业主电话", &UnitFields::yzdhz, false, false, false, "", nullptr},
        {"ComboBox5", "备注", &UnitFields::bzsm, true, false, false, "备注", nullptr},
        {"ComboBox1", "所属楼宇", &UnitFields::fjlx, true, true, false, "所属楼宇", nullptr},
        {"ComboBox3", "户型", &UnitFields::fjsb, true, true, false, "户型", nullptr},
        {"Edit6", "日租价格", &UnitFields::rzjg, false, true, true, "", &registry::fields::kUnitDayPrice},
        {"Edit7", "月租价格", &UnitFields::yzjg, false, true, true, "", &registry::fields::kUnitMonthPrice},
        {"Edit4", "年租价格", &UnitFields::nzjg, false, true, true, "", &registry::fields::kUnitYearPrice},
        {"Edit8", "电表度数", &UnitFields::dbds, false, true, true, "", &registry::fields::kUnitPowerReading},
        {"Edit9", "水表度数", &UnitFields::sbds, false, true, true, "", &registry::fields::kUnitWaterReading},
        {"ComboBox4", "出租类型", &UnitFields::czlx, true, true, false, "", nullptr},
        {"ComboBox8", "所属区域", &UnitFields::ssqy, true, true, false, "所属区域", nullptr},
    };
    return defs;
}

// Refilling would otherwise lose what was typed: clear() empties the edit text, and adding items
// to an empty combo selects the first one. The saved text is put back even if it is not in the new
// list.
void setComboItems(QComboBox *c, const QStringList &items)
{
    const QString text = c->currentText();
    c->clear();
    c->addItems(items);
    c->setCurrentText(text);
}
} // namespace

// ---- UnitForm

UnitForm::UnitForm(const QSqlDatabase &db, const QString &objectName, const QString &caption, QWidget *parent)
    : QDialog(parent), m_db(db)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto *fieldsBox = new QWidget(this);
    m_form = new QGridLayout(fieldsBox);
    int shown = 0;
    QList<QWidget *> order;
    for (const FieldDef &d : fieldDefs()) {
        QWidget *w;
        if (d.combo) {
            auto *c = new QComboBox(fieldsBox);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            w = c;
        } else {
            auto *e = new QLineEdit(fieldsBox);
            if (d.numeric)
                installNumericFilter(e);
            w = e;
        }
        w->setObjectName(QLatin1String(d.name));
        if (d.field)
            bindField(w, *d.field);
        // A hidden input gets no grid cell and no place in the Enter chain, but it still exists as
        // a child widget. Its value therefore passes through setFields() and fields(), so an edit
        // writes it back instead of blanking it.
        if (d.hidden) {
            w->hide();
            continue;
        }
        // Two fields share a row, each taking a label column and an input column. The fourth shown
        // field has shown = 3, which gives row 1, label column 2 and input column 3.
        const int row = shown / 2, col = (shown % 2) * 2;
        m_form->addWidget(new QLabel(QString::fromUtf8(d.caption), fieldsBox), row, col);
        m_form->addWidget(w, row, col + 1);
        ++shown;
        order << w;
    }
    combo("ComboBox4")
        ->addItems({QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("年"), QString()});
    // Index 3 is the blank entry added last, so no type is preselected. This list is fixed: its
    // table row has no value list title, and loadLists() passes it by.
    combo("ComboBox4")->setCurrentIndex(3);
    // The owner picker beside "业主姓名".
    QPushButton *ownerPick = makeButton(fieldsBox, QStringLiteral("BitBtn4"), QStringLiteral(">>>"));
    ownerPick->setMaximumWidth(40);
    // The row is looked up rather than fixed, so the button follows the field when the table
    // changes. Now the field is the eleventh shown, index 10, hence row 5; column 4 is the first
    // one free to the right of both field pairs.
    const int ownerIndex = m_form->indexOf(edit("Edit13"));
    int r, c, rs, cs;
    m_form->getItemPosition(ownerIndex, &r, &c, &rs, &cs);
    m_form->addWidget(ownerPick, r, 4);
    connect(ownerPick, &QPushButton::clicked, this, &UnitForm::pickOwner);

    m_nodeCaption = new QLabel(this);
    m_nodeCaption->setObjectName(QStringLiteral("lblNodeCaption"));
    // These labels are never shown; they hold the node's index and its parent as text, which
    // setNode() writes and node() reads back.
    for (QLabel **l : {&m_nodeIndex, &m_parentCaption, &m_parentIndex}) {
        *l = new QLabel(this);
        (*l)->hide();
    }
    m_nodeIndex->setObjectName(QStringLiteral("lblNodeIndex"));
    m_parentCaption->setObjectName(QStringLiteral("lblParentCaption"));
    m_parentIndex->setObjectName(QStringLiteral("lblParentIndex"));

    // Created here but not placed in a layout; each derived dialog puts it into its own picture
    // box.
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setScaledContents(true);
    m_picture->setFixedSize(240, 180);
    m_picture->setFrameShape(QFrame::Box);

    auto *lay = new QVBoxLayout(this);
    auto *nodeLine = new QHBoxLayout;
    nodeLine->addWidget(new QLabel(objectName == QLatin1String("Formxzfjxx") ? QStringLiteral("类别名称：")
                                                                             : QStringLiteral("所在位置："),
                                   this));
    nodeLine->addWidget(m_nodeCaption, 1);
    lay->addLayout(nodeLine);
    lay->addWidget(fieldsBox);

    // Enter moves along the shown fields.
    for (int i = 0; i + 1 < order.size(); ++i) {
        // The last field has no successor, so Enter there is left unconnected. For a combo the
        // signal comes from its inner line edit, which exists because these combos are made
        // editable.
        QWidget *next = order[i + 1];
        QLineEdit *e = qobject_cast<QLineEdit *>(order[i]);
        if (!e)
            e = qobject_cast<QComboBox *>(order[i])->lineEdit();
        connect(e, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
}

// Gives null for a name that is not a line edit of this form. Callers use the result unchecked, so
// pass only names that the table or the derived dialog creates as such.
QLineEdit *UnitForm::edit(const char *name) const
{
    return findChild<QLineEdit *>(QLatin1String(name));
}
QComboBox *UnitForm::combo(const char *name) const
{
    return findChild<QComboBox *>(QLatin1String(name));
}

// Reads the widgets only. The read member of UnitFields has no widget, so an edit has to add it
// afterwards, as TFormxgfjxx::save() does.
UnitFields UnitForm::fields() const
{
    UnitFields f;
    for (const FieldDef &d : fieldDefs())
        f.*(d.member) = d.combo ? combo(d.name)->currentText() : edit(d.name)->text();
    return f;
}

void UnitForm::setFields(const UnitFields &f)
{
    for (const FieldDef &d : fieldDefs()) {
        if (d.combo)
            combo(d.name)->setCurrentText(f.*(d.member));
        else
            edit(d.name)->setText(f.*(d.member));
    }
}

// Takes names of either kind of input; a name that matches neither is skipped without notice.
void UnitForm::clearFields(const QStringList &names)
{
    for (const QString &n : names) {
        if (auto *e = findChild<QLineEdit *>(n))
            e->clear();
        else if (auto *c = findChild<QComboBox *>(n))
            c->setCurrentText(QString());
    }
}

void UnitForm::setNode(const NodeLabels &node)
{
    m_nodeCaption->setText(node.caption);
    m_nodeIndex->setText(node.index);
    m_parentCaption->setText(node.parentCaption);
    m_parentIndex->setText(node.parentIndex);
}

NodeLabels UnitForm::node() const
{
    return NodeLabels{m_nodeCaption->text(), m_nodeIndex->text(), m_parentCaption->text(),
                      m_parentIndex->text()};
}

// May be called again after a save to pick up new values, since setComboItems() keeps the current
// text. The completer is created only on the first call; a second one on the same combo would
// double up.
void UnitForm::loadLists()
{
    tryAction(this, [&] {
        for (const FieldDef &d : fieldDefs())
            if (d.combo && *d.list)
                setComboItems(combo(d.name), lookups::valueList(m_db, QString::fromUtf8(d.list)));
        // Unit names: as many as units, so offered by prefix as the operator types.
        if (!combo("ComboBox7")->findChild<PrefixCompleter *>())
            new PrefixCompleter(combo("ComboBox7"), m_db, QStringLiteral("zf_fjb"), QStringLiteral("fjmc"));
    });
}

void UnitForm::pickOwner()
{
    tryAction(this, [&] {
        // The tv:: prefix is needed: inside this method the plain name would find the member
        // itself and not the free function. The typed owner name is passed along, and when nothing
        // is chosen both owner fields stay as they are.
        if (const auto owner = tv::pickOwner(this, m_db, edit("Edit13")->text())) {
            edit("Edit13")->setText(owner->name);
            edit("Edit14")->setText(owner->phone);
        }
    });
}

// A null image empties the box, which is how the callers clear the preview.
void UnitForm::setPicture(const QImage &image)
{
    m_picture->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Under a region limit the field is set to that region and locked. fields() still reads a disabled
// combo, so the locked region is saved too. The current text is overwritten in either case, so
// call this only where that is wanted.
void UnitForm::resetRegionField()
{
    const RegionLimit limit = RegionLimit::current();
    combo("ComboBox8")->setCurrentText(limit.region);
    combo("ComboBox8")->setEnabled(!limit.limited());
}

// Returns -1 after the warning when no node is selected; both save methods treat a negative value
// as the signal to stop before writing.
int UnitForm::nodeIdOrWarn()
{
    if (!node().selected()) {
        ui::warning(this, QStringLiteral("请先选择在左边树型列表中选择区域!"));
        return -1;
    }
    return node().id();
}

// ---- TFormxzfjxx

TFormxzfjxx::TFormxzfjxx(const QSqlDatabase &db, QWidget *parent)
    : UnitForm(db, QStringLiteral("Formxzfjxx"), QStringLiteral("新增房间信息"), parent)
{
    auto *picBox = new QGroupBox(QStringLiteral("图片信息"), this);
    picBox->setObjectName(QStringLiteral("picBox"));
    auto *pg = new QGridLayout(picBox);
    auto *path = new QLineEdit(picBox);
    path->setObjectName(QStringLiteral("Edit23"));
    auto *name = new QLineEdit(picBox);
    name->setObjectName(QStringLiteral("Edit17"));
    QPushButton *choose = makeButton(picBox, QStringLiteral("BitBtn1"), QStringLiteral(">>>"));
    QPushButton *remove = makeButton(picBox, QStringLiteral("BitBtn2"), QStringLiteral("删除图片"));
    pg->addWidget(new QLabel(QStringLiteral("图片位置"), picBox), 0, 0);
    pg->addWidget(path, 0, 1);
    pg->addWidget(choose, 0, 2);
    pg->addWidget(new QLabel(QStringLiteral("图片名称"), picBox), 1, 0);
    pg->addWidget(name, 1, 1);
    pg->addWidget(remove, 1, 2);
    pg->addWidget(m_picture, 0, 3, 3, 1);
    layout()->addWidget(picBox);
    auto *tip = new QLabel(
        QStringLiteral(
            "提示：为了加速输入速度可以点击“复制上一条记录”按钮，点击后，修改一下房间编号和房间名称就可以点击\n“保存”按钮了！"),
        this);
    layout()->addWidget(tip);
    auto *buttons = new QHBoxLayout;
    QPushButton *save = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("保存"), buttons);
    QPushButton *copy =
        makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("复制上一条记录"), buttons);
    QPushButton *again =
        makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("重填数据"), buttons);
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    // QLayout itself has no addLayout(). The cast holds because the UnitForm constructor installs
    // a QVBoxLayout on the dialog.
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &TFormxzfjxx::save);
    connect(copy, &QPushButton::clicked, this, &TFormxzfjxx::copyLast);
    connect(again, &QPushButton::clicked, this, &TFormxzfjxx::refill);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TFormxzfjxx::choosePicture);
    connect(remove, &QPushButton::clicked, this, &TFormxzfjxx::removePicture);

    clearFields({QStringLiteral("Edit1"), QStringLiteral("ComboBox7"), QStringLiteral("ComboBox1"),
                 QStringLiteral("Edit3"), QStringLiteral("ComboBox2"), QStringLiteral("ComboBox3"),
                 QStringLiteral("ComboBox6"), QStringLiteral("Edit5"), QStringLiteral("Edit6"),
                 QStringLiteral("Edit7"), QStringLiteral("Edit8"), QStringLiteral("Edit9"),
                 QStringLiteral("ComboBox4"), QStringLiteral("ComboBox5"), QStringLiteral("Edit2"),
                 QStringLiteral("Edit10"), QStringLiteral("Edit11")});
    loadLists();
    const RegionLimit limit = RegionLimit::current();
    combo("ComboBox8")->setCurrentText(limit.limited() ? limit.region : QString());
    combo("ComboBox8")->setEnabled(!limit.limited());
}

// Stores the new unit and leaves the dialog open for the next one. Without a node, or when the
// insert fails, it returns false with the input untouched so the operator can correct it and try
// again.
bool TFormxzfjxx::save()
{
    const int nodeId = nodeIdOrWarn();
    if (nodeId < 0)
        return false;
    UnitFields f = fields();
    qint64 iid = 0;
    const bool ok = tryAction(this, [&] {
        // The picture is converted before anything is written.
        UnitPicture picture;
        // An empty path means no picture, and then the name in Edit17 is ignored as well. The file
        // is read here again, not taken from the preview, so it must still exist at this moment.
        const QString path = edit("Edit23")->text();
        if (!path.isEmpty()) {
            picture.jpeg = pictureFileToJpeg(path);
            picture.name = edit("Edit17")->text();
        }
        iid = insertUnit(m_db, f, nodeId, screenOperator(parentWidget()), picture);
    });
    if (!ok)
        return false;
    edit("Edit1")->setText(f.fjbh);
    combo("ComboBox7")->setCurrentText(f.fjmc);
    loadLists();
    // Fields missing from this list carry over to the next unit: fee rate, planned use, title
    // deed, owner name and phone, and rental type. The picture name in Edit17 stays too, while the
    // region is set separately below.
    clearFields({QStringLiteral("Edit1"), QStringLiteral("ComboBox7"), QStringLiteral("ComboBox1"),
                 QStringLiteral("Edit3"), QStringLiteral("ComboBox2"), QStringLiteral("ComboBox3"),
                 QStringLiteral("ComboBox6"), QStringLiteral("Edit5"), QStringLiteral("Edit6"),
                 QStringLiteral("Edit7"), QStringLiteral("Edit8"), QStringLiteral("Edit9"),
                 QStringLiteral("Edit12"), QStringLiteral("Edit4"), QStringLiteral("ComboBox5")});
    edit("Edit23")->clear();
    setPicture(QImage());
    resetRegionField();
    edit("Edit1")->setFocus();
    // Sent last, when the form is already emptied for the next entry, so a receiver should use the
    // id and not read the inputs.
    Q_EMIT saved(iid);
    return true;
}

// Fills the form from the last unit, number and name included, so those must be changed before
// saving. A missing region is replaced by the current user's; with no unit to copy, the form is
// blanked and gets that region.
void TFormxzfjxx::copyLast()
{
    tryAction(this, [&] {
        if (const auto last = lastUnit(m_db)) {
            UnitFields f = *last;
            if (f.ssqy.isEmpty())
                f.ssqy = login().CurrentUserRegion;
            setFields(f);
        } else {
            setFields(UnitFields{});
            combo("ComboBox8")->setCurrentText(login().CurrentUserRegion);
        }
    });
    // The copy never takes over a picture, and one chosen earlier is dropped, even if reading the
    // last unit failed.
    removePicture();
}

void TFormxzfjxx::refill()
{
    const QString pictureName = edit("Edit17")->text();
    // Goes through the whole table, so it also resets the fields that save() carries over. It
    // overwrites the region as well, which is why resetRegionField() has to come after it.
    setFields(UnitFields{});
    edit("Edit17")->setText(pictureName);
    resetRegionField();
    removePicture();
    edit("Edit1")->setFocus();
}

void TFormxzfjxx::choosePicture()
{
    const QString path = ui::openFileName(this, QStringLiteral("选择图片"), QString(), kPictureOpenFilter);
    if (path.isEmpty())
        return;
    // Only the path is kept for saving; the image loaded below serves the preview. A file Qt
    // cannot decode gives a null image and so an empty box.
    edit("Edit23")->setText(path);
    setPicture(QImage(path));
}

// Clearing the path is what keeps the picture out of the next save. The name in Edit17 may stay,
// since save() reads it only together with a path.
void TFormxzfjxx::removePicture()
{
    edit("Edit23")->clear();
    setPicture(QImage());
}

// ---- TFormxgfjxx

TFormxgfjxx::TFormxgfjxx(const QSqlDatabase &db, QWidget *parent)
    : UnitForm(db, QStringLiteral("Formxgfjxx"), QStringLiteral("修改编号信息"), parent)
{
    edit("Edit1")->setReadOnly(true);
    // "户型" is shown here.
    QComboBox *kind = combo("ComboBox3");
    // The base form fills 13 shown fields into rows 0 to 6, so rowCount() gives 7, the first free
    // row. The combo already exists as a hidden input and has to be shown explicitly after it is
    // placed.
    const int row = m_form->rowCount();
    m_form->addWidget(new QLabel(QStringLiteral("户型"), this), row, 0);
    m_form->addWidget(kind, row, 1);
    kind->show();
    auto *picBox = new QGroupBox(QStringLiteral("图片信息"), this);
    auto *pl = new QHBoxLayout(picBox);
    pl->addWidget(m_picture);
    QPushButton *others = makeButton(picBox, QStringLiteral("spSkinButton5"), QStringLiteral("其它图片管理"));
    pl->addWidget(others);
    layout()->addWidget(picBox);
    layout()->addWidget(new QLabel(QStringLiteral("提示：房间编号为关键字，不能修改！"), this));
    auto *buttons = new QHBoxLayout;
    QPushButton *save = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("保存"), buttons);
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton8"), QStringLiteral("返回"), buttons);
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFormxgfjxx::save);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(others, &QPushButton::clicked, this, &TFormxgfjxx::managePictures);
    loadLists();
}

// Starts from the caller's record and replaces it with the stored unit when that can be read. If
// the unit is not found or the read fails, the caller's values remain in the form.
void TFormxgfjxx::load(const QSqlRecord &unit)
{
    UnitFields f = unitFieldsFromRecord(unit);
    tryAction(this, [&] {
        if (const auto stored = loadUnit(m_db, f.fjbh))
            f = *stored;
    });
    // Kept aside because no widget carries it; save() hands it unchanged to updateUnit(). It must
    // come from the same read as the values shown.
    m_read = f.read;
    setFields(f);
    // resetRegionField() would not do here: it also overwrites the region when no limit applies,
    // and the stored one would be lost. Under a limit the limit's region replaces the stored one
    // in the form.
    const RegionLimit limit = RegionLimit::current();
    if (limit.limited())
        combo("ComboBox8")->setCurrentText(limit.region);
    combo("ComboBox8")->setEnabled(!limit.limited());
    // A failed read clears the box, so that no picture of a previously loaded unit stays beside
    // this one.
    if (!tryAction(this,
                   [&] { setPicture(firstPictureOf(m_db, unit.value(QStringLiteral("fjbh")).toString())); }))
        setPicture(QImage());
}

// Closes the dialog only after a successful update. Unlike the add dialog it sends no signal here;
// the caller learns of the change from the accepted result.
bool TFormxgfjxx::save()
{
    const int nodeId = nodeIdOrWarn();
    if (nodeId < 0)
        return false;
    UnitFields f = fields();
    f.read = m_read;
    if (!tryAction(this, [&] { updateUnit(m_db, f, nodeId, screenOperator(parentWidget())); }))
        return false;
    accept();
    return true;
}

void TFormxgfjxx::managePictures()
{
    TFormqttp pictures(m_db, this);
    pictures.setUnitNumber(edit("Edit1")->text());
    pictures.exec();
}

// ---- TFormxzwp

TFormxzwp::TFormxzwp(const QSqlDatabase &db, bool editMode, QWidget *parent)
    : QDialog(parent), m_db(db), m_edit(editMode)
{
    setObjectName(QStringLiteral("Formxzwp"));
    setWindowTitle(QStringLiteral("新增房屋物品信息"));
    auto *g = new QGridLayout;
    int row = 0;
    // Captures row by reference, so each call takes the next line of the grid and the order of the
    // calls is the order on screen.
    auto add = [&](QWidget *w, const char *name, const QString &caption) {
        w->setObjectName(QLatin1String(name));
        g->addWidget(new QLabel(caption, this), row, 0);
        g->addWidget(w, row, 1);
        ++row;
    };
    m_unit = new QLineEdit(this);
    m_unit->setReadOnly(true);
    add(m_unit, "Edit1", QStringLiteral("编号"));
    m_unitName = new QLineEdit(this);
    m_unitName->setReadOnly(true);
    add(m_unitName, "Edit2", QStringLiteral("名称"));
    m_item = new QComboBox(this);
    m_item->setEditable(true);
    add(m_item, "ComboBox2", QStringLiteral("物品名称"));
    m_spec = new QLineEdit(this);
    add(m_spec, "Edit4", QStringLiteral("物品规格"));
    m_measure = new QComboBox(this);
    m_measure->setEditable(true);
    add(m_measure, "ComboBox1", QStringLiteral("单位"));
    m_qty = new QLineEdit(this);
    add(m_qty, "Edit5", QStringLiteral("数量"));
    m_price = new QLineEdit(this);
    add(m_price, "Edit3", QStringLiteral("单价"));
    m_amount = new QLineEdit(this);
    add(m_amount, "Edit6", QStringLiteral("金额"));
    m_remark = new QLineEdit(this);
    m_remark->setMaxLength(252);
    add(m_remark, "Edit7", QStringLiteral("备注"));
    for (QLineEdit *e : {m_qty, m_price, m_amount})
        installNumericFilter(e);
    using namespace registry::fields;
    bindFields({{m_item, kFittingItem},
                {m_spec, kFittingSize},
                {m_qty, kFittingQuantity},
                {m_price, kFittingPrice},
                {m_amount, kFittingAmount}});
    auto *buttons = new QHBoxLayout;
    QPushButton *save = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("保存"), buttons);
    QPushButton *back = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("返回"), buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(g);
    lay->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFormxzwp::save);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before reset() runs, so later changes of either field, by the operator or by code,
    // recompute the amount. The amount's own changes are not connected, so a figure typed there
    // stands until quantity or price changes.
    connect(m_qty, &QLineEdit::textChanged, this, &TFormxzwp::computeAmount);
    connect(m_price, &QLineEdit::textChanged, this, &TFormxzwp::computeAmount);
    reset();
}

// Readies the form for another fitting of the same unit; the unit number and name are left alone.
// Each list begins with an empty entry so that nothing is preselected.
void TFormxzwp::reset()
{
    m_spec->clear();
    m_amount->clear();
    m_remark->clear();
    m_qty->clear();
    m_price->clear();
    tryAction(this, [&] {
        m_item->clear();
        m_item->addItem(QString());
        m_item->addItems(distinctFittingValues(m_db, QStringLiteral("wpmc")));
        m_measure->clear();
        m_measure->addItem(QString());
        m_measure->addItems(distinctFittingValues(m_db, QStringLiteral("dw")));
    });
    // In the constructor the number fields are already empty, so clearing them fires no signal.
    // This call makes sure they show 0 there too.
    computeAmount();
}

void TFormxzwp::setUnit(const QString &number, const QString &name)
{
    m_unit->setText(number);
    m_unitName->setText(name);
}

// Prefers the stored fitting, found by the row's iid, and takes m_read from that read for save().
// If nothing is found or the read fails, the given row is shown.
void TFormxzwp::fillFrom(const QSqlRecord &row)
{
    QSqlRecord r = row;
    tryAction(this, [&] {
        if (const auto stored = loadFitting(m_db, row.value(QStringLiteral("iid")).toLongLong(), &m_read))
            r = *stored;
    });
    auto num = [&](const char *c) { return formatDecimal(r.value(QLatin1String(c)).toDouble()); };
    auto money = [&](const char *c) { return Money::fromDb(r.value(QLatin1String(c))).toString(); };
    setUnit(r.value(QStringLiteral("fjbh")).toString(), r.value(QStringLiteral("fjmc")).toString());
    m_item->setCurrentText(r.value(QStringLiteral("wpmc")).toString());
    m_spec->setText(r.value(QStringLiteral("wpgg")).toString());
    m_measure->setCurrentText(r.value(QStringLiteral("dw")).toString());
    m_qty->setText(num("sl"));
    m_price->setText(money("dj"));
    // Has to follow quantity and price, because setting those recomputes the amount. With quantity
    // 3, price 10 and a stored amount of 25, the field briefly holds 30 and ends at 25.
    m_amount->setText(money("je"));
    m_remark->setText(r.value(QStringLiteral("bzsm")).toString());
    // Item and size are fixed when editing an existing fitting; save() still reads them from the
    // disabled inputs.
    m_item->setEnabled(false);
    m_spec->setEnabled(false);
}

void TFormxzwp::computeAmount()
{
    // Writing "0" into an empty quantity or price would otherwise fire textChanged and re-enter
    // this method. The amount needs no blocker, as nothing here listens to it.
    const QSignalBlocker b1(m_qty), b2(m_price);
    for (QLineEdit *e : {m_qty, m_price, m_amount})
        if (e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    bool refused = false;
    // There are three outcomes: a result is shown, a refused input clears the amount, and no
    // result without a refusal leaves the present amount standing.
    if (const auto amount = fittingAmount(m_qty->text(), m_price->text(), &refused))
        m_amount->setText(amount->toString());
    else if (refused)
        m_amount->clear(); // a save would refuse it
}

// Empty number fields are saved as 0. The amount can still be empty at this point, because the
// operator may clear it and that triggers no recomputation.
bool TFormxzwp::save()
{
    for (QLineEdit *e : {m_qty, m_price, m_amount})
        if (e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    if (!tryAction(this, [&] {
            saveFitting(m_db,
                        FittingFields{m_unit->text(), m_unitName->text(), m_item->currentText(),
                                      m_spec->text(), m_measure->currentText(), m_qty->text(),
                                      m_price->text(), m_amount->text(), m_remark->text(), m_read},
                        screenOperator(parentWidget()));
        }))
        return false;
    const QString unit = m_unit->text();
    // Editing ends the dialog, while adding empties it for the next fitting. In both cases the
    // saved signal follows afterwards, carrying the unit number read beforehand.
    if (m_edit) {
        ui::information(this, QStringLiteral("修改成功！"));
        accept();
    } else {
        ui::information(this, QStringLiteral("新增成功！"));
        reset();
    }
    Q_EMIT saved(unit);
    return true;
}

} // namespace tv
