#pragma once
// The screen TFormzcxxgl, "资产出租实时情况查询": the letting and rent state of each region
// for a month (occupancy.h), kept in the local table zf_fzqkb and shown from it.
#include "core/data/db.h"
#include "core/ui/childscreen.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::queries {

class TFormzcxxgl : public ChildScreen {
    Q_OBJECT
public:
    // Opens on the current month, already queried.
    TFormzcxxgl(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QComboBox *ComboBox1;
    QPushButton *BitBtn5, *BitBtn2, *BitBtn3;
    TGrid *dbgrid3;

public Q_SLOTS:
    void BitBtn5Click(); // 查询: every region, or the operator's own
    void BitBtn2Click(); // 导出Excel

private:
    QSqlDatabase m_db, m_local;
};

} // namespace tv::queries
