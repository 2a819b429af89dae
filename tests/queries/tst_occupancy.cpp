// The letting and rent state by region: the month's rent owed and received with part
// payments, overdue rent of earlier periods (last December's lines in January), the units and
// areas let and free, the 30-day contract ends, the letting ratio, the region limit, and the
// local table rebuilt whole or not at all.
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "queries/data/occupancy.h"
#include "queries/occupancyscreen.h"
#include "support/estate.h"
#include "support/faultinject.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tv::queries;

namespace {

const QDate kToday(2025, 1, 20);

void addUnit(const QSqlDatabase &db, const QString &fjbh, const QString &region, const QString &state,
             const QVariant &area, const QDate &end = QDate())
{
    tv::exec(db,
             QStringLiteral(
                 "insert into zf_fjb (fjbh, fjmc, ssqy, fjzt, fjmj, htdqrq) values (:b, :b, :q, :z, :m, :d)"),
             {{QStringLiteral("b"), fjbh},
              {QStringLiteral("q"), region},
              {QStringLiteral("z"), state},
              {QStringLiteral("m"), area},
              {QStringLiteral("d"), end}});
}

// A line entered at its charge screen: `ssje` of `ysfje` collected at once (in part, or not at
// all when 0; `sfsk` names the intent: a line with money received is collected).
void addRent(const QSqlDatabase &db, const QString &region, int nf, int yf, double ysfje, double ssje,
             const QString &sfsk, const QString &fylx = QStringLiteral("租金"))
{
    QCOMPARE(sfsk == QStringLiteral("是"), ssje == ysfje);
    QVERIFY(!tvtest::enterLine(db, tvtest::LineSpec{.htbh = QStringLiteral("HT-") + region,
                                                    .fee = fylx,
                                                    .year = nf,
                                                    .month = yf,
                                                    .due = ysfje,
                                                    .received = ssje,
                                                    .region = region})
                 .isEmpty());
}

const QString kEast = QStringLiteral("东区"), kNorth = QStringLiteral("北区"),
              kSouth = QStringLiteral("南区"), kWest = QStringLiteral("西区");

// Queried for January 2025 on 2025-01-20.
void addFixture(const QSqlDatabase &db)
{
    const QString let = QStringLiteral("已租"), free = QStringLiteral("空闲");
    addUnit(db, QStringLiteral("E1"), kEast, let, 30, kToday.addDays(10));
    addUnit(db, QStringLiteral("E2"), kEast, let, 27, QDate(2024, 2, 29));                  // ended last year
    addUnit(db, QStringLiteral("E3"), kEast, QStringLiteral("预订"), 0, kToday.addDays(5)); // let, not 已租
    addUnit(db, QStringLiteral("E4"), kEast, free, 43);
    addUnit(db, QStringLiteral("E5"), kEast, let, QVariant(), kToday.addDays(31)); // beyond 30 days
    addUnit(db, QStringLiteral("W1"), kWest, free, 10);
    addUnit(db, QStringLiteral("W2"), kWest, free, 0);
    addUnit(db, QStringLiteral("N1"), kNorth, let, 1); // no end date
    addUnit(db, QStringLiteral("N2"), kNorth, free, 7);

    const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
    addRent(db, kEast, 2025, 1, 1000, 300, no); // a part payment
    addRent(db, kEast, 2025, 1, 500, 500, yes);
    addRent(db, kEast, 2024, 12, 1000, 400, no); // last December, part-paid: 600 overdue
    addRent(db, kEast, 2024, 12, 900, 900, yes);
    addRent(db, kEast, 2024, 1, 200, 0, no);  // a year ago, month not below 1: overdue all the same
    addRent(db, kEast, 2025, 2, 1000, 0, no); // later: neither
    addRent(db, kEast, 2025, 1, 99, 0, no, QStringLiteral("物业管理费"));
    addRent(db, kSouth, 2025, 1, 200, 0, no);
    addRent(db, kWest, 2023, 6, 50, 0, no);
}

QString opt(const std::optional<int> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}
QString opt(const std::optional<double> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

// region: owed/received/overdue/month's rent/30 days/let/free/let area/free area/ratio
QStringList describe(const QList<OccupancyRow> &rows)
{
    QStringList out;
    for (const OccupancyRow &r : rows)
        out << QStringLiteral("%1: %2/%3/%4/%5/%6/%7/%8/%9/%10/%11")
                   .arg(r.ssqy)
                   .arg(r.wsje.toString(), r.ysje.toString(), r.yqje.toString(), r.yszjje.toString())
                   .arg(r.dq30)
                   .arg(opt(r.fwyczsl), opt(r.fwwczsl), opt(r.yzmj), opt(r.wzmj), r.fwczl);
    return out;
}

QStringList localTable(const QSqlDatabase &local)
{
    tv::Query q(local,
                QStringLiteral("select nf, yf, ssqy, wsje, ysje, yqje, yszjje, dq30, fwyczsl, fwwczsl, "
                               "yzmj, wzmj, fwczl from zf_fzqkb order by ssqy"));
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 13; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
        out << cells.join(QLatin1Char('/'));
    }
    return out;
}

} // namespace

