/*
 * Builds named combo boxes and the seven operation-right check boxes, and carries rights between
 * those boxes and an OperationRights value. The constructor, value() and setValue() address one
 * array by index, so a caption moved to another position must be moved in both conversions too.
 */
#include "widgets.h"

#include "core/data/logincontext.h"
#include "core/ui/ui.h"

#include <QLayout>
#include <QWidget>

namespace tv::admin {

QComboBox *makeCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

RightsBoxes::RightsBoxes(QWidget *parent, QLayout *layout, bool forDialog)
{
    const QString captions[7] = {
        QStringLiteral("所有"),
        forDialog ? QStringLiteral("单据录入保存") : QStringLiteral("新增保存"),
        QStringLiteral("修改删除"),
        QStringLiteral("终止合同"),
        QStringLiteral("出租取消"),
        QStringLiteral("收费状态修改"),
        QStringLiteral("基础数据管理"),
    };
    for (int i = 0; i < 7; ++i) {
        m_box[i] = new QCheckBox(captions[i], parent);
        m_box[i]->setObjectName(QStringLiteral("cqx%1").arg(i + 1));
        layout->addWidget(m_box[i]);
    }
    // Hidden boxes still hold state: a cancelLetting set by setValue() comes back unchanged from
    // value(), although the operator cannot see it.
    m_box[4]->hide();
    m_box[6]->hide();
}

OperationRights RightsBoxes::value() const
{
    OperationRights r;
    r.all = m_box[0]->isChecked();
    r.add = m_box[1]->isChecked();
    r.edit = m_box[2]->isChecked();
    r.endContract = m_box[3]->isChecked();
    r.cancelLetting = m_box[4]->isChecked();
    r.paidState = m_box[5]->isChecked();
    return r;
}

void RightsBoxes::setValue(const OperationRights &r)
{
    m_box[0]->setChecked(r.all);
    m_box[1]->setChecked(r.add);
    m_box[2]->setChecked(r.edit);
    m_box[3]->setChecked(r.endContract);
    m_box[4]->setChecked(r.cancelLetting);
    m_box[5]->setChecked(r.paidState);
    // value() never reads this box, so it is simply kept cleared.
    m_box[6]->setChecked(false);
}

} // namespace tv::admin
