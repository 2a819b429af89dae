#pragma once
// Small pieces the administration screens share: named controls, the screen's place, the
// report of a refused action, and the operation-right check boxes.
#include "core/grid/grid.h"
#include "core/ui/childscreen.h"
#include "core/ui/forms.h"
#include "core/admin/data/operators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

class QLayout;
class QWidget;

namespace tv::admin {

QComboBox *makeCombo(QWidget *parent, const QString &name, const QStringList &items, bool editable);

// The operation-right check boxes cqx1 to cqx7 (cqx5 and cqx7 hidden).
class RightsBoxes {
public:
    // `forDialog`: the captions of the rights dialog.
    RightsBoxes(QWidget *parent, QLayout *layout, bool forDialog);
    OperationRights value() const;
    void setValue(const OperationRights &r);

private:
    QCheckBox *m_box[7];
};

} // namespace tv::admin
