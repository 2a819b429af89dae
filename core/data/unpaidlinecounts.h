#pragma once
// The unpaid receivable lines (sfsk "否" with a year) counted per region and period, so that
// the login notice's count of what is due reads a few rows instead of every due line. The
// database keeps the counts itself: triggers on the lines change them in the transaction of
// every write, whatever path wrote. A line without a region counts under ''. A line without a
// month counts under month 99, which no period reaches: the count of a later year takes it
// (nf < :nf holds without a month) and that of its own year does not, as with the lines
// themselves. A line without a year is never due. A count that falls to 0 stays. The local
// database's zf_fjsfmxb (staging) is not counted.
#include <QSqlDatabase>

namespace tv::schema {

// Creates the counts with their triggers (or makes them again) and counts the lines there
// are (changes noted and not yet added are dropped). The triggers come first: on PostgreSQL creating one
// waits for the seats writing lines and holds off new writes until this transaction ends, so no line is
// missed or counted twice; on SQLite the write transaction already excludes other writers.
void createUnpaidLineCounts(const QSqlDatabase &db);

} // namespace tv::schema
