/*
 * Builds a book of charge lines for one region and sets up a grid to list them. gridBook chooses
 * the size and leaves it to filledDatabase to run the fill once per engine and size; openGrid then
 * gives the grid its columns, find table and statement. The region written by fill must equal the
 * one in gridParams, or the list finds no lines.
 */
#include "gridbook.h"
#include "benchdb.h"

#include "core/data/searchindex.h"

namespace tvbench {

const QString kGridFromWhere = QStringLiteral("from zf_fjsfmxb where ssqy = :ssqy");

namespace {
template <int Lines> void fill(const QSqlDatabase &db)
{
    const bool pg = tv::isPostgres(db);
    tv::Transaction tx(db);
    // Reducing i first keeps the product under 792 million, inside PostgreSQL's 32-bit integer.
    // Row 100003 becomes 3 * 7919, contract HT23757, the same as row 3.
    tv::exec(db, QStringLiteral(
                     "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkxm, ssqy, nf, yf, ysfje, ssje, wsje, "
                     "sfsk, sfxz) select 'XZ' || cast(i + 1000000 as text), "
                     "'HT' || cast((i %% 100000) * 7919 %% 100000 as text), 'A-' || cast(i %% 800 as text), "
                     "'租户' || cast(i * 7 %% 5003 as text), 'A区', 2017 + i %% 10, i %% 12 + 1, "
                     "i %% 1000 * 1.25, i %% 400 * 1.5, 0, '是', i %% 9 = 0 from ")
                         .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                     rowSeries(db, Lines));
    tx.commit();
    // SQLite: the search entries of the lines written (as a find would before reading).
    tv::search::applyPending(db, QStringLiteral("zf_fjsfmxb"));
    // Runs after the commit because PostgreSQL refuses VACUUM inside a transaction; both forms
    // refresh the planner's statistics.
    tv::exec(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}
} // namespace

const tv::Params &gridParams()
{
    static const tv::Params p{{QStringLiteral("ssqy"), QStringLiteral("A区")}};
    return p;
}

QList<tv::GridColumn> gridColumns()
{
    auto col = [](const char *f, const char *caption, bool sum = false) {
        tv::GridColumn c;
        c.field = QString::fromLatin1(f);
        c.caption = QString::fromUtf8(caption);
        c.footerSum = sum;
        return c;
    };
    return {col("zdlsh", "单据号"),         col("htbh", "合同编号"),   col("fjbh", "编号"),
            col("fkxm", "房客姓名"),        col("nf", "年份"),         col("yf", "月份"),
            col("ysfje", "应收金额", true), col("ssje", "金额", true), col("wsje", "未收金额", true),
            col("sfsk", "收款否")};
}

QSqlDatabase gridBook(int engine, int lines)
{
    // Only two sizes exist: 5,000 also gives the book of 100,000 lines.
    if (lines >= 1000000)
        return filledDatabase(engine, QStringLiteral("grid1m"), fill<1000000>);
    return filledDatabase(engine, QStringLiteral("grid100k"), fill<100000>);
}

void openGrid(tv::TGrid &g, const QSqlDatabase &db)
{
    g.setColumns(gridColumns());
    g.setFindTable(QStringLiteral("zf_fjsfmxb")); // as the charge screens declare their lines
    g.setStatement(tv::ListStatement{db, QStringLiteral("*"), kGridFromWhere, gridParams()});
}

} // namespace tvbench
