#pragma once
// Lookup dialogs for units: any unit or units that are not let (TFormdcfjxx), and units
// that are not free (TFormdchtfj). Each returns the chosen zf_fjb row, or nothing.
#include "rowpicker.h"

#include <QSqlRecord>
#include <optional>

class QLineEdit;

namespace tv {

class UnitTree;

class TFormdcfjxx : public RowPicker {
    Q_OBJECT
public:
    // freeOnly: offer only units that are not let (free and reserved ones).
    TFormdcfjxx(const QSqlDatabase &db, bool freeOnly, QWidget *parent = nullptr);
    void search();
    void showNode(int nodeId);
    UnitTree *tree() const { return m_tree; }
    static std::optional<QSqlRecord> pick(QWidget *parent, const QSqlDatabase &db, bool freeOnly);

private:
    UnitListFilter filter() const;
    bool m_freeOnly;
    QLineEdit *m_text;
    UnitTree *m_tree;
};

class TFormdchtfj : public RowPicker {
    Q_OBJECT
public:
    TFormdchtfj(const QSqlDatabase &db, const QString &text, QWidget *parent = nullptr);
    void search();
    // The units that are not free whose number or name begins with the text.
    static SqlPart listFor(const QString &text);
    // Nothing (and no dialog) when no unit matches.
    static std::optional<QSqlRecord> pick(QWidget *parent, const QSqlDatabase &db, const QString &text);

private:
    QLineEdit *m_text;
};

} // namespace tv
