#pragma once
// Owners (zf_yzb): the register screen, the owner picker and the work they do.
#include "core/ui/childscreen.h"
#include "rowpicker.h"
#include "registry/data/ownerdata.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;

namespace tv {

class TGrid;

struct OwnerPick {
    QString name;
    QString phone;
};

// The owner picker: shows the list it is given; "确定" returns the current owner.
class TFormdcyzxx : public RowPicker {
    Q_OBJECT
public:
    TFormdcyzxx(const QSqlDatabase &db, const SqlPart &list, QWidget *parent = nullptr);
    void search();
    std::optional<OwnerPick> chosenOwner() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *m_text;
};

// Looks owners up by the typed text and lets the operator pick one; nothing when none
// matches ("没有查询到您需要的记录！") or the operator cancels.
std::optional<OwnerPick> pickOwner(QWidget *parent, const QSqlDatabase &db, const QString &text);

class TFormyzcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormyzcx(QWidget *parent = nullptr);
    void reload();
    void save();
    void deleteSelected(bool fromDoubleClick = false);
    void exportList();

private:
    QSqlDatabase m_db;
    QLineEdit *m_name, *m_phone, *m_address, *m_remark;
    QComboBox *m_region;
    TGrid *m_grid;
};

} // namespace tv