class TestOccupancy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void figuresOfTheMonth_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("rows");
        // January 2025: last December's part-paid line and last January's unpaid line are
        // overdue with what is still owed on them; the month's part payment counts as received.
        QTest::newRow("January") << 1 << tv::kAllRegions
                                 << QStringList{"东区: 700/800/800/1500/2/4/1/57/43/57%",
                                                "北区: 0/0/0/0/0/1/1/1/7/12%", "南区: 200/0/0/200/0/-/-/-/-/",
                                                "西区: 0/0/50/0/0/-/2/-/10/0%"};
        // February: January's open 700 joins the overdue rent.
        QTest::newRow("February") << 2 << tv::kAllRegions
                                  << QStringList{"东区: 1000/0/1500/1000/2/4/1/57/43/57%",
                                                 "北区: 0/0/0/0/0/1/1/1/7/12%", "南区: 0/0/200/0/0/-/-/-/-/",
                                                 "西区: 0/0/50/0/0/-/2/-/10/0%"};
        // A limited operator sees the own region only, though others have rent this month.
        QTest::newRow("region limit") << 1 << kNorth << QStringList{"北区: 0/0/0/0/0/1/1/1/7/12%"};
    }
    void figuresOfTheMonth()
    {
        QFETCH(int, month);
        QFETCH(QString, limit);
        QFETCH(QStringList, rows);
        tvtest::TestDataModule dm;
        addFixture(dm.db());
        QCOMPARE(describe(occupancyRows(dm.db(), 2025, month, tv::RegionLimit{limit}, kToday)), rows);
    }

    void lettingRatio_data()
    {
        QTest::addColumn<double>("let");
        QTest::addColumn<double>("free");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("57") << 57.0 << 43.0 << "57%";
        QTest::newRow("half to even down") << 1.0 << 7.0 << "12%"; // 0.125
        QTest::newRow("half to even up") << 3.0 << 5.0 << "38%";   // 0.375
        QTest::newRow("all free") << 0.0 << 10.0 << "0%";
        QTest::newRow("all let") << 5.0 << 0.0 << "100%";
        QTest::newRow("no area") << 0.0 << 0.0 << "";
    }
    void lettingRatio()
    {
        QFETCH(double, let);
        QFETCH(double, free);
        QFETCH(QString, ratio);
        QCOMPARE(tv::queries::lettingRatio(let, free), ratio);
    }

    void periodChecks_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message");
        QTest::newRow("no year") << ""
                                 << "1"
                                 << "年份不能为空！";
        QTest::newRow("no month") << "2025"
                                  << " "
                                  << "月份不能为空！";
        QTest::newRow("year not a number") << "20x5"
                                           << "1"
                                           << "年份必须是四位数的年份！";
        QTest::newRow("month 13") << "2025"
                                  << "13"
                                  << "月份必须是1到12的整数！";
    }
    void periodChecks()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, message);
        try {
            occupancyPeriod(year, month);
            QFAIL("accepted");
        } catch (const tv::Error &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void rebuildIsWhole()
    {
        tvtest::TestDataModule dm;
        addFixture(dm.db());
        // The rows of an earlier query go.
        tv::exec(dm.local(),
                 QStringLiteral("insert into zf_fzqkb (nf, yf, ssqy, wsje) values (2024, 6, :q, 5)"),
                 {{QStringLiteral("q"), kWest}});
        const int statements = tvtest::checkAllOrNothing(dm.local(), [&] {
            rebuildOccupancy(dm.db(), dm.local(), 2025, 1, tv::RegionLimit{tv::kAllRegions}, kToday);
        });
        QVERIFY(statements > 2);
        QCOMPARE(
            localTable(dm.local()),
            (QStringList{"2025/1/东区/700/800/800/1500/2/4/1/57/43/57%", "2025/1/北区/0/0/0/0/0/1/1/1/7/12%",
                         "2025/1/南区/200/0/0/200/0/-/-/-/-/-", "2025/1/西区/0/0/50/0/0/-/2/-/10/0%"}));
    }

    void screen()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        const QDate today = QDate::currentDate();
        addRent(dm.db(), kEast, today.year(), today.month(), 100, 40, QStringLiteral("否"));
        addRent(dm.db(), kWest, today.year(), today.month(), 10, 0, QStringLiteral("否"));
        tvtest::loginAs(QStringLiteral("op"), QStringLiteral("所有"), kEast);
        // Opened on the current month, already queried, within the region.
        TFormzcxxgl screen(dm.db(), dm.local());
        QCOMPARE(screen.Edit1->text(), QString::number(today.year()));
        QCOMPARE(screen.ComboBox1->currentText(), QString::number(today.month()));
        QCOMPARE(screen.dbgrid3->rowCount(), 1);
        QCOMPARE(screen.dbgrid3->value(0, QStringLiteral("ssqy")).toString(), kEast);
        QCOMPARE(tvtest::amount(screen.dbgrid3->value(0, QStringLiteral("wsje"))), 60.0_yuan);
        QCOMPARE(tvtest::amount(screen.dbgrid3->value(0, QStringLiteral("yszjje"))), 100.0_yuan);
        QCOMPARE(tv::ui::shownMessages(), QStringList());
        // An empty year is refused and the table stays.
        screen.Edit1->clear();
        screen.BitBtn5Click();
        QCOMPARE(tv::ui::shownMessages(), QStringList{QStringLiteral("年份不能为空！")});
        QCOMPARE(localTable(dm.local()).size(), 1);
        QCOMPARE(screen.dbgrid3->rowCount(), 1);
    }
};

QTEST_MAIN(TestOccupancy)
#include "tst_occupancy.moc"
