#include "core/data/unpaidlinecounts.h"

#include "core/data/db.h"

namespace tv::schema {

namespace {

const char *const kUnpaidLinesTable =
    "create table if not exists tv_unpaid_lines (ssqy text not null, nf integer not null, "
    "yf integer not null, n integer not null, primary key (ssqy, nf, yf))";

// SQLite: row triggers that add 1 for a line that becomes counted and take 1 from the count it
// leaves; an update that changes none of the four columns' values does nothing. A count is
// made (at 0, where missing) and then changed, each statement "or ignore" though none can
// conflict: a statement inside a trigger that might abort half-way (an upsert, a plain
// update of a not-null column) makes SQLite keep a statement journal for every write of the
// lines, which costs more than the line itself. Neither statement can meet a conflict
// whatever conflict clause the statement on the lines carries. (A line removed by "insert or
// replace" fires no delete trigger; nothing writes lines that way.)
const char *const kSqliteUnpaidTriggers[] = {
    R"(create trigger tv_unpaid_lines_insert after insert on zf_fjsfmxb
when new.sfsk = '否' and new.nf is not null
begin
  insert or ignore into tv_unpaid_lines (ssqy, nf, yf, n) select coalesce(new.ssqy, ''), new.nf, coalesce(new.yf, 99), 0
    where not exists (select 1 from tv_unpaid_lines
      where ssqy = coalesce(new.ssqy, '') and nf = new.nf and yf = coalesce(new.yf, 99));
  update or ignore tv_unpaid_lines set n = n + 1
    where ssqy = coalesce(new.ssqy, '') and nf = new.nf and yf = coalesce(new.yf, 99);
end)",
    R"(create trigger tv_unpaid_lines_delete after delete on zf_fjsfmxb
when old.sfsk = '否' and old.nf is not null
begin
  update or ignore tv_unpaid_lines set n = n - 1
    where ssqy = coalesce(old.ssqy, '') and nf = old.nf and yf = coalesce(old.yf, 99);
end)",
    R"(create trigger tv_unpaid_lines_update after update of sfsk, nf, yf, ssqy on zf_fjsfmxb
when (old.sfsk is not new.sfsk or old.nf is not new.nf or old.yf is not new.yf or old.ssqy is not new.ssqy)
  and ((old.sfsk = '否' and old.nf is not null) or (new.sfsk = '否' and new.nf is not null))
begin
  update or ignore tv_unpaid_lines set n = n - 1
    where old.sfsk = '否' and ssqy = coalesce(old.ssqy, '') and nf = old.nf and yf = coalesce(old.yf, 99);
  insert or ignore into tv_unpaid_lines (ssqy, nf, yf, n) select coalesce(new.ssqy, ''), new.nf, coalesce(new.yf, 99), 0
    where new.sfsk = '否' and new.nf is not null and not exists (select 1 from tv_unpaid_lines
      where ssqy = coalesce(new.ssqy, '') and nf = new.nf and yf = coalesce(new.yf, 99));
  update or ignore tv_unpaid_lines set n = n + 1
    where new.sfsk = '否' and ssqy = coalesce(new.ssqy, '') and nf = new.nf and yf = coalesce(new.yf, 99);
end)",
};

// PostgreSQL: statement triggers see the statement's old and new lines (transition tables;
// an update trigger with them takes no column list) and note the net change of each region
// and period, skipping those whose change is 0, in tv_unpaid_changes. The transaction's
// changes are added to the counts once, when it commits (a deferred trigger on the row that
// tv_unpaid_flush holds for the transaction), in key order, so that two seats lock the counts
// they change in the same order and hold them only while committing. Adding to the counts at
// every statement would make a transaction that writes many lines of one period (the monthly
// generation) update one count row as often, and each update of a row the transaction has
// already updated walks the row's versions made before it. A transaction does not see its own
// changes in the counts until it commits.
const char *const kPgUnpaidTables[] = {
    "create table if not exists tv_unpaid_changes (ssqy text not null, nf integer not null, "
    "yf integer not null, d integer not null)",
    "create table if not exists tv_unpaid_flush (xid bigint primary key)",
};

