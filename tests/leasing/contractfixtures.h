#pragma once
// A small estate for contract tests: two free units of region "东区" (A-101 with 10 alarm days,
// A-102), a tenant, and helpers to fill the editor's form, stage units and read what a save
// wrote.
#include "support/testdb.h"

#include "core/data/db.h"
#include "leasing/data/contractdata.h"
#include "leasing/data/contractmgmt.h"

#include <QCryptographicHash>
#include <QSqlRecord>

namespace tvtest {

inline const QString kRegion = QStringLiteral("东区");

// Every row of the tables a contract save writes or reads, as one text.
inline QString contractTablesDigest(const QSqlDatabase &db)
{
    QString out;
    for (const char *t : {"zf_htb", "zf_htfjbr", "zf_htfjb", "zf_fjb", "zf_ydb", "zf_fkxxb", "zf_myysb",
                          "zf_fjsfmxb", "zf_fjsfhzb", "zf_xjb"}) {
        tv::Query q(db, QStringLiteral("select * from %1 order by iid").arg(QString::fromLatin1(t)));
        q.exec();
        out += QString::fromLatin1(t) + QLatin1Char('\n');
        while (q.next()) {
            const QSqlRecord r = q.raw().record();
            for (int i = 0; i < r.count(); ++i)
                out += r.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

struct Estate {
    TestDataModule dm;
    QSqlDatabase db = dm.db();
    QSqlDatabase local = dm.local();
    qint64 tenant = 0;

    Estate()
    {
        addUnit(QStringLiteral("A-101"), 10);
        addUnit(QStringLiteral("A-102"), 0);
        tenant = tv::insertReturningId(db,
                                       QStringLiteral("insert into zf_fkxxb (fkxm, sjhm, sfrz, ssqy) "
                                                      "values ('张三', '13800000000', '否', :r)"),
                                       {{QStringLiteral("r"), kRegion}});
    }

    void addUnit(const QString &fjbh, int bjts, const QString &state = QStringLiteral("空闲"))
    {
        tv::exec(db,
                 QStringLiteral("insert into zf_fjb (fjbh, fjmc, fjmj, bjts, ssqy, fjzt, fjydzt) "
                                "values (:b, :m, 50, :a, :r, :s, :s)"),
                 {{QStringLiteral("b"), fjbh},
                  {QStringLiteral("m"), QStringLiteral("房") + fjbh},
                  {QStringLiteral("a"), bjts},
                  {QStringLiteral("r"), kRegion},
                  {QStringLiteral("s"), state}});
    }

    // A year from 2024-03-15, first-year rent 120000, deposit 5000, monthly cycle.
    tv::leasing::ContractForm form(const QString &djh = QStringLiteral("HT240301001001"),
                                   const QString &htbh = QStringLiteral("HT240301001001")) const
    {
        tv::leasing::ContractForm f;
        f.djh = djh;
        f.htbh = htbh;
        f.drq = QStringLiteral("2024-03-01");
        f.khbh = QString::number(tenant);
        f.khxm = QStringLiteral("张三");
        f.khdh = QStringLiteral("13800000000");
        f.yfs = QStringLiteral("12");
        f.ksrq = QStringLiteral("2024-03-15");
        f.jsrq = QStringLiteral("2025-03-14");
        f.zje[0] = QStringLiteral("120000");
        f.yjje = QStringLiteral("5000");
        f.zqyf = QStringLiteral("1");
        f.ssqy = kRegion;
        f.bzsm = QStringLiteral("合同备注");
        tv::leasing::computeAmounts(f, 0, true); // as the editor shows it
        return f;
    }

    void addFee(const QString &djh, const QString &htbh, const QString &name, double je, int cycle = 1,
                const QString &start = QStringLiteral("2024-03-15"),
                const QString &end = QStringLiteral("2025-03-14"))
    {
        tv::leasing::FeeLine l = tv::leasing::checkFeeLine(name, QString::number(je), QString::number(cycle),
                                                           start, end, QString());
        l.djh = djh;
        l.htbh = htbh;
        tv::leasing::saveFeeLine(db, l, op());
    }

    // Stages the units (by number) as the editor does and returns the staging.
    QList<tv::leasing::StagedUnit> stage(const QStringList &numbers, const QString &djh = QString(),
                                         const QString &htbh = QString())
    {
        tv::leasing::clearStaging(local);
        for (const QString &n : numbers) {
            tv::Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :b"),
                        {{QStringLiteral("b"), n}});
            q.exec();
            if (q.next())
                tv::leasing::stageUnit(local, q.raw().record(), djh, htbh);
        }
        return tv::leasing::stagedUnits(local);
    }

    // The administrator, every right and region.
    static tv::Operator op()
    {
        tv::Operator o;
        o.code = QStringLiteral("admin");
        o.name = QStringLiteral("管理员");
        o.id = QStringLiteral("001");
        o.region = tv::kAllRegions;
        o.rights = {tv::kRightAll};
        return o;
    }

    tv::leasing::SaveContext context(bool newMode = true, bool inspections = false) const
    {
        tv::leasing::SaveContext c;
        c.newMode = newMode;
        c.planInspections = inspections;
        c.op = op();
        c.today = QDate(2024, 3, 1);
        return c;
    }

    tv::leasing::SaveResult save(tv::leasing::ContractForm &f, const QStringList &units, bool newMode = true,
                                 bool inspections = false,
                                 const QList<tv::leasing::Attachment> &attachments = {})
    {
        return tv::leasing::saveContract(db, f, stage(units, f.djh, f.htbh), attachments,
                                         context(newMode, inspections));
    }

    // A contract (rent 10000 a month) saved on, then saved again without A-102.
    void saveThenTakeOutA102(const QString &number)
    {
        addFee(number, number, QStringLiteral("租金"), 10000);
        tv::leasing::ContractForm f = form(number, number);
        save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")});
        tv::leasing::ContractForm edit = form(number, number);
        save(edit, {QStringLiteral("A-101")}, false);
    }

    // A contract on with rent (10000 a month) and property-fee (300 every
    // three months) lines, its inspection plan with March inspected, an attachment saved with
    // it and one stored with the number alone, as older data holds them.
    void saveContractWithRecords(const QString &number)
    {
        addFee(number, number, QStringLiteral("租金"), 10000);
        addFee(number, number, QStringLiteral("物业管理费"), 300, 3);
        tv::leasing::Attachment a;
        a.wjm = QStringLiteral("扫描件");
        a.kzm = QStringLiteral(".pdf");
        a.tp = QByteArray("%PDF-1.4", 8);
        tv::leasing::ContractForm f = form(number, number);
        save(f, {QStringLiteral("A-101"), QStringLiteral("A-102")}, true, true, {a});
        tv::exec(db, QStringLiteral("update zf_xjb set sfxj = '是' where djh = :d and nf = 2024 and yf = 3"),
                 {{QStringLiteral("d"), number}});
        tv::leasing::Attachment loose = a;
        loose.htbh = number;
        tv::leasing::addContractAttachment(db, loose, op());
    }

    int count(const QString &sql, const tv::Params &ps = {}) const { return tv::scalar(db, sql, ps).toInt(); }

    // Whether a tenant is moved in ("是" / "否").
    QString tenantState(qint64 id) const
    {
        return tv::scalar(db, QStringLiteral("select sfrz from zf_fkxxb where iid = :i"), {{QStringLiteral("i"), id}})
            .toString();
    }
};

// The open receivables of a contract as "fee year-month start end amount unpaid cycle", in
// period order.
inline QStringList openLines(const QSqlDatabase &db, const QString &htbh)
{
    QStringList out;
    tv::Query q(db,
                QStringLiteral("select fylx, nf, yf, ksrq, jsrq, ysfje, wsje, zqyf from zf_fjsfmxb where htbh = :h "
                               "and sfsk = '否' order by fylx, nf, yf"),
                {{QStringLiteral("h"), htbh}});
    q.exec();
    while (q.next())
        out << QStringLiteral("%1 %2-%3 %4 %5 %6 %7 %8")
                   .arg(q.str(QStringLiteral("fylx")))
                   .arg(q.toInt(QStringLiteral("nf")))
                   .arg(q.toInt(QStringLiteral("yf")))
                   .arg(q.date(QStringLiteral("ksrq")).toString(Qt::ISODate),
                        q.date(QStringLiteral("jsrq")).toString(Qt::ISODate))
                   .arg(q.toDouble(QStringLiteral("ysfje")))
                   .arg(q.toDouble(QStringLiteral("wsje")))
                   .arg(q.str(QStringLiteral("zqyf")));
    return out;
}

} // namespace tvtest
