#pragma once
// The values of one column that begin with typed text, case-blind and literal, read in the
// order of the column's prefix index: what a completing field offers as the operator types.
#include "core/data/db.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv {

struct PrefixLookup {
    static constexpr int kMatches = 50;
    // Plain names written by the code (letters, digits, underscore), never typed text; any
    // other name is refused.
    QString table;
    QString column;
    // Narrows the rows (may be empty): a condition of the code with its own bound parameters.
    QString condition;
    Params params;

    // The distinct non-empty values that begin with `prefix`, at most kMatches, sorted without
    // regard to case. Throws tv::Error.
    QStringList matches(const QSqlDatabase &db, const QString &prefix) const;
};

} // namespace tv
