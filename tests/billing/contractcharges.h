#pragma once
// The charge screens' work on a contract's lines, done through the charge store as the
// dialogs do it: the line of a fee and period, the form a dialog holds when it opens, a line
// collected (whole or in part), a utility line entered as paid.
#include "../leasing/contractfixtures.h"

#include "billing/data/chargestore.h"
#include "core/base/values.h"

#include <QTest>

namespace tvtest {

inline const QDate kCollectDay(2024, 3, 1);

// The line of a contract's fee and period; empty when there is none.
inline QString lineOf(const QSqlDatabase &db, const QString &htbh, const QString &fee, int nf, int yf)
{
    return tv::scalar(db,
                      QStringLiteral("select zdlsh from zf_fjsfmxb where htbh = :h and fylx = :f and nf = :nf "
                                     "and yf = :yf order by iid limit 1"),
                      {{QStringLiteral("h"), htbh},
                       {QStringLiteral("f"), fee},
                       {QStringLiteral("nf"), nf},
                       {QStringLiteral("yf"), yf}})
        .toString();
}

// The stored line as the collect dialog holds it when it opens (an empty form when none).
inline tv::billing::ChargeForm formOf(const QSqlDatabase &db, const QString &zdlsh)
{
    tv::Query q(db, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), zdlsh}});
    q.exec();
    tv::billing::ChargeForm f;
    if (!q.next())
        return f;
    const auto text = [&](const char *c) { return q.str(QString::fromLatin1(c)); };
    const auto day = [&](const char *c) { return tv::formatDate(q.date(QString::fromLatin1(c))); };
    const auto amount = [&](const char *c) { return tv::formatAmount(q.toDouble(QString::fromLatin1(c))); };
    f.zdlsh = zdlsh;
    f.nf = text("nf");
    f.yf = text("yf");
    f.jzrq = day("jzrq");
    f.htbh = text("htbh");
    f.fkxm = text("fkxm");
    f.sjhm = text("sjhm");
    f.fkiid = text("fkiid");
    f.ksrq = day("ksrq");
    f.jsrq = day("jsrq");
    f.ysfje = amount("ysfje");
    f.ssje = amount("ssje");
    f.wsje = amount("wsje");
    f.skfs = QStringLiteral("现金");
    f.sfsk = text("sfsk");
    f.sfrq = day("sfrq");
    f.skr = QStringLiteral("管理员");
    f.bzsm = text("bzsm");
    f.ssqy = text("ssqy");
    f.fylx = text("fylx");
    return f;
}

// The charge screens' kind of a fee type.
inline tv::billing::ChargeKind kindOf(const QString &fee)
{
    using tv::billing::ChargeKind;
    for (ChargeKind k : {ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property, ChargeKind::Utility})
        if (tv::billing::isFeeOf(k, fee))
            return k;
    return ChargeKind::Other;
}

// Collects a line through the charge store: `received` of it, marked paid; a remark given
// replaces the stored one.
inline void collect(const QSqlDatabase &db, tv::billing::ChargeKind kind, const QString &zdlsh, double received,
                    const QString &remark = QString())
{
    tv::billing::ChargeForm f = formOf(db, zdlsh);
    QVERIFY(!f.zdlsh.isEmpty());
    const double due = f.ysfje.toDouble();
    f.ssje = tv::formatAmount(received);
    f.wsje = tv::formatAmount(due - received);
    f.sfsk = QStringLiteral("是");
    f.sfrq = QStringLiteral("2024-03-20");
    if (!remark.isEmpty())
        f.bzsm = remark;
    tv::billing::saveCharge(db, kind, tv::billing::SaveMode::Collect, f, Estate::op(),
                            [](const QString &) { return true; }, kCollectDay);
}

// Collects the whole of a contract's line of a fee and period, with a remark of its own.
inline void pay(const QSqlDatabase &db, const QString &htbh, const QString &fee, int nf, int yf)
{
    const QString z = lineOf(db, htbh, fee, nf, yf);
    QVERIFY2(!z.isEmpty(), qPrintable(fee));
    const double due =
        tv::scalar(db, QStringLiteral("select ysfje from zf_fjsfmxb where zdlsh = :z"), {{QStringLiteral("z"), z}})
            .toDouble();
    collect(db, kindOf(fee), z, due, QStringLiteral("已收%1月").arg(yf));
}

// A line of a contract for a month of 2024 entered at the charge screen of its kind: `due`,
// of which `received` collected at once (none: the line is owed). Returns its number.
inline QString enterLine(const QSqlDatabase &db, tv::billing::ChargeKind kind, const QString &htbh,
                         const QString &fee, int month, double due, double received)
{
    tv::billing::ChargeForm f;
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    f.fylx = fee;
    f.nf = QStringLiteral("2024");
    f.yf = QString::number(month);
    f.jzrq = QStringLiteral("2024-03-01");
    f.htbh = htbh;
    f.fkxm = QStringLiteral("张三");
    f.ksrq = QStringLiteral("2024-%1-01").arg(mm);
    f.jsrq = QStringLiteral("2024-%1-28").arg(mm);
    f.scdbsl = QStringLiteral("0");
    f.bcdbsl = tv::formatAmount(due);
    f.syfs = QStringLiteral("1");
    f.sl = tv::formatAmount(due);
    f.dj = QStringLiteral("1");
    f.ysfje = tv::formatAmount(due);
    f.ssje = tv::formatAmount(received);
    f.wsje = tv::formatAmount(due - received);
    f.skfs = QStringLiteral("现金");
    f.sfsk = received != 0 ? QStringLiteral("是") : QStringLiteral("否");
    if (received != 0)
        f.sfrq = QStringLiteral("2024-03-20");
    f.bzsm = fee;
    f.ssqy = kRegion;
    return tv::billing::saveCharge(db, kind, tv::billing::SaveMode::New, f, Estate::op(),
                                   [](const QString &) { return true; }, kCollectDay)
        .zdlsh;
}

} // namespace tvtest
