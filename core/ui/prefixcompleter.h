#pragma once
// An editable combo box whose choices come from the database as the operator types: the first
// 50 values of a column that begin with the typed text (case-blind, on the column's prefix
// index; read by PrefixLookup), instead of every value of a large table loaded up front.
#include "core/data/prefixlookup.h"

#include <QObject>

class QComboBox;
class QStringListModel;

namespace tv {

class PrefixCompleter : public QObject {
    Q_OBJECT
public:
    static constexpr int kMatches = PrefixLookup::kMatches;
    // `table` and `column` are plain names of the code; `condition` (may be empty) narrows the
    // rows with its own bound `params`.
    PrefixCompleter(QComboBox *box, const QSqlDatabase &db, const QString &table, const QString &column,
                    const QString &condition = QString(), const Params &params = {});
    // The values that begin with `prefix`, at most kMatches, in order (throws tv::Error).
    QStringList matches(const QString &prefix) const;

private:
    void update(const QString &text);
    QComboBox *m_box;
    QSqlDatabase m_db;
    PrefixLookup m_lookup;
    QStringListModel *m_model;
    bool m_failed = false;
};

} // namespace tv
