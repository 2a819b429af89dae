// The charge detail query: one filter builder for the grid and the printers, ticks held by
// the screen (also across two contracts and over a long list), bills numbered in the print
// tables past bill 9, marking lines paid and unpaid with their amounts, deleting one line of a
// document, the operator's region on every action, a cashier's bill kept whole, two seats on
// one line, and every write action whole or not at all.
#include "billing/billingfixtures.h"
#include "billing/data/chargestore.h"
#include "charges/data/generation.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/data/docnumbers.h"
#include "core/data/logincontext.h"
#include "core/grid/batch.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "queries/data/chargequery.h"
#include "queries/chargequeryscreen.h"
#include "queries/chargeslips.h"
#include "leasing/data/letting.h"
#include "report/preview.h"
#include "report/report.h"
#include "support/pdftext.h"
#include "support/faultinject.h"
#include "support/modal.h"
#include "support/refusalfocus.h"
#include "support/testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <tuple>

using namespace tv;
using namespace tv::queries;

namespace {

const QString kEast = QStringLiteral("东区");
const QString kWest = QStringLiteral("西区");

// A line of a document the test names ("XZ1"); the document's number is the one the program
// gives it.
struct Line {
    QString doc, htbh, fjbh, fylx;
    int nf = 2024, yf = 6;
    double ysfje = 100, ssje = 0;
    QString sfsk = QStringLiteral("否");
    QDate jzrq = QDate(2024, 6, 1), sfrq = {};
    QString skfs = QStringLiteral("现金"), czy = QStringLiteral("admin"), ssqy = kEast,
            fkxm = QStringLiteral("张三");
};

// The contracts HT1 ("东区", A-101 and A-102) and HT2 ("西区", B-201) of the billing estate,
// with lines of named documents.
struct Estate : tvtest::BillingEstate {
    // The numbers the program gave the documents, by the names the test calls them.
    QHash<QString, QString> numbers;

    // The number of a named document: a new one, as the charge screens number them (entry day
    // and the operator's user id), the first time the name is used.
    QString number(const QString &doc, const QDate &day = QDate(2024, 6, 1),
                   const QString &czy = QStringLiteral("admin"))
    {
        if (!numbers.contains(doc))
            numbers.insert(doc, NextChargeDocumentNumber(db, czy == QLatin1String("admin") ? QStringLiteral("001")
                                                                                            : QStringLiteral("002"),
                                                         day));
        return numbers.value(doc);
    }
    // The numbers of named documents in the order of their numbers, as the lists below sort them.
    QStringList sortedNumbers(const QStringList &docs)
    {
        QStringList out;
        for (const QString &d : docs)
            out << number(d);
        out.sort();
        return out;
    }

    // A line with its summary (a second line of the same document adds to the summary). These
    // are rows, which the filter and marking cases are checked by, because they hold documents
    // of several lines as the cashier's settlement writes them and values of every column no
    // one charge screen writes together; their numbers are the program's.
    qint64 add(const Line &l)
    {
        const double wsje = l.ysfje - l.ssje;
        const QString zdlsh = number(l.doc, l.jzrq, l.czy);
        const Params ps{{QStringLiteral("z"), zdlsh}, {QStringLiteral("h"), l.htbh},
                        {QStringLiteral("b"), l.fjbh},  {QStringLiteral("m"), QStringLiteral("房") + l.fjbh},
                        {QStringLiteral("t"), l.fylx},  {QStringLiteral("nf"), l.nf},
                        {QStringLiteral("yf"), l.yf},   {QStringLiteral("y"), l.ysfje},
                        {QStringLiteral("s"), l.ssje},  {QStringLiteral("w"), wsje},
                        {QStringLiteral("k"), l.sfsk},  {QStringLiteral("j"), l.jzrq},
                        {QStringLiteral("r"), l.sfrq},  {QStringLiteral("f"), l.skfs},
                        {QStringLiteral("c"), l.czy},   {QStringLiteral("q"), l.ssqy},
                        {QStringLiteral("x"), l.fkxm}};
        exec(db,
             QStringLiteral(
                 "insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fjmc, fylx, nf, yf, ysfje, ssje, wsje, "
                 "sfsk, jzrq, sfrq, skfs, czy, ssqy, fkxm, sfxz, bzsm, syfs) values (:z, :h, :b, :m, "
                 ":t, :nf, :yf, :y, :s, :w, :k, :j, :r, :f, :c, :q, :x, false, 'note', 3)"),
             ps);
        const qint64 iid = scalar(db, QStringLiteral("select max(iid) from zf_fjsfmxb")).toLongLong();
        if (scalar(db, QStringLiteral("select count(*) from zf_fjsfhzb where zdlsh = :z"),
                   {{QStringLiteral("z"), zdlsh}})
                .toInt() == 0)
            exec(db,
                 QStringLiteral(
                     "insert into zf_fjsfhzb (zdlsh, htbh, fjbh, fylx, nf, yf, ysfje, ssje, wsje, sfsk, "
                     "jzrq, sfrq, ssqy) values (:z, :h, :b, :t, :nf, :yf, :y, :s, :w, :k, :j, :r, :q)"),
                 ps);
        else
            exec(
                db,
                QStringLiteral("update zf_fjsfhzb set ysfje = ysfje + :y, ssje = ssje + :s, wsje = wsje + :w "
                               "where zdlsh = :z"),
                {{QStringLiteral("y"), l.ysfje},
                 {QStringLiteral("s"), l.ssje},
                 {QStringLiteral("w"), wsje},
                 {QStringLiteral("z"), zdlsh}});
        return iid;
    }

    QVariant line(qint64 iid, const QString &col) const
    {
        return scalar(db, QStringLiteral("select %1 from zf_fjsfmxb where iid = :i").arg(col),
                      {{QStringLiteral("i"), iid}});
    }
    QVariant summary(const QString &doc, const QString &col)
    {
        return scalar(db, QStringLiteral("select %1 from zf_fjsfhzb where zdlsh = :z").arg(col),
                      {{QStringLiteral("z"), number(doc)}});
    }
    int count(const QSqlDatabase &d, const QString &sql) const { return scalar(d, sql).toInt(); }

