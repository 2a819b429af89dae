#pragma once
// The contract picker TFormdchtxx: the caller's first list of contracts, searches by number
// or customer name, region and unit number, and the chosen zf_htb row returned to the caller.
// Its lists are built in leasing/data/contractlookup.h.
#include "leasing/data/contractlookup.h"
#include "registry/rowpicker.h"

#include <QSqlRecord>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv::leasing {

class TFormdchtxx : public RowPicker {
    Q_OBJECT
public:
    // `initial` is the caller's first list; `status` the filter of later searches ("生效" or "").
    TFormdchtxx(const QSqlDatabase &db, const ListStatement &initial, const QString &status,
                QWidget *parent = nullptr);
    void BitBtn3Click(); // 查询

    // The caller's way in: refuses an empty first list with "没有查询到您需要的记录！" (no
    // dialog); otherwise the chosen contract, or nothing.
    static std::optional<QSqlRecord> pick(QWidget *parent, const QSqlDatabase &db,
                                          const QString &numberPrefix, bool onlyEffective);

    QLineEdit *Edit1; // number or customer name
    QLineEdit *Edit2; // hidden status filter
    QLineEdit *Edit3; // unit number
    QComboBox *ComboBox1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
};

} // namespace tv::leasing