const char *const kPgUnpaidFunctions[] = {
    R"(create or replace function tv_count_unpaid_lines() returns trigger
language plpgsql as $body$
declare
  noted bigint;
begin
  if tg_op = 'INSERT' then
    insert into tv_unpaid_changes (ssqy, nf, yf, d)
      select coalesce(l.ssqy, ''), l.nf, coalesce(l.yf, 99), count(*) from new_lines l
      where l.sfsk = '否' and l.nf is not null
      group by 1, 2, 3;
  elsif tg_op = 'DELETE' then
    insert into tv_unpaid_changes (ssqy, nf, yf, d)
      select coalesce(l.ssqy, ''), l.nf, coalesce(l.yf, 99), -count(*) from old_lines l
      where l.sfsk = '否' and l.nf is not null
      group by 1, 2, 3;
  else
    insert into tv_unpaid_changes (ssqy, nf, yf, d)
      select c.ssqy, c.nf, c.yf, sum(c.d) from (
        select coalesce(l.ssqy, '') as ssqy, l.nf, coalesce(l.yf, 99) as yf, 1 as d from new_lines l
          where l.sfsk = '否' and l.nf is not null
        union all
        select coalesce(l.ssqy, ''), l.nf, coalesce(l.yf, 99), -1 from old_lines l
          where l.sfsk = '否' and l.nf is not null) c
      group by 1, 2, 3 having sum(c.d) <> 0;
  end if;
  get diagnostics noted = row_count;
  if noted > 0 then
    insert into tv_unpaid_flush (xid) values (txid_current()) on conflict (xid) do nothing;
  end if;
  return null;
end
$body$)",
    R"(create or replace function tv_add_unpaid_changes() returns trigger
language plpgsql as $body$
begin
  with c as (delete from tv_unpaid_changes returning ssqy, nf, yf, d)
  insert into tv_unpaid_lines (ssqy, nf, yf, n)
    select c.ssqy, c.nf, c.yf, sum(c.d) from c group by 1, 2, 3 having sum(c.d) <> 0 order by 1, 2, 3
    on conflict (ssqy, nf, yf) do update set n = tv_unpaid_lines.n + excluded.n;
  delete from tv_unpaid_flush where xid = new.xid;
  return null;
end
$body$)",
};

const char *const kPgUnpaidTriggers[] = {
    "create trigger tv_unpaid_lines_insert after insert on zf_fjsfmxb referencing new table as new_lines "
    "for each statement execute function tv_count_unpaid_lines()",
    "create trigger tv_unpaid_lines_delete after delete on zf_fjsfmxb referencing old table as old_lines "
    "for each statement execute function tv_count_unpaid_lines()",
    "create trigger tv_unpaid_lines_update after update on zf_fjsfmxb referencing old table as old_lines "
    "new table as new_lines for each statement execute function tv_count_unpaid_lines()",
    "create constraint trigger tv_unpaid_flush_commit after insert on tv_unpaid_flush deferrable initially "
    "deferred for each row execute function tv_add_unpaid_changes()",
};

} // namespace

void createUnpaidLineCounts(const QSqlDatabase &db)
{
    exec(db, QString::fromUtf8(kUnpaidLinesTable) +
                 (isPostgres(db) ? QString() : QStringLiteral(" without rowid")));
    if (isPostgres(db)) {
        for (const char *sql : kPgUnpaidTables)
            exec(db, QString::fromUtf8(sql));
        for (const char *sql : kPgUnpaidFunctions)
            exec(db, QString::fromUtf8(sql));
        for (const char *sql : kPgUnpaidTriggers) {
            const QString text = QString::fromUtf8(sql);
            const QString name = text.section(QLatin1String("trigger "), 1).section(QLatin1Char(' '), 0, 0);
            const QString table = text.section(QLatin1String(" on "), 1).section(QLatin1Char(' '), 0, 0);
            exec(db, QStringLiteral("drop trigger if exists %1 on %2").arg(name, table));
            exec(db, text);
        }
    } else {
        for (const char *sql : kSqliteUnpaidTriggers) {
            const QString text = QString::fromUtf8(sql);
            const QString name = text.section(QLatin1Char(' '), 2, 2);
            exec(db, QStringLiteral("drop trigger if exists %1").arg(name));
            exec(db, text);
        }
    }
    exec(db, QStringLiteral("delete from tv_unpaid_lines"));
    if (isPostgres(db)) {
        exec(db, QStringLiteral("delete from tv_unpaid_changes"));
        exec(db, QStringLiteral("delete from tv_unpaid_flush"));
    }
    exec(db,
         QStringLiteral("insert into tv_unpaid_lines (ssqy, nf, yf, n) select coalesce(ssqy, ''), nf, "
                        "coalesce(yf, 99), count(*) from zf_fjsfmxb where sfsk = :no and nf is not null "
                        "group by coalesce(ssqy, ''), nf, coalesce(yf, 99)"),
         {{QStringLiteral("no"), QStringLiteral("否")}});
}

} // namespace tv::schema