    // The standard set of lines the filter cases select from.
    void addStandard()
    {
        Line a{QStringLiteral("XZ1"), QStringLiteral("HT1"), QStringLiteral("A-101"), QStringLiteral("租金")};
        a.ssje = 100;
        a.sfsk = QStringLiteral("是");
        a.sfrq = QDate(2024, 6, 3);
        add(a);
        Line b{QStringLiteral("XZ2"), QStringLiteral("HT1"), QStringLiteral("A-102"),
               QStringLiteral("物业管理费")};
        b.yf = 7;
        b.czy = QStringLiteral("u2");
        add(b);
        Line c{QStringLiteral("XZ3"), QStringLiteral("HT2"), QStringLiteral("B-201"), QStringLiteral("押金")};
        c.ssqy = kWest;
        c.fkxm = QStringLiteral("李四");
        c.skfs = QStringLiteral("银行");
        c.nf = 2023;
        add(c);
        Line d{QStringLiteral("XZ4"), QStringLiteral("HT2"), QStringLiteral("B-201"),
               QStringLiteral("电费(商业用电)")};
        d.ssqy = kWest;
        d.jzrq = QDate(2024, 5, 1); // outside the default range below
        add(d);
    }
};

QStringList gridKeys(TFormsfmxcx &s)
{
    QStringList out;
    for (int r = 0; r < s.dbgrid3->rowCount(); ++r)
        out << s.dbgrid3->value(r, QStringLiteral("zdlsh")).toString();
    out.sort();
    return out;
}

QStringList printedKeys(const QSqlDatabase &local)
{
    Query q(local, QStringLiteral("select zdlsh from tb_mxb order by zdlsh"));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.str(0);
    return out;
}

void setRange(TFormsfmxcx &s)
{
    s.Edit2->setText(QStringLiteral("2024-06-01"));
    s.Edit3->setText(QStringLiteral("2024-06-30"));
}

// A book of `n` lines over five years of entry dates (2020-01-02 on, a day per line and round),
// contracts interleaved; every 97th line has no entry date, every third a collection date.
// Written in one statement: a book that size is for the planner, not for the money.
void fillBook(const QSqlDatabase &db, int n)
{
    const Engine e = engineOf(db);
    exec(
        db,
        QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fylx, nf, yf, ysfje, ssje, wsje, sfsk, "
                       "jzrq, sfrq, ssqy, czy, sfxz) with recursive s(n) as (select 1 union all select n + 1 "
                       "from s where n < :n) select 'XZ' || cast(n as text), 'HT' || cast(1000 + n * 7919 % "
                       "500 as text), 'A-' || cast(n % 50 as text), '租金', 2020, 1, 100, 0, 100, '否', "
                       "case when n % 97 = 0 then null else ") +
            dialect::addDays(e, QStringLiteral(":d"), QStringLiteral("n % 1825")) +
            QStringLiteral(" end, case when n % 3 = 0 then ") +
            dialect::addDays(e, QStringLiteral(":d"), QStringLiteral("n % 1825")) +
            QStringLiteral(" end, '东区', 'admin', false from s"),
        {{QStringLiteral("n"), n}, {QStringLiteral("d"), QDate(2020, 1, 2)}});
    exec(db, isPostgres(db) ? QStringLiteral("analyze zf_fjsfmxb") : QStringLiteral("analyze"));
}

// The ids of the lines of the filter with its date bounds written as `bounds`, in the list's order.
QList<qint64> linesOf(const QSqlDatabase &db, const DetailFilter &f, DateBounds bounds)
{
    const WhereClause w = detailWhere(f, RegionLimit{kAllRegions}, bounds);
    Query q(db,
            QStringLiteral("select iid from zf_fjsfmxb ") + w.sql + QStringLiteral(" order by ") +
                kDetailOrder,
            w.params);
    q.exec();
    QList<qint64> out;
    while (q.next())
        out << q.toLongLong(QStringLiteral("iid"));
    return out;
}

// PostgreSQL's generic plan of `sql` (the plan it keeps for a prepared statement whatever values
// come), run with `params` as the values.
QString genericPlan(const QSqlDatabase &db, QString sql, const Params &params)
{
    QStringList values;
    for (int i = 0; i < params.size(); ++i) {
        sql.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(params[i].first)),
                    QStringLiteral("$%1").arg(i + 1));
        QSqlField field(QString(), params[i].second.metaType());
        field.setValue(params[i].second);
        values << db.driver()->formatValue(field);
    }
    exec(db, QStringLiteral("set plan_cache_mode = force_generic_plan"));
    exec(db, QStringLiteral("prepare tv_plan as ") + sql);
    Query q(db, QStringLiteral("explain execute tv_plan(%1)").arg(values.join(QStringLiteral(", "))));
    q.exec();
    QStringList plan;
    while (q.next())
        plan << q.str(0);
    exec(db, QStringLiteral("deallocate tv_plan"));
    exec(db, QStringLiteral("reset plan_cache_mode"));
    return plan.join(QLatin1Char('\n'));
}

DetailFilter datesFilter(const QString &from, const QString &to, bool byCollectionDate = false)
{
    DetailFilterInput in;
    in.from = from;
    in.to = to;
    in.byCollectionDate = byCollectionDate;
    return parseDetailFilter(in);
}

