#pragma once
// The contract picker TFormdchtxx: the caller's first list of contracts, searches by number
// or customer name, region and unit number, and the chosen zf_htb row returned to the caller.
#include "registry/rowpicker.h"

#include <QSqlRecord>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv::leasing {

// The list a caller opens the picker on: contracts whose number begins with the text, only
// effective ones when asked, within the operator's region.
SqlPart contractsByNumber(const QString &numberPrefix, bool onlyEffective, const RegionLimit &limit);
// The picker's search: number or customer name beginning with `text`, the status filter when
// not empty, the region unless "管理所有区域", a unit number anywhere in the unit list.
SqlPart contractSearch(const QString &text, const QString &status, const QString &region,
                       const QString &unit);

class TFormdchtxx : public RowPicker {
    Q_OBJECT
public:
    // `initial` is the caller's first list; `status` the filter of later searches ("生效" or "").
    TFormdchtxx(const QSqlDatabase &db, const SqlPart &initial, const QString &status,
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
