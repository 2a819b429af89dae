#pragma once
// "打印信息设置": the company heading printed on receipts (the one row of zf_dyszb).
#include "core/data/rowversion.h"
#include "core/ui/childscreen.h"

class QLineEdit;

namespace tv::admin {

class TFormdysz : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormdysz(QWidget *parent = nullptr);
    void saveClick(); // "保存设置"

private:
    QLineEdit *m_edit[5];
    RowVersion m_read; // the settings as shown, then as this screen saved them
};

} // namespace tv::admin
