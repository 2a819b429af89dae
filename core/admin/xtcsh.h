#pragma once
// "系统初始化": empties the business data, and clears old cashier utility lines.
#include "core/ui/childscreen.h"

class QComboBox;

namespace tv::admin {

class TFormxtcsh : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormxtcsh(QWidget *parent = nullptr);
    void spSkinButton1Click(); // 初始化
    void spSkinButton3Click(); // 清除

private:
    QComboBox *m_year;
};

} // namespace tv::admin