// Runs `first` on the main connection in a transaction it keeps open, starts `second` on
// another seat (its own connection, on a thread), lets it reach the rows `first` holds, and
// then commits `first`. Returns the message `second` was refused with (empty: it went through).
QString interleave(tvtest::BillingEstate &e, const std::function<void(const QSqlDatabase &)> &first,
                   const std::function<void(const QSqlDatabase &)> &second)
{
    const QString seat = QStringLiteral("second_seat");
    QString refused;
    Transaction held(e.db);
    first(e.db);
    std::atomic<bool> started{false};
    std::thread other([&] {
        {
            QSqlDatabase db2 = e.dm.openSecondSeat(seat);
            started = true;
            try {
                second(db2);
            } catch (const Error &err) {
                refused = err.message();
            }
            forgetStatements(db2);
            db2.close();
        }
        QSqlDatabase::removeDatabase(seat);
    });
    // PostgreSQL: until the second seat waits for a row the first one holds. SQLite: the second
    // seat's write transaction waits for the first one's as soon as it starts.
    QDeadlineTimer deadline(20000);
    while (!started || !tvtest::anotherSeatWaits(e.db)) {
        if (deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    held.commit();
    other.join();
    return refused;
}

// `n` contracts in force in "东区", each with a unit and a monthly property fee of 100, and their lines
// for the current month as the generation writes them today.
void generateLongBook(const QSqlDatabase &db, int n)
{
    exec(db,
         QStringLiteral("insert into zf_htb (djh, htbh, htzt, khxm, ssqy) with recursive s(n) as (select 1 "
                        "union all select n + 1 from s where n < :n) select 'L' || cast(n as text), 'L' || "
                        "cast(n as text), '生效', '张三', '东区' from s"),
         {{QStringLiteral("n"), n}});
    exec(db, QStringLiteral("insert into zf_htfjbr (htbh, djh, fjbh, fjmc) select htbh, djh, 'U-' || htbh, '房' || "
                            "htbh from zf_htb where djh like 'L%'"));
    exec(db, QStringLiteral(
                 "insert into zf_myysb (djh, htbh, fymc, je, zqyf) select djh, htbh, '物业管理费', 100, 1 "
                 "from zf_htb where djh like 'L%'"));
    const QDate today = QDate::currentDate();
    tv::Operator op{
        QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("001"), kAllRegions, {kRightAll}};
    charges::generateReceivables(
        db, {QString::number(today.year()), QString::number(today.month()), QStringLiteral("否")}, op, today);
}

} // namespace

class TestChargeQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<QTimer> m_closePreviews; // the printers' previews close as they show

private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init()
    {
        tvtest::answerPrompts(QStringLiteral("yes"));
        ui::shownMessages().clear();
        m_closePreviews = tvtest::closeEveryModal<tv::report::TReportPreview>();
    }
    void cleanup() { m_closePreviews.reset(); }

    // The grid and the all-contract printers select the same lines for every filter box.
    void sharedFilter_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        const QStringList june{QStringLiteral("XZ1"), QStringLiteral("XZ2"), QStringLiteral("XZ3")};
        QTest::newRow("dates only") << QString() << QString() << june;
        QTest::newRow("unit prefix, any case") << "Edit1"
                                               << "a-10" << QStringList{"XZ1", "XZ2"};
        QTest::newRow("unit name prefix") << "Edit1"
                                          << "房B" << QStringList{"XZ3"};
        QTest::newRow("tenant exactly") << "Edit4"
                                        << "李四" << QStringList{"XZ3"};
        QTest::newRow("collection date: unpaid out") << "rb2"
                                                     << "" << QStringList{"XZ1"};
        QTest::newRow("year") << "Edit5"
                              << "2023" << QStringList{"XZ3"};
        QTest::newRow("year 0 is no condition") << "Edit5"
                                                << "0" << june;
        QTest::newRow("month") << "Edit6"
                               << "7" << QStringList{"XZ2"};
        QTest::newRow("not rent") << "ComboBox1"
                                  << "非租金" << QStringList{"XZ2", "XZ3"};
        QTest::newRow("fee name") << "ComboBox1"
                                  << "押金" << QStringList{"XZ3"};
        QTest::newRow("region") << "ComboBox2" << kWest << QStringList{"XZ3"};
        QTest::newRow("operator") << "ComboBox3"
                                  << "u2" << QStringList{"XZ2"};
        QTest::newRow("contract prefix") << "Edit7"
                                         << "ht2" << QStringList{"XZ3"};
        QTest::newRow("unpaid") << "ComboBox4"
                                << "否" << QStringList{"XZ2", "XZ3"};
        QTest::newRow("payment method") << "cbskfs"
                                        << "银行" << QStringList{"XZ3"};
        QTest::newRow("percent typed is literal") << "Edit1"
                                                  << "%" << QStringList{};
    }
    void sharedFilter()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        Estate e;
        e.addStandard();
        TFormsfmxcx s(e.db, e.local);
        setRange(s);
        if (box == QLatin1String("rb2"))
            s.rb2->setChecked(true);
        else if (auto *edit = s.findChild<QLineEdit *>(box))
            edit->setText(value);
        else if (auto *c = s.findChild<QComboBox *>(box))
            c->setCurrentText(value);
        s.BitBtn5Click();
        QCOMPARE(gridKeys(s), e.sortedNumbers(expected));
        Money sum;
        for (int r = 0; r < s.dbgrid3->rowCount(); ++r)
            sum += Money::fromDb(s.dbgrid3->value(r, QStringLiteral("ssje")));
        QCOMPARE(s.dbgrid3->footerAmount(QStringLiteral("ssje")), sum);
        if (expected.isEmpty())
            return;
        s.printSlips(SlipDoc::Slip, SlipScope::AllContracts);
        QCOMPARE(printedKeys(e.local), e.sortedNumbers(expected));
        QVERIFY(s.lastReport());
    }

    // Dates in the wrong order are refused, not answered with an empty list and a total of 0.
    void reversedDatesAreRefused()
    {
        Estate e;
        e.addStandard();
        TFormsfmxcx s(e.db, e.local);
        s.Edit2->setText(QStringLiteral("2024-06-30"));
        s.Edit3->setText(QStringLiteral("2024-06-01"));
        ui::shownMessages().clear();
        s.BitBtn5Click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("结束日期不能早于开始日期！")});
        setRange(s);
        s.BitBtn5Click();
        QCOMPARE(s.dbgrid3->rowCount(), 3);
    }

    // A filter the screen refuses puts the cursor in the field to correct.
    void refusalFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("from") << "2024-02-30"
                              << "2024-06-30"
                              << ""
                              << "" << "开始日期不是有效的日期（yyyy-MM-dd）！"
                              << "Edit2";
        QTest::newRow("to") << "2024-06-01"
                            << "2024-13-01"
                            << ""
                            << "" << "结束日期不是有效的日期（yyyy-MM-dd）！"
                            << "Edit3";
        QTest::newRow("reversed") << "2024-06-30"
                                  << "2024-06-01"
                                  << ""
                                  << "" << "结束日期不能早于开始日期！"
                                  << "Edit3";
        QTest::newRow("year") << "2024-06-01"
                              << "2024-06-30"
                              << "2x"
                              << "" << "费用所在年份必须是整数！"
                              << "Edit5";
        QTest::newRow("month") << "2024-06-01"
                               << "2024-06-30"
                               << ""
                               << "-1" << "费用所在月份必须是整数！"
                               << "Edit6";
    }
    void refusalFocus()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Estate e;
        TFormsfmxcx s(e.db, e.local);
        s.Edit2->setText(from);
        s.Edit3->setText(to);
        s.Edit5->setText(year);
        s.Edit6->setText(month);
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&s, [&] { s.BitBtn5->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, focus);
    }

    // An operator limited to a region sees and prints that region only, whatever the combo says.
    void regionLimit()
    {
        Estate e;
        e.addStandard();
        tvtest::loginAs(QStringLiteral("u2"), QStringLiteral("所有"), kWest);
        TFormsfmxcx s(e.db, e.local);
        QVERIFY(!s.ComboBox2->isEnabled());
        QCOMPARE(s.ComboBox2->currentText(), kWest);
        setRange(s);
        s.ComboBox2->setCurrentText(kEast);
        s.BitBtn5Click();
        QCOMPARE(gridKeys(s), e.sortedNumbers({QStringLiteral("XZ3")}));
    }

    // Ticks live in the screen: the ticked one-contract printer prints the first contract and
    // warns; the ticked all-contract printer prints both; nothing is stored on the lines.
    void ticksAcrossTwoContracts()
    {
        Estate e;
        e.addStandard();
        TFormsfmxcx s(e.db, e.local);
        setRange(s);
        s.BitBtn5Click();
        QCOMPARE(s.dbgrid3->rowCount(), 3);
        const int tick = s.dbgrid3->columnOfField(QStringLiteral("xz"));
        for (int r = 0; r < 3; ++r) {
            const QString z = s.dbgrid3->value(r, QStringLiteral("zdlsh")).toString();
            if (z != e.number(QStringLiteral("XZ1")))
                QVERIFY(s.dbgrid3->gridModel()->setData(s.dbgrid3->gridModel()->index(r, tick), Qt::Checked,
                                                        Qt::CheckStateRole));
        }
        s.printSlips(SlipDoc::Notice, SlipScope::TickedContract);
        QCOMPARE(printedKeys(e.local), e.sortedNumbers({QStringLiteral("XZ2")}));
        QVERIFY(ui::shownMessages().join(QLatin1Char('\n')).contains(QStringLiteral("HT1、HT2")));
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_khb")), 1);
        // The notice totals what is owed.
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select zje from tb_khb"))), 100.0_yuan);

        s.printSlips(SlipDoc::Slip, SlipScope::TickedContracts);
        QCOMPARE(printedKeys(e.local), e.sortedNumbers({QStringLiteral("XZ2"), QStringLiteral("XZ3")}));
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where sfxz = true")), 0);
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where zdjh is not null")), 0);

        // "全选" then one line off: the rest stays ticked, also after a refresh.
        s.cb1->setChecked(true);
        s.cb1Click();
        QCOMPARE(s.dbgrid3->value(0, QStringLiteral("xz")).toInt(), 1);
        s.setTicked(s.dbgrid3->value(0, QStringLiteral("iid")).toLongLong(), false);
        s.printSlips(SlipDoc::Slip, SlipScope::TickedContracts);
        QCOMPARE(printedKeys(e.local).size(), 2);
        // A new query drops the ticks: nothing is ticked, and the print says so.
        s.BitBtn5Click();
        ui::shownMessages().clear();
        s.printSlips(SlipDoc::Slip, SlipScope::TickedContracts);
        QCOMPARE(ui::shownMessages(), QStringList{kNothingTicked});
    }

    // Bills of six lines are numbered in the print tables in numeric order: bill 10 after 9.
    void billNumberingPast54Lines()
    {
        Estate e;
        for (int i = 0; i < 55; ++i) {
            Line l{QStringLiteral("XZ%1").arg(i + 100), QStringLiteral("HT1"), QStringLiteral("A-101"),
                   QStringLiteral("租金")};
            l.ssje = i % 2 ? 100 : 40;
            e.add(l);
        }
        const DetailFilter f = parseDetailFilter({});
        const SlipRun run = fillSlipTables(e.db, e.local, SlipDoc::Slip, SlipScope::AllContracts, f,
                                           RegionLimit{kAllRegions}, {}, QString(), QDate(2024, 7, 1));
        QCOMPARE(run.bills, 10);
        QCOMPARE(run.lines, 55);
        Query q(e.local, QStringLiteral("select zdjh, zje from tb_khb order by iid"));
        q.exec();
        QStringList keys;
        while (q.next()) {
            keys << q.str(0);
            // Each bill totals its own lines: six of 40 and 100 received, the last one 40.
            QCOMPARE(tvtest::amount(q.value(QStringLiteral("zje"))), keys.size() < 10 ? 420_yuan : 40_yuan); // 3 × 40 + 3 × 100
        }
        QStringList expected;
        for (int n = 1; n <= 10; ++n)
            expected << QStringLiteral("HT1_%1").arg(n);
        QCOMPARE(keys, expected);
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_mxb where zdjh = 'HT1_9'")), 6);
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_mxb where zdjh = 'HT1_10'")), 1);
        // The seventh line by id opens bill 2.
        QCOMPARE(scalar(e.local, QStringLiteral("select zdjh from tb_mxb where zdlsh = :z"),
                        {{QStringLiteral("z"), e.number(QStringLiteral("XZ106"))}})
                     .toString(),
                 QStringLiteral("HT1_2"));
        // The report shows a page per bill, bill 10 last.
        auto r = slipReport(e.local, SlipDoc::Slip);
        QCOMPARE(r->pageCount(), 10);
        // Each bill states its own total under its label: 420 on bills 1 to 9, 40 on bill 10.
        const QStringList bills = r->renderHtml();
        QCOMPARE(bills.size(), 10);
        for (int n = 0; n < 10; ++n) {
            QVERIFY(bills[n].contains(QStringLiteral("本单实收合计")));
            QVERIFY(bills[n].contains(n < 9 ? QStringLiteral("￥420.00") : QStringLiteral("￥40.00")));
            QVERIFY(bills[n].contains(n < 9 ? QStringLiteral("肆佰贰拾元整") : QStringLiteral("肆拾元整")));
            QVERIFY(!bills[n].contains(QStringLiteral("3820.00")));
        }
        // A notice lists what is owed (the 28 lines of 40 received) and totals each bill's own.
        fillSlipTables(e.db, e.local, SlipDoc::Notice, SlipScope::AllContracts, f, RegionLimit{kAllRegions},
                       {}, QString(), QDate(2024, 7, 1));
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_mxb")), 28);
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select zje from tb_khb where zdjh = 'HT1_1'"))),
                 360_yuan); // 6 × 60
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select zje from tb_khb where zdjh = 'HT1_5'"))),
                 240_yuan); // 4 × 60
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select sum(wsje) from tb_mxb"))), 1680_yuan); // 28 × 60
        // Not due yet on an earlier date: nothing to demand.
        fillSlipTables(e.db, e.local, SlipDoc::Notice, SlipScope::AllContracts, f, RegionLimit{kAllRegions},
                       {}, QString(), QDate(2024, 5, 31));
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_khb")), 0);
        // The line copy: months of a property fee in the description, 0 for year and month.
        Line p{QStringLiteral("XZ900"), QStringLiteral("HT2"), QStringLiteral("B-201"),
               QStringLiteral("物业管理费")};
        e.add(p);
        fillSlipTables(e.db, e.local, SlipDoc::Slip, SlipScope::Contract, f, RegionLimit{kAllRegions}, {},
                       QStringLiteral("HT2"));
        QCOMPARE(scalar(e.local, QStringLiteral("select bzsm from tb_mxb")).toString(),
                 QStringLiteral("月份数:3;note"));
        QCOMPARE(scalar(e.local, QStringLiteral("select dgfjbh from tb_khb")).toString(),
                 QStringLiteral("B-201"));
        // An other charge keeps its note, the item's name.
        e.add(Line{QStringLiteral("XZ901"), QStringLiteral("HT2"), QStringLiteral("B-201"), QStringLiteral("其它")});
        fillSlipTables(e.db, e.local, SlipDoc::Slip, SlipScope::Contract, f, RegionLimit{kAllRegions}, {},
                       QStringLiteral("HT2"));
        QCOMPARE(scalar(e.local, QStringLiteral("select bzsm from tb_mxb where zdlsh = :z"),
                        {{QStringLiteral("z"), e.number(QStringLiteral("XZ901"))}})
                     .toString(),
                 QStringLiteral("note"));
    }

    // A payment slip lists what the tenant paid: a deposit of 10,000 refunded in three parts
    // prints as the 10,000 collected, never with the refunds paid back beside it, whichever
    // way the lines are chosen; the bill's total is what its lines received, in figures and
    // capitals, as the page prints it. A dunning notice has nothing to ask of either.
    void slipsLeaveRefundsOut_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("doc");
        QTest::newRow("slip, one contract") << int(SlipScope::Contract) << int(SlipDoc::Slip);
        QTest::newRow("slip, ticked lines of one contract") << int(SlipScope::TickedContract) << int(SlipDoc::Slip);
        QTest::newRow("slip, all contracts") << int(SlipScope::AllContracts) << int(SlipDoc::Slip);
        QTest::newRow("slip, ticked lines of all contracts") << int(SlipScope::TickedContracts) << int(SlipDoc::Slip);
        QTest::newRow("notice, one contract") << int(SlipScope::Contract) << int(SlipDoc::Notice);
        QTest::newRow("notice, all contracts") << int(SlipScope::AllContracts) << int(SlipDoc::Notice);
    }
    void slipsLeaveRefundsOut()
    {
        QFETCH(int, scope);
        QFETCH(int, doc);
        Estate e;
        using billing::ChargeKind;
        const QString deposit = e.save(ChargeKind::Deposit, Estate::depositForm(QStringLiteral("10000")));
        for (double r : {3000.0, 2000.0, 3000.0})
            tvtest::refund(e.db, deposit, r);
        // June's rent: 600 due, 450 of it received.
        const QString rent =
            e.save(ChargeKind::Rent, Estate::rentForm(QStringLiteral("600"), QStringLiteral("450")));
        TickSet all;
        all.all = true;
        fillSlipTables(e.db, e.local, SlipDoc(doc), SlipScope(scope), parseDetailFilter({}),
                       RegionLimit{kAllRegions}, all, QStringLiteral("HT1"), QDate(2024, 7, 1));
        const bool slip = SlipDoc(doc) == SlipDoc::Slip;
        const QStringList printed = slip ? QStringList{deposit, rent} : QStringList{rent};
        QCOMPARE(printedKeys(e.local), printed);
        QCOMPARE(e.count(e.local, QStringLiteral("select count(*) from tb_khb")), 1);
        QCOMPARE(tvtest::amount(scalar(e.local, QStringLiteral("select zje from tb_khb"))), slip ? 10450_yuan : 150_yuan);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
        slipReport(e.local, SlipDoc(doc))->exportPdf(pdf);
        // TENVORA_KEEP_REPORTS=<folder> keeps the page, to be looked at.
        if (const QString keep = qEnvironmentVariable("TENVORA_KEEP_REPORTS"); !keep.isEmpty())
            QFile::copy(pdf, QStringLiteral("%1/slip-%2.pdf").arg(keep, QString::fromUtf8(QTest::currentDataTag())));
        const QString page = tvtest::pdfPageText(pdf);
        QVERIFY2(page.contains(slip ? QStringLiteral("本单实收合计 ￥10450.00 壹万零肆佰伍拾元整")
                                    : QStringLiteral("本单欠费合计 ￥150.00 壹佰伍拾元整")),
                 qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("-3000.00")) && !page.contains(QStringLiteral("-2000.00")),
                 qPrintable(page));
    }

    // Marking paid receives the unpaid rest (ssje = ysfje, wsje 0) on line and summary: a line
    // not collected is collected on the date, a collected line keeps its date and receives its
    // rest as a part payment; lines that owe nothing are refused. Marking unpaid takes it back
    // (ssje 0, wsje = ysfje) and clears the date.
    void markPaidAndUnpaid()
    {
        Estate e;
        Line unpaid{QStringLiteral("XZ1"), QStringLiteral("HT1"), QStringLiteral("A-101"),
                    QStringLiteral("物业管理费")};
        unpaid.ysfje = 300;
        const qint64 a = e.add(unpaid);
        Line part{QStringLiteral("XZ2"), QStringLiteral("HT1"), QStringLiteral("A-102"),
                  QStringLiteral("物业管理费")};
        part.ysfje = 200;
        part.ssje = 164.5;
        part.sfsk = QStringLiteral("是");
        part.sfrq = QDate(2024, 6, 2);
        const qint64 b = e.add(part);
        Line other{QStringLiteral("XZ3"), QStringLiteral("HT2"), QStringLiteral("B-201"),
                   QStringLiteral("租金")};
        const qint64 c = e.add(other);

        LineSet listed;
        listed.filter = parseDetailFilter({});
        // Every listed line that owes money.
        QCOMPARE(billing::markPaid(e.db, markedLines(e.db, listed), QDate(2024, 6, 20), e.op), 3);
        QCOMPARE(tvtest::amount(e.line(a, "ssje")), 300.0_yuan);
        QCOMPARE(tvtest::amount(e.line(a, "wsje")), 0.0_yuan);
        QCOMPARE(e.line(a, "skr").toString(), QStringLiteral("管理员"));
        QCOMPARE(toDate(e.line(a, "sfrq")), QDate(2024, 6, 20));
        QCOMPARE(tvtest::amount(e.summary("XZ1", "ssje")), 300.0_yuan);
        QCOMPARE(e.summary("XZ1", "sfsk").toString(), QStringLiteral("是"));
        QCOMPARE(tvtest::amount(e.line(c, "ssje")), 100.0_yuan);
        // The collected line keeps its date; its rest is a part payment of the marking's date.
        QCOMPARE(toDate(e.line(b, "sfrq")), QDate(2024, 6, 2));
        QCOMPARE(toDate(e.summary("XZ2", "sfrq")), QDate(2024, 6, 2));
        QCOMPARE(tvtest::amount(e.line(b, "ssje")), 200.0_yuan);
        QCOMPARE(tvtest::amount(e.summary("XZ2", "wsje")), 0.0_yuan);
        const Params doc{{QStringLiteral("z"), e.number(QStringLiteral("XZ2"))}};
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select hkje from x_hkbwy where qkdh = :z"), doc)), 35.5_yuan);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select drq from x_hkbwy where qkdh = :z"), doc)),
                 QDate(2024, 6, 20));

        // Ticked lines that owe nothing are refused as such, and nothing changes.
        LineSet ticked = listed;
        ticked.kind = LineSet::Ticked;
        ticked.ticks.set(b, true);
        const QString paidUp = tvtest::databaseDigest(e.db);
        QCOMPARE(tvtest::refusal([&] { billing::markPaid(e.db, markedLines(e.db, ticked), QDate(2024, 6, 21), e.op); }),
                 billing::kLinesPaidUpMessage);
        QCOMPARE(tvtest::databaseDigest(e.db), paidUp);

        // One line: refused when it owes nothing; unpaid clears the amounts and the date.
        LineSet one;
        one.kind = LineSet::One;
        one.iid = a;
        QCOMPARE(tvtest::refusal([&] { billing::markPaid(e.db, markedLines(e.db, one), QDate(2024, 6, 22), e.op); }),
                 billing::kLinePaidUpMessage);
        QCOMPARE(markLinesUnpaid(e.db, one, e.op), 1);
        QCOMPARE(tvtest::amount(e.line(a, "ssje")), 0.0_yuan);
        QCOMPARE(tvtest::amount(e.line(a, "wsje")), 300.0_yuan);
        QVERIFY(e.line(a, "sfrq").isNull());
        QCOMPARE(tvtest::amount(e.summary("XZ1", "wsje")), 300.0_yuan);
        QVERIFY(e.summary("XZ1", "sfrq").isNull());
        // A line with part payments cannot be set unpaid until they are taken back.
        one.iid = b;
        QVERIFY_THROWS_EXCEPTION(Error, markLinesUnpaid(e.db, one, e.op));
        QCOMPARE(e.line(b, "sfsk").toString(), QStringLiteral("是"));
        // Without the right nothing happens.
        Operator clerk = e.op;
        clerk.rights = {kRightAdd};
        one.iid = c;
        QVERIFY_THROWS_EXCEPTION(Error, markLinesUnpaid(e.db, one, clerk));
        QCOMPARE(tvtest::amount(e.line(c, "ssje")), 100.0_yuan);
    }

    // Deleting one line keeps the other lines of its document and their summary (less the
    // line's amounts); the last line takes the summary and the part payments with it.
    void deleteKeepsSiblings()
    {
        Estate e;
        Line l1{QStringLiteral("XZ1"), QStringLiteral("HT1"), QStringLiteral("A-101"),
                QStringLiteral("租金")};
        l1.ssje = 60;
        l1.sfsk = QStringLiteral("是");
        const qint64 a = e.add(l1);
        Line l2 = l1;
        l2.ysfje = 50;
        l2.ssje = 50;
        const qint64 b = e.add(l2);
        // A part payment row hanging on the document (this fixture's documents are rows with
        // fixed numbers; only the row's presence is read here, not the amounts it moved).
        exec(e.db, QStringLiteral("insert into x_hkb (qkdh, hkje) values (:z, 10)"),
             {{QStringLiteral("z"), e.number(QStringLiteral("XZ1"))}});
        Operator clerk = e.op;
        clerk.code = QStringLiteral("u2");
        QVERIFY_THROWS_EXCEPTION(Error, deleteChargeLine(e.db, a, clerk));
        deleteChargeLine(e.db, a, e.op);
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 1);
        QCOMPARE(tvtest::amount(e.summary("XZ1", "ysfje")), 50.0_yuan);
        QCOMPARE(tvtest::amount(e.summary("XZ1", "ssje")), 50.0_yuan);
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from x_hkb")), 1);
        deleteChargeLine(e.db, b, e.op);
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfhzb")), 0);
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from x_hkb")), 0);
        // A deposit with refunds stays.
        Line d{QStringLiteral("XZ5"), QStringLiteral("HT1"), QStringLiteral("A-101"), QStringLiteral("押金")};
        const qint64 dep = e.add(d);
        // A refund row on it, likewise.
        exec(e.db, QStringLiteral("insert into zf_yjtkb (djh, yjbh, je) values (:d, :r, 10)"),
             {{QStringLiteral("d"), e.number(QStringLiteral("XZ5"))}, {QStringLiteral("r"), e.number(QStringLiteral("XZ6"))}});
        QVERIFY_THROWS_EXCEPTION(Error, deleteChargeLine(e.db, dep, e.op));
    }

    // The date bounds are written so that a page of the list is read the cheaper way for the
    // share of the book the range holds, and every form selects exactly the same lines (in the
    // grid, its totals, the marking actions and the printers alike).
    void dateBounds_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("byCollectionDate");
        QTest::addColumn<bool>("wide");
        QTest::newRow("30 days of five years") << "2024-12-01"
                                               << "2024-12-31" << false << false;
        QTest::newRow("all but the first month") << "2020-02-01"
                                                 << "2024-12-31" << false << true;
        QTest::newRow("from only, most lines") << "2020-06-01" << QString() << false << true;
        QTest::newRow("to only, few lines") << QString() << "2020-01-20" << false << false;
        QTest::newRow("to only, most lines") << QString() << "2024-10-31" << false << true;
        QTest::newRow("to the first day, inclusive") << "2020-01-02"
                                                     << "2020-01-02" << false << false;
        QTest::newRow("no line in range") << "2030-01-01"
                                          << "2030-12-31" << false << false;
        QTest::newRow("collection date: no index, plain") << "2020-02-01"
                                                          << "2024-12-31" << true << false;
    }
    void dateBounds()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, byCollectionDate);
        QFETCH(bool, wide);
        Estate e;
        fillBook(e.db, 3000);
        const DetailFilter f = datesFilter(from, to, byCollectionDate);
        const DateBounds chosen = detailDateBounds(e.db, f);
        const DateBounds wideForm = isPostgres(e.db) ? DateBounds::Hidden : DateBounds::Likely;
        QCOMPARE(chosen, wide ? wideForm : DateBounds::Range);
        const QList<qint64> lines = linesOf(e.db, f, DateBounds::Range);
        QCOMPARE(linesOf(e.db, f, DateBounds::Likely), lines);
        QCOMPARE(linesOf(e.db, f, DateBounds::Hidden), lines);
        // The screen's grid: the same lines in the same order, the last page too.
        TGrid grid;
        grid.setColumns(TFormsfmxcx::gridColumns());
        grid.gridModel()->setPageSize(64);
        TFormsfmxcx::applyQuery(&grid, e.db, f, RegionLimit{kAllRegions}, {});
        QVERIFY2(grid.lastError().isEmpty(), qPrintable(grid.lastError()));
        QCOMPARE(grid.rowCount(), int(lines.size()));
        if (!lines.isEmpty())
            for (int r : {int(lines.size()) - 1, int(lines.size()) / 2, 0})
                QCOMPARE(grid.value(r, QStringLiteral("iid")).toLongLong(), lines[r]);
    }

    // A deep page of the list sorts no more than the date range when it is a small share of the
    // book (SQLite reads the range on the date index), and nothing when the range holds most
    // lines (it walks the index of the list's order). PostgreSQL's plan kept for the statement
    // (generic, whatever dates come) walks the order's index for a wide range too.
    void deepPagePlans_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("wide");
        QTest::newRow("30 days of five years") << "2024-12-01" << false;
        QTest::newRow("all but the first month") << "2020-02-01" << true;
    }
    void deepPagePlans()
    {
        QFETCH(QString, from);
        QFETCH(bool, wide);
        Estate e;
        fillBook(e.db, 20000);
        const DetailFilter f = datesFilter(from, QStringLiteral("2024-12-31"));
        TGrid grid;
        grid.setColumns(TFormsfmxcx::gridColumns());
        grid.gridModel()->setPageSize(64);
        TFormsfmxcx::applyQuery(&grid, e.db, f, RegionLimit{kAllRegions}, {});
        QVERIFY2(grid.lastError().isEmpty(), qPrintable(grid.lastError()));
        const int deep = grid.rowCount() - 100;
        QVERIFY(grid.value(deep, QStringLiteral("iid")).isValid());
        if (!isPostgres(e.db)) {
            const QString plan = grid.gridModel()->pagePlan(deep).join(QLatin1Char('\n'));
            if (wide) {
                QVERIFY2(!plan.contains(QLatin1String("TEMP B-TREE")), qPrintable(plan));
                QVERIFY2(plan.contains(QLatin1String("ix_zf_fjsfmxb_htbh")), qPrintable(plan));
            } else {
                QVERIFY2(plan.contains(QLatin1String("jzrq>? AND jzrq<?")), qPrintable(plan));
            }
            return;
        }
        // PostgreSQL: the generic plan of the page after a deep row, on the values of that row.
        QString sql = grid.gridModel()->statement(false) +
                      QStringLiteral(" and htbh >= :tv_k0 and (htbh > :tv_k0 or iid > :tv_k1) order by "
                                     "htbh, iid limit 64");
        Params params = grid.gridModel()->params();
        params << Param{QStringLiteral("tv_k0"), grid.value(deep, QStringLiteral("htbh"))}
               << Param{QStringLiteral("tv_k1"), grid.value(deep, QStringLiteral("iid"))};
        const QString plan = genericPlan(e.db, sql, params);
        if (wide) {
            QVERIFY2(plan.contains(QLatin1String("Index Scan using ix_zf_fjsfmxb_htbh")), qPrintable(plan));
            QVERIFY2(!plan.contains(QLatin1String("jzrq")) ||
                         !plan.contains(QLatin1String("Index Cond: ((jzrq")),
                     qPrintable(plan));
        } else {
            QVERIFY2(plan.contains(QLatin1String("ix_zf_fjsfmxb_jzrq")) ||
                         plan.contains(QLatin1String("ix_zf_fjsfmxb_entry")),
                     qPrintable(plan));
        }
    }

    // "全选" over a long list ticks every row the grid shows, also those read in later pages and
    // after a sort; one row unticked deep in the list stays unticked; the ticked-lines action
    // marks exactly the rows shown ticked.
    void tickAllOverALongList()
    {
        Estate e;
        generateLongBook(e.db, 620);
        TFormsfmxcx s(e.db, e.local);
        s.setRights(QStringLiteral("收费状态修改"));
        s.BitBtn5Click();
        QCOMPARE(s.dbgrid3->rowCount(), 620);
        s.cb1->setChecked(true);
        s.cb1Click();
        GridModel *m = s.dbgrid3->gridModel();
        const int tick = s.dbgrid3->columnOfField(QStringLiteral("xz"));
        const auto shown = [&](int r) {
            return m->data(m->index(r, tick), Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        for (int r = 0; r < 620; ++r)
            QVERIFY2(shown(r), qPrintable(QString::number(r)));
        QVERIFY(m->setData(m->index(560, tick), Qt::Unchecked, Qt::CheckStateRole));
        const qint64 off = s.dbgrid3->value(560, QStringLiteral("iid")).toLongLong();
        QVERIFY(!shown(560));
        QVERIFY(!s.ticks().isTicked(off));
        s.dbgrid3->setSortKeys({{QStringLiteral("fjbh"), Qt::DescendingOrder}});
        QSet<qint64> shownTicked;
        for (int r = 0; r < s.dbgrid3->rowCount(); ++r)
            if (shown(r))
                shownTicked << s.dbgrid3->value(r, QStringLiteral("iid")).toLongLong();
        QCOMPARE(shownTicked.size(), 619);
        QVERIFY(!shownTicked.contains(off));
        tvtest::onModal<TFormrqts>([](TFormrqts *d) { d->BitBtn1Click(); });
        s.N3->trigger();
        Query q(e.db, QStringLiteral("select iid from zf_fjsfmxb where sfsk = '是'"));
        q.exec();
        QSet<qint64> marked;
        while (q.next())
            marked << q.toLongLong(QStringLiteral("iid"));
        QCOMPARE(marked, shownTicked);
    }

    // Every action of the query on a line of another region is refused as such for a
    // region-limited operator and changes nothing; the sets take the own region's lines only.
    void actionsKeepToTheOperatorsRegion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("mark one paid") << "paid" << kNotYourRegionMessage;
        QTest::newRow("mark one unpaid") << "unpaid" << kNotYourRegionMessage;
        QTest::newRow("remark") << "remark" << kNotYourRegionMessage;
        QTest::newRow("delete") << "delete" << kNotYourRegionMessage;
        QTest::newRow("mark ticked paid") << "ticked paid" << QString();
        QTest::newRow("mark ticked unpaid") << "ticked unpaid" << QString();
        QTest::newRow("mark listed paid") << "listed paid" << QString();
    }
    void actionsKeepToTheOperatorsRegion()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        tvtest::BillingEstate e;
        billing::ChargeForm west = tvtest::BillingEstate::rentForm(QStringLiteral("1000"),
                                                                   QStringLiteral("0"), QStringLiteral("否"));
        west.htbh = QStringLiteral("HT2");
        west.ssqy = kWest;
        const QString unpaid = e.save(billing::ChargeKind::Rent, west);
        const QString paid = e.save(billing::ChargeKind::Rent, [&] {
            billing::ChargeForm f = tvtest::BillingEstate::rentForm();
            f.htbh = QStringLiteral("HT2");
            f.ssqy = kWest;
            return f;
        }());
        const auto iidOf = [&](const QString &z) {
            return scalar(e.db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z"),
                          {{QStringLiteral("z"), z}})
                .toLongLong();
        };
        Operator east = e.op;
        east.region = kEast;
        const QString before = tvtest::databaseDigest(e.db);
        LineSet set;
        set.filter = parseDetailFilter({});
        set.kind = action.startsWith(QLatin1String("ticked"))   ? LineSet::Ticked
                   : action.startsWith(QLatin1String("listed")) ? LineSet::Listed
                                                                : LineSet::One;
        set.iid = iidOf(action == QLatin1String("unpaid") ? paid : unpaid);
        set.ticks.set(iidOf(unpaid), true);
        set.ticks.set(iidOf(paid), true);
        const QDate day(2024, 6, 20);
        int changed = -1;
        try {
            if (action.endsWith(QLatin1String("unpaid")))
                changed = markLinesUnpaid(e.db, set, east);
            else if (action.endsWith(QLatin1String("paid")))
                changed = billing::markPaid(e.db, markedLines(e.db, set), day, east);
            else if (action == QLatin1String("remark"))
                setLineRemark(e.db, set.iid, QStringLiteral("x"), east);
            else
                deleteChargeLine(e.db, set.iid, east);
            QVERIFY2(message.isEmpty(), "accepted");
            QCOMPARE(changed, 0);
        } catch (const Error &err) {
            QCOMPARE(err.message(), message);
        }
        QCOMPARE(tvtest::databaseDigest(e.db), before);
    }

    // A cashier's bill is settled as a whole with its discount: its lines are not set unpaid
    // one by one (its summary holds the bill after the discount, and would end below zero);
    // the cashier voids the bill. Nothing changes.
    void cashierBillIsNotSetUnpaidByLine()
    {
        tvtest::BillingEstate e;
        exec(e.db, QStringLiteral("insert into zf_sfxmb (sfmc, sflx, dj) values ('卫生费', '卫生费', 15)"));
        const leasing::CashierUnit unit{QStringLiteral("A-101"), QStringLiteral("房A-101"), QString(), kEast,
                                        7};
        for (const char *amount : {"60", "40"}) {
            leasing::CashierLineForm f;
            f.item = QStringLiteral("卫生费");
            f.price = QStringLiteral("15");
            f.amount = QString::fromLatin1(amount);
            leasing::addCashierLine(e.db, e.dm.local(), unit, f, e.op, QDate(2024, 6, 1));
        }
        const QString bill =
            leasing::settleBill(e.db, e.dm.local(), QStringLiteral("A-101"), leasing::billFigures(e.db, e.dm.local(), QStringLiteral("A-101")),
                                {QStringLiteral("100"), QStringLiteral("10"), QStringLiteral("90")}, e.op,
                                QDate(2024, 6, 1))
                .zdlsh;
        QVERIFY(bill.startsWith(QLatin1String("SF")));
        const QString before = tvtest::databaseDigest(e.db);
        LineSet set;
        set.kind = LineSet::Ticked;
        set.filter = parseDetailFilter({});
        Query q(e.db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z order by iid"),
                {{QStringLiteral("z"), bill}});
        q.exec();
        while (q.next())
            set.ticks.set(q.toLongLong(QStringLiteral("iid")), true);
        QCOMPARE(set.ticks.flipped.size(), 2);
        try {
            markLinesUnpaid(e.db, set, e.op);
            QFAIL("set unpaid");
        } catch (const Error &err) {
            QVERIFY2(err.message().contains(bill), qPrintable(err.message()));
            QVERIFY2(err.message().contains(QStringLiteral("作废")), qPrintable(err.message()));
        }
        set.kind = LineSet::One;
        set.iid = *set.ticks.flipped.begin();
        QVERIFY_THROWS_EXCEPTION(Error, markLinesUnpaid(e.db, set, e.op));
        QCOMPARE(tvtest::databaseDigest(e.db), before);
        QCOMPARE(tvtest::amount(scalar(e.db, QStringLiteral("select ssje from zf_fjsfhzb where zdlsh = :z"),
                                       {{QStringLiteral("z"), bill}})),
                 90_yuan);
    }

    // Two seats on one line: the second seat's action waits for the first one's rows and then
    // decides on what the first one wrote. Marking paid twice receives the rest once; "mark
    // unpaid" after a part payment is refused; deleting the line after a part payment takes the
    // part payments with it.
    void twoSeatsOnOneLine_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refused");
        QTest::newRow("ticked paid, ticked paid") << "ticked paid"
                                                  << "ticked paid" << billing::kLinesPaidUpMessage;
        QTest::newRow("one paid, one paid") << "one paid"
                                            << "one paid" << QStringLiteral("本条记录已缴费了，不能再设置！");
        QTest::newRow("part payment, one unpaid") << "part payment"
                                                  << "one unpaid" << QStringLiteral("有还款记录");
        QTest::newRow("part payment, delete") << "part payment"
                                              << "delete" << QString();
        QTest::newRow("one unpaid, ticked paid") << "one unpaid"
                                                 << "ticked paid" << QString();
    }
    void twoSeatsOnOneLine()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, refused);
        tvtest::BillingEstate e;
        // A rent line of 1,000 collected in part: 600 received, 400 open.
        const QString z =
            e.save(billing::ChargeKind::Rent,
                   tvtest::BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString unpaid = e.save(billing::ChargeKind::Rent,
                                      tvtest::BillingEstate::rentForm(
                                          QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("否")));
        const bool onUnpaid = first == QLatin1String("one paid");
        const QString line = onUnpaid ? unpaid : z;
        const qint64 iid = scalar(e.db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z"),
                                  {{QStringLiteral("z"), line}})
                               .toLongLong();
        const QDate day(2024, 6, 20);
        const auto run = [&](const QString &action, const QSqlDatabase &db) {
            LineSet set;
            set.filter = parseDetailFilter({});
            set.kind = action.startsWith(QLatin1String("one")) ? LineSet::One : LineSet::Ticked;
            set.iid = iid;
            set.ticks.set(iid, true);
            if (action.endsWith(QLatin1String("unpaid")))
                markLinesUnpaid(db, set, e.op);
            else if (action.endsWith(QLatin1String("paid")))
                billing::markPaid(db, markedLines(db, set), day, e.op);
            else if (action == QLatin1String("delete"))
                deleteChargeLine(db, iid, e.op);
            else
                billing::addPartPayment(db, billing::ChargeKind::Rent, tvtest::shownLine(db, line),
                                        QStringLiteral("100"), {}, QStringLiteral("2024-06-05"), e.op);
        };
        const QString message = interleave(
            e, [&](const QSqlDatabase &db) { run(first, db); },
            [&](const QSqlDatabase &db) { run(second, db); });
        if (refused.isEmpty())
            QVERIFY2(message.isEmpty(), qPrintable(message));
        else
            QVERIFY2(message.contains(refused), qPrintable(message));

        const auto valueOf = [&](const char *table, const char *col) {
            return tvtest::amount(scalar(e.db,
                                         QStringLiteral("select coalesce(%1, 0) from %2 where zdlsh = :z")
                                             .arg(QLatin1String(col), QLatin1String(table)),
                                         {{QStringLiteral("z"), line}}));
        };
        const auto lineValue = [&](const char *col) { return valueOf("zf_fjsfmxb", col); };
        const auto summaryValue = [&](const char *col) { return valueOf("zf_fjsfhzb", col); };
        const Money parts = billing::partPaymentSum(e.db, billing::ChargeKind::Rent, line);
        if (second == QLatin1String("delete")) {
            for (const char *table : {"zf_fjsfmxb", "zf_fjsfhzb"})
                QCOMPARE(
                    scalar(
                        e.db,
                        QStringLiteral("select count(*) from %1 where zdlsh = :z").arg(QLatin1String(table)),
                        {{QStringLiteral("z"), line}})
                        .toInt(),
                    0);
            QCOMPARE(parts, 0_yuan);
            return;
        }
        // Line and summary agree; received + owed = due; the part payments are what they added.
        QCOMPARE(lineValue("ssje") + lineValue("wsje"), 1000.0_yuan);
        QCOMPARE(summaryValue("ssje"), lineValue("ssje"));
        QCOMPARE(summaryValue("wsje"), lineValue("wsje"));
        if (first == QLatin1String("ticked paid")) {
            QCOMPARE(lineValue("ssje"), 1000.0_yuan);
            QCOMPARE(parts, 400_yuan); // the rest, once
        } else if (first == QLatin1String("one paid")) {
            QCOMPARE(lineValue("ssje"), 1000.0_yuan);
            QCOMPARE(parts, 0_yuan);
        } else if (first == QLatin1String("part payment")) {
            QCOMPARE(lineValue("ssje"), 700.0_yuan);
            QCOMPARE(parts, 100_yuan);
        } else {
            // Set unpaid, then the second seat's tick receives the whole amount.
            QCOMPARE(lineValue("ssje"), 1000.0_yuan);
            QCOMPARE(parts, 0_yuan);
        }
    }

    // Each write action commits whole or changes nothing.
    void atomicActions()
    {
        Estate e;
        Line l1{QStringLiteral("XZ1"), QStringLiteral("HT1"), QStringLiteral("A-101"),
                QStringLiteral("租金")};
        l1.ssje = 60;
        l1.sfsk = QStringLiteral("是");
        const qint64 a = e.add(l1);
        Line l2{QStringLiteral("XZ2"), QStringLiteral("HT2"), QStringLiteral("B-201"),
                QStringLiteral("租金")};
        const qint64 b = e.add(l2);
        e.add(Line{QStringLiteral("XZ2"), QStringLiteral("HT2"), QStringLiteral("B-201"),
                   QStringLiteral("租金")});
        LineSet ticked;
        ticked.kind = LineSet::Ticked;
        ticked.filter = parseDetailFilter({});
        ticked.ticks.set(a, true);
        ticked.ticks.set(b, true);
        QVERIFY(tvtest::checkAllOrNothing(e.db,
                                          [&] { billing::markPaid(e.db, markedLines(e.db, ticked), QDate(2024, 6, 9), e.op); }) > 4);
        // XZ1 now has a part payment, which a line set unpaid must not keep: the second contract only.
        LineSet listed;
        DetailFilterInput second;
        second.htbh = QStringLiteral("HT2");
        listed.filter = parseDetailFilter(second);
        QVERIFY(tvtest::checkAllOrNothing(e.db, [&] { markLinesUnpaid(e.db, listed, e.op); }) > 2);
        QVERIFY(tvtest::checkAllOrNothing(e.db, [&] { deleteChargeLine(e.db, b, e.op); }) > 2);
        QVERIFY(tvtest::checkAllOrNothing(QList<QSqlDatabase>{e.local}, [&] {
                    fillSlipTables(e.db, e.local, SlipDoc::Notice, SlipScope::AllContracts, ticked.filter,
                                   RegionLimit{kAllRegions}, {}, QString());
                }) > 3);
    }

    // The screen's paid-state menu, the delete item and the list report, end to end.
    void screenActions()
    {
        Estate e;
        e.addStandard();
        TFormsfmxcx s(e.db, e.local);
        s.setRights(QStringLiteral("收费状态修改"));
        setRange(s);
        s.BitBtn5Click();
        s.dbgrid3->setCurrentRowIndex(1); // XZ2, unpaid
        QCOMPARE(s.dbgrid3->value(QStringLiteral("zdlsh")).toString(), e.number(QStringLiteral("XZ2")));
        tvtest::onModal<TFormrqts>([](TFormrqts *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("2024-06-15"));
            d->BitBtn1Click();
        });
        s.MenuItem1->trigger();
        QCOMPARE(scalar(e.db, QStringLiteral("select sfsk from zf_fjsfmxb where zdlsh = :z"),
                        {{QStringLiteral("z"), e.number(QStringLiteral("XZ2"))}})
                     .toString(),
                 QStringLiteral("是"));
        QCOMPARE(s.dbgrid3->rowCount(), 3);
        s.N4->trigger(); // every listed paid line unpaid, no question
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where sfsk = '是'")), 0);
        // Deleting is for admin only.
        tvtest::loginAs(QStringLiteral("u2"));
        s.dbgrid3->setCurrentRowIndex(0);
        s.qmwn1->trigger();
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 4);
        tvtest::loginAs(QStringLiteral("admin"));
        s.dbgrid3->setCurrentRowIndex(0);
        s.qmwn1->trigger();
        QCOMPARE(e.count(e.db, QStringLiteral("select count(*) from zf_fjsfmxb")), 3);
        QCOMPARE(s.dbgrid3->rowCount(), 2);
        // The list report totals the received amounts of the result.
        s.spSkinButton1Click();
        QVERIFY(s.lastReport());
        const QString text = s.lastReport()->paginate()->plainText();
        QVERIFY(text.contains(QStringLiteral("房A-102")));
        QVERIFY(text.contains(QStringLiteral("合计栏：0.00")));
        // A bad year box stops the query before anything changes.
        s.Edit5->setText(QStringLiteral("x1"));
        s.BitBtn5Click();
        QCOMPARE(s.dbgrid3->rowCount(), 2);
    }
};

QTEST_MAIN(TestChargeQuery)
#include "tst_chargequery.moc"
