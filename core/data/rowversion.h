#pragma once
// What an editor read of a stored row, and the refusal of a save over another seat's change.
// An editor that saves a stored row takes the row's version when it loads the row (through
// the data function that loads it) and carries it to the save; the save locks the row, reads
// the version again inside its transaction and refuses with kStaleSaveMessage when it
// differs, so nothing an editor showed before is written over a later change of another seat.
//
// Each kind of row an editor saves is one EditedRow: the rows it covers (a table, the column
// that keys them, the columns the editor shows and writes) are described once, in
// rowversion.cpp. A row of several tables (a contract with its fee lines and units) is one
// kind. editedRows() lists every kind, so a test walks them all.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tv {

// The one refusal of a save over a row another seat changed since the editor read it.
inline const QString kStaleSaveMessage = QStringLiteral("本单据已被其他操作员修改，请重新打开！");

enum class EditedRow {
    Contract,      // zf_htb by djh, with its fee lines (zf_myysb) and units (zf_htfjbr)
    Unit,          // zf_fjb by fjbh: the unit editor's fields
    Fitting,       // zf_fjwpb by iid: a fitting of a unit
    Tenant,        // zf_fkxxb by iid
    Staff,         // zf_ywyb by iid
    ChargeItem,    // zf_sfxmb by sfmc
    Inspection,    // zf_xjb by iid
    Operator,      // userk by iid: code, name, number, rights, region
    PrintSettings, // zf_dyszb: the one row of the print settings
};
// Every kind, in the order above.
const QList<EditedRow> &editedRows();
// The kind's name ("Contract"), for messages and test rows.
QString editedRowName(EditedRow kind);

// The values of the columns of a kind's rows as read at one moment (each in one form on
// both engines: a number as its value, a date as ISO text, bytes as their digest; a row
// that is not there reads as no values). A default RowVersion was never read: a save
// carrying it is refused.
class RowVersion {
public:
    RowVersion() = default;
    bool isRead() const { return m_read; }
    EditedRow kind() const { return m_kind; }
    const QString &key() const { return m_key; }
    // Whether the rows were there when read (a row gone reads as none).
    bool found() const { return m_found; }
    bool operator==(const RowVersion &) const = default;

private:
    friend RowVersion readRowVersion(const QSqlDatabase &db, EditedRow kind, const QVariant &key);
    bool m_read = false;
    bool m_found = false;
    EditedRow m_kind = EditedRow::Contract;
    QString m_key;
    QStringList m_values;
};

// Reads the rows of `kind` keyed by `key` (ignored by PrintSettings) as they are now. A load
// function takes it beside the row it shows (before reading the row, so a change between the
// two reads refuses the save rather than passing unseen); a save takes it again under its lock.
RowVersion readRowVersion(const QSqlDatabase &db, EditedRow kind, const QVariant &key = {});

// Inside a save's transaction, after the rows are locked: throws tv::Error(kStaleSaveMessage)
// unless `read` is a version of `kind` and `key` that still holds. Returns the version as it
// is now (a save that changes the rows reads it again after its writes for an editor that stays
// open).
RowVersion requireUnchanged(const QSqlDatabase &db, const RowVersion &read, EditedRow kind, const QVariant &key = {});

} // namespace tv
