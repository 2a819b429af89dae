// The charge management screens offscreen: the filters as a table (the lines each lists, totals
// equal to the listed lines, the region limit), totals of the listed lines, the sub-list
// following the current row also by keyboard, refusals that change nothing, mark-paid of the
// ticked lines only, a part payment taken back from the screen, and the template designs.
#include "billingfixtures.h"

#include "billing/chargescreens.h"
#include "billing/collectdialogs.h"
#include "charges/data/generation.h"
#include "core/base/values.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "report/editor.h"
#include "report/preview.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "support/faultinject.h"
#include "support/modal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {
// The numbers 0 .. n - 1 as rows of a column i.
QString rowSeries(const QSqlDatabase &db, int n)
{
    return (isPostgres(db) ? QStringLiteral("generate_series(0, %1 - 1) as g(i)")
                           : QStringLiteral("(with recursive s(i) as (select 0 union all select i + 1 from s "
                                            "where i < %1 - 1) select i from s) g"))
        .arg(n);
}

QString panel(ChargeScreen &s, int i)
{
    return s.sb1->findChild<QLabel *>(QStringLiteral("sb1_%1").arg(i))->text();
}

// Charge lines over the eight years up to this one, as an office's book holds them: 2,000
// units, 40 % of the lines rent, the others property fees.
void fillRentBook(const QSqlDatabase &db, int lines)
{
    const int year = QDate::currentDate().year();
    const QString day = QStringLiteral("(i % 2920)");
    exec(db, QStringLiteral("insert into zf_fjsfmxb (zdlsh, htbh, fjbh, fkxm, ssqy, fylx, bzsm, nf, yf, jzrq, "
                            "ysfje, ssje, wsje, wtyjje, ytyjje, sfsk, skfs, czy) select 'XZ' || (i + 100000), "
                            "'HT' || (i % 2000), 'U' || (i % 2000), '租户' || (i % 2000), '东区', case when "
                            "i % 20 < 8 then '租金' else '物业管理费' end, '', :y0 + %1 / 365, 1 + (%1 % 365) / "
                            "31, %2, 1000, 0, 1000, 0, 0, '否', '现金', 'admin' from %3")
                 .arg(day, dialect::addDays(engineOf(db), QStringLiteral(":d0"), day), rowSeries(db, lines)),
         {{QStringLiteral("y0"), year - 7}, {QStringLiteral("d0"), QDate(year - 7, 1, 1)}});
}

// Sets the screen's filter controls from "control=value" pairs ("rb2" checks that button).
void setControls(ChargeScreen &s, const QStringList &settings)
{
    for (const QString &setting : settings) {
        const QString name = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (auto *rb = s.findChild<QRadioButton *>(name))
            rb->setChecked(true);
        else if (auto *edit = s.findChild<QLineEdit *>(name))
            edit->setText(value);
        else if (auto *box = s.findChild<QComboBox *>(name))
            box->setCurrentText(value);
        else
            QFAIL(qPrintable(QStringLiteral("no control ") + name));
    }
}
} // namespace

class TestChargeScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    void filtersListAndTotal_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("operatorRegion");
        QTest::addColumn<QStringList>("listed"); // names of the rent lines below
        const auto row = [&](const char *name, const QStringList &settings, const QStringList &listed,
                             const QString &region = kAllRegions) {
            QTest::newRow(name) << settings << region << listed;
        };
        row("nothing given", {}, {"r1", "r2", "r3", "r4"});
        row("year", {"Edit6=2024"}, {"r1", "r2", "r3"});
        row("month", {"cbyf=7"}, {"r2"});
        row("collected", {"ComboBox3=是"}, {"r1", "r2", "r4"});
        row("not collected", {"ComboBox3=否"}, {"r3"});
        row("part collected", {"ComboBox3=部分收款"}, {"r2"});
        row("payment method", {"cbskfs=银行"}, {"r2"});
        row("contract prefix, case-blind", {"Edit1=ht2"}, {"r3"});
        row("tenant, exactly", {"Edit4=李四"}, {"r3"});
        row("tenant, not a prefix", {"Edit4=李"}, {});
        row("entry dates", {"Edit2=2024-06-01", "Edit3=2024-06-30"}, {"r1", "r3"});
        row("collection dates", {"rb2", "Edit2=2024-06-01"}, {"r1", "r2"});
        row("region", {"ComboBox1=西区"}, {"r3"});
        row("operator", {"ComboBox2=nobody"}, {});
        row("region limit over the list", {"ComboBox1=西区"}, {"r1", "r2", "r4"}, tvtest::kEast);
    }

    // Each filter lists exactly its rent lines (never the fee or deposit lines), and the status
    // bar holds the totals of exactly the listed lines.
    void filtersListAndTotal()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, operatorRegion);
        QFETCH(QStringList, listed);
        BillingEstate e;
        QHash<QString, QString> names;
        ChargeForm f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("1000"));
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r1");
        f = BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("400"));
        f.yf = QStringLiteral("7");
        f.jzrq = QStringLiteral("2024-07-01");
        f.sfrq = QStringLiteral("2024-07-02");
        f.skfs = QStringLiteral("银行");
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r2");
        f = BillingEstate::rentForm(QStringLiteral("500"), QStringLiteral("0"), kNo);
        f.htbh = QStringLiteral("HT2");
        f.fkxm = QStringLiteral("李四");
        f.ssqy = tvtest::kWest;
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r3");
        f = BillingEstate::rentForm(QStringLiteral("800"), QStringLiteral("800"));
        f.nf = QStringLiteral("2023");
        f.jzrq = QStringLiteral("2023-06-01");
        f.sfrq = QStringLiteral("2023-06-02");
        names[e.save(ChargeKind::Rent, f)] = QStringLiteral("r4");
        e.save(ChargeKind::Property, BillingEstate::propertyForm());
        e.save(ChargeKind::Deposit, BillingEstate::depositForm());

        login().CurrentUserRegion = operatorRegion;
        TFormzjcx s(e.db, e.dm.local());
        QCOMPARE(s.ComboBox1->isEnabled(), operatorRegion == kAllRegions);
        s.yearEdit->clear();
        s.Edit2->setText(QString());
        s.Edit3->setText(QString());
        setControls(s, settings);
        s.BitBtn3->click();
        login().CurrentUserRegion = kAllRegions;
        QStringList shown;
        Money due, received, open;
        for (int r = 0; r < s.DBGrid1->rowCount(); ++r) {
            shown << names.value(s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString(),
                                 QStringLiteral("?"));
            due += tvtest::amount(s.DBGrid1->value(r, QStringLiteral("ysfje")));
            received += tvtest::amount(s.DBGrid1->value(r, QStringLiteral("ssje")));
            open += tvtest::amount(s.DBGrid1->value(r, QStringLiteral("wsje")));
        }
        shown.sort();
        QCOMPARE(shown, listed);
        QCOMPARE(panel(s, 1), formatAmount(due));
        QCOMPARE(panel(s, 3), formatAmount(received));
        QCOMPARE(panel(s, 5), formatAmount(open));
        // The aggregate a list without footer sums falls back to says the same.
        const ChargeTotals t = chargeTotals(e.db, s.filter(), RegionLimit{operatorRegion});
        QCOMPARE(t.lines, qint64(listed.size()));
        QCOMPARE(t.ysfje.toString(), formatAmount(due));
        QCOMPARE(t.wsje.toString(), formatAmount(open));
    }

    // The deposit screen's paid-state items: 是, 否, and the empty item for lines whose flag
    // is empty (none of the saved deposits here), never every line.
    // A date of the filter that is no date refuses the query and puts the cursor in it.
    void filterDateRefusalFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("message");
        QTest::newRow("from") << "Edit2" << "开始日期不是有效的日期（yyyy-MM-dd）！";
        QTest::newRow("to") << "Edit3" << "结束日期不是有效的日期（yyyy-MM-dd）！";
    }
    void filterDateRefusalFocus()
    {
        QFETCH(QString, control);
        QFETCH(QString, message);
        BillingEstate e;
        tvtest::answerPrompts();
        TFormzjcx s(e.db, e.dm.local());
        setControls(s, {control + QStringLiteral("=2024-02-30")});
        const tvtest::RefusalSeen seen = tvtest::refusalSeen(&s, [&] { s.BitBtn3->click(); });
        QCOMPARE(seen.messages, QStringList{message});
        QCOMPARE(seen.focus, control);
    }

    void depositPaidStates()
    {
        BillingEstate e;
        const QString yes = e.save(ChargeKind::Deposit, BillingEstate::depositForm());
        const QString no = e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("500"), kNo));
        TFormyjcx s(e.db, e.dm.local());
        s.yearEdit->clear();
        s.Edit2->setText(QString());
        s.Edit3->setText(QString());
        for (const auto &[item, listed] : {std::pair<QString, QStringList>{QStringLiteral("所有"), {yes, no}},
                                           {kYes, {yes}},
                                           {kNo, {no}},
                                           {QString(), {}}}) {
            s.ComboBox3->setCurrentIndex(s.ComboBox3->findText(item));
            QCOMPARE(s.ComboBox3->currentText(), item);
            s.BitBtn3->click();
            QStringList shown;
            for (int r = 0; r < s.DBGrid1->rowCount(); ++r)
                shown << s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString();
            shown.sort();
            QStringList expected = listed;
            expected.sort();
            QCOMPARE(shown, expected);
        }
    }

    void totalsAndSubListFollowRow()
    {
        BillingEstate e;
        const QString a =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        const QString b =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("500"), QStringLiteral("500")));
        e.save(ChargeKind::Deposit, BillingEstate::depositForm(QStringLiteral("3000")));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, b), QStringLiteral("0.5"), {},
                       QStringLiteral("2024-06-10"), e.op, tvtest::answer(true));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, a), QStringLiteral("100"), {},
                       QStringLiteral("2024-06-10"), e.op);
        TFormzjcx s(e.db, e.dm.local());
        s.yearEdit->setText(QStringLiteral("2024"));
        s.Edit2->setText(QString());
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 2);
        QCOMPARE(panel(s, 1), QStringLiteral("1500"));
        QCOMPARE(panel(s, 3), QStringLiteral("1200.5"));
        QCOMPARE(panel(s, 5), QStringLiteral("299.5"));
        // Moving by keyboard moves the key and the part payments with the row.
        s.DBGrid1->setFocus();
        s.DBGrid1->setCurrentRowIndex(0);
        const QString first = s.currentZdlsh();
        QCOMPARE(login().CurrentRowKey, first);
        QTest::keyClick(s.DBGrid1, Qt::Key_Down);
        const QString second = s.currentZdlsh();
        QVERIFY(second != first);
        QCOMPARE(login().CurrentRowKey, second);
        QCOMPARE(s.subGrid->rowCount(), 1);
        QCOMPARE(s.subGrid->value(0, QStringLiteral("qkdh")).toString(), second);
        // A filter that lists nothing gives zero totals.
        s.Edit1->setText(QStringLiteral("XX"));
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 0);
        QCOMPARE(panel(s, 1), QStringLiteral("0"));
    }

    // Deleting a part payment from the screen moves exactly its amount back; deleting a line
    // without the right is refused and changes nothing.
    void deletesAndRights()
    {
        BillingEstate e;
        const QString a =
            e.save(ChargeKind::Rent, BillingEstate::rentForm(QStringLiteral("1000"), QStringLiteral("600")));
        addPartPayment(e.db, ChargeKind::Rent, tvtest::shownLine(e.db, a), QStringLiteral("100.25"), {},
                       QStringLiteral("2024-06-10"), e.op);
        tvtest::answerPrompts();
        TFormzjcx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("新增保存"));
        s.Edit2->setText(QString());
        s.yearEdit->clear();
        s.BitBtn3->click();
        s.DBGrid1->setCurrentRowIndex(0);
        ui::shownMessages().clear();
        s.BitBtn6->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
        QCOMPARE(e.count(QStringLiteral("zf_fjsfmxb")), 1);
        s.memo()->setPlainText(QStringLiteral("所有"));
        s.subGrid->setCurrentRowIndex(0);
        s.subDelete->click();
        QCOMPARE(e.lineValue(a, QStringLiteral("ssje")), 600.0_yuan);
        QCOMPARE(e.summaryValue(a, QStringLiteral("wsje")), 400.0_yuan);
        QCOMPARE(e.count(QStringLiteral("x_hkb")), 0);
    }

    // Marking the ticked lines paid touches only those, ticks live in the screen only, and a
    // cancelled date prompt writes nothing.
    void markTickedPaid()
    {
        BillingEstate e;
        const QString a = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("100"),
                                                                                   QStringLiteral("0"), kNo));
        const QString b = e.save(ChargeKind::Property, BillingEstate::propertyForm(QStringLiteral("200"),
                                                                                   QStringLiteral("0"), kNo));
        tvtest::answerPrompts();
        TFormwycx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("收费状态修改"));
        s.Edit2->setText(QString());
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 2);
        s.setTicked(b, true);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->reject(); });
        s.N3->trigger();
        QCOMPARE(e.lineText(b, QStringLiteral("sfsk")), kNo);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->accept(); });
        s.setTicked(b, true);
        ui::shownMessages().clear();
        s.N3->trigger();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改成功！共1条记录设置为已缴清。")});
        QCOMPARE(e.lineText(b, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineValue(b, QStringLiteral("ssje")), 200.0_yuan);
        QCOMPARE(e.lineText(a, QStringLiteral("sfsk")), kNo);
        QCOMPARE(scalar(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where sfxz = :t"),
                        {{QStringLiteral("t"), true}})
                     .toInt(),
                 0);
    }

    // The rent screen over a book of several years, as an office keeps it: after an edit the
    // list is read again in its own order and the line the operator chose is current again,
    // with its sub-list, wherever it stood in a list sorted otherwise and longer than the rows
    // the view holds (its place counted off the window thread, as a long list's is).
    void currentLineKeptAfterAnEdit_data()
    {
        QTest::addColumn<double>("at");
        QTest::newRow("a third down") << 0.33;
        QTest::newRow("at 70 %") << 0.7;
        QTest::newRow("near the end") << 0.93;
    }
    void currentLineKeptAfterAnEdit()
    {
        QFETCH(double, at);
        BillingEstate e;
        fillRentBook(e.db, 60000);
        tvtest::answerPrompts();
        TFormzjcx s(e.db, e.local);
        s.memo()->setPlainText(QStringLiteral("所有"));
        s.DBGrid1->setWindowRows(400);
        s.DBGrid1->gridModel()->setThresholds({.asyncTotalsFrom = 500, .offThreadSortFrom = 500});
        s.resize(1366, 768);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.BitBtn3->click();
        const int lines = s.DBGrid1->rowCount();
        QVERIFY2(lines > 4 * s.DBGrid1->windowRows(), qPrintable(QString::number(lines)));
        s.DBGrid1->setSortKeys({{QStringLiteral("zdlsh"), Qt::AscendingOrder}});
        s.DBGrid1->gridModel()->waitForPlaces();
        s.DBGrid1->setCurrentRowIndex(int(lines * at)); // as a click on it does
        const QString chosen = s.DBGrid1->value(QStringLiteral("zdlsh")).toString();
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(login().CurrentRowKey, chosen);
        for (int edit = 0; edit < 2; ++edit) { // the second from the list read again
            tvtest::onModal<TFormxzzlje>([](TFormxzzlje *d) { d->reject(); });
            s.BitBtn5->click();
            s.DBGrid1->gridModel()->waitForPlaces();
            QTRY_VERIFY(!s.DBGrid1->gridModel()->placePending(s.DBGrid1->currentRowIndex()));
            QCOMPARE(s.DBGrid1->value(QStringLiteral("zdlsh")).toString(), chosen);
            QCOMPARE(login().CurrentRowKey, chosen);
            QCOMPARE(s.subGrid->params().value(0).second.toString(), chosen);
            // It stands at its row of the list in its own order.
            const int row = s.DBGrid1->currentRowIndex();
            QCOMPARE(s.DBGrid1->value(row, QStringLiteral("zdlsh")).toString(), chosen);
            if (row > 0)
                QVERIFY(s.DBGrid1->value(row - 1, QStringLiteral("zdlsh")).toString() != chosen);
        }
    }

    // "全选" over a list longer than the first pages ticks every row the grid shows, in every
    // page; a row unticked deep in the list stays unticked; the ticked-lines action marks
    // exactly the rows shown ticked.
    void tickAllOverALongList()
    {
        BillingEstate e;
        // 620 contracts in force with a monthly fee, as register rows in one statement (620
        // contract saves would make this test minutes long); their lines come from the generation.
        exec(e.db, QStringLiteral(
                       "insert into zf_htb (djh, htbh, htzt, khxm, ssqy) with recursive s(n) as (select 1 "
                       "union all select n + 1 from s where n < 620) select 'L' || cast(n as text), 'L' || "
                       "cast(n as text), '生效', '张三', '东区' from s"));
        exec(e.db, QStringLiteral("insert into zf_myysb (djh, htbh, fymc, je, zqyf) select djh, htbh, "
                                  "'物业管理费', 100, 1 from zf_htb where djh like 'L%'"));
        const QDate today = QDate::currentDate();
        charges::generateReceivables(
            e.db, {QString::number(today.year()), QString::number(today.month()), kNo}, e.op, today);
        tvtest::answerPrompts();
        TFormwycx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("收费状态修改"));
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 620);
        s.cb1->setChecked(true);
        s.cb1Click();
        GridModel *m = s.DBGrid1->gridModel();
        const int tick = s.DBGrid1->columnOfField(QStringLiteral("sfxz"));
        const auto shown = [&](int r) {
            return m->data(m->index(r, tick), Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        for (int r = 0; r < 620; ++r)
            QVERIFY2(shown(r), qPrintable(QString::number(r)));
        QVERIFY(m->setData(m->index(600, tick), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!shown(600));
        QStringList shownTicked;
        for (int r = 0; r < 620; ++r)
            if (shown(r))
                shownTicked << s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString();
        QCOMPARE(shownTicked.size(), 619);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->accept(); });
        s.N3->trigger();
        Query q(e.db, QStringLiteral("select zdlsh from zf_fjsfmxb where sfsk = :y order by zdlsh"),
                {{QStringLiteral("y"), kYes}});
        q.exec();
        QStringList marked;
        while (q.next())
            marked << q.str(0);
        shownTicked.sort();
        QCOMPARE(marked, shownTicked);
    }

    // The print items of the fee screen: the current line, every listed line in the grid's
    // order (also after a sort by a title), and the ticked lines of the first ticked line's
    // contract with a warning naming the others; what lands in the local print tables; a
    // failed fill leaves them as they were; nothing listed prints nothing.
    void feeNotices()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        // HT2 first, then two lines of HT1 (unit A-101 lists before B-201; June before July).
        ChargeForm f2 = BillingEstate::propertyForm(QStringLiteral("900"), QStringLiteral("0"), kNo);
        f2.htbh = QStringLiteral("HT2");
        f2.ssqy = tvtest::kWest;
        f2.fylx = QStringLiteral("空调费");
        const QString p2 = e.save(ChargeKind::Property, f2);
        ChargeForm f1 = BillingEstate::propertyForm();
        f1.yf = QStringLiteral("7");
        f1.bzsm = QStringLiteral("七月");
        const QString p1 = e.save(ChargeKind::Property, f1);
        ChargeForm f3 = BillingEstate::propertyForm(QStringLiteral("1500"), QStringLiteral("0"), kNo);
        f3.fylx = QStringLiteral("暖气费");
        f3.syfs = QStringLiteral("2");
        const QString p3 = e.save(ChargeKind::Property, f3);
        exec(local, QStringLiteral("insert into tb_khb (htbh) values ('old')"));
        tvtest::answerPrompts();
        // Every preview a print opens is closed at once; the checks read the notice the screen keeps.
        QTimer closePreviews;
        closePreviews.callOnTimeout([] {
            if (auto *p = qobject_cast<report::TReportPreview *>(QApplication::activeModalWidget()))
                p->close();
        });
        closePreviews.start(5);
        TFormwycx s(e.db, local);
        const auto localKeys = [&](const char *table) {
            QStringList keys;
            Query q(local, QStringLiteral("select zdlsh from %1 order by iid").arg(QLatin1String(table)));
            q.exec();
            while (q.next())
                keys << q.str(QStringLiteral("zdlsh"));
            return keys;
        };

        // Nothing listed yet, then an empty list: nothing printed, the tables untouched.
        s.N2->trigger();
        s.Edit1->setText(QStringLiteral("none"));
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 0);
        for (QAction *a : {s.N1, s.N2, s.N7, s.N8, s.N9, s.N10})
            a->trigger();
        QVERIFY(!s.lastNotice());
        QCOMPARE(scalar(local, QStringLiteral("select htbh from tb_khb")).toString(), QStringLiteral("old"));

        s.Edit1->clear();
        s.Edit2->setText(QString());
        s.BitBtn3->click();
        QCOMPARE(s.DBGrid1->rowCount(), 3);
        QCOMPARE(s.pop1->actions().size(), 6);
        QCOMPARE(s.pop1->actions().at(4)->isSeparator(), true);
        QCOMPARE(s.pop1->actions().at(0)->text(), QStringLiteral("单个打印缴款单"));
        QCOMPARE(s.pop2->actions().at(2)->text(), QStringLiteral("选择多行打印(单个合同号多个收费项打印)"));
        QCOMPARE(s.pop2->actions().at(4)->isSeparator(), true);

        // Every listed line, in the grid's order, with the fee screen's columns.
        s.N2->trigger();
        QStringList shown;
        for (int r = 0; r < s.DBGrid1->rowCount(); ++r)
            shown << s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString();
        QCOMPARE(localKeys("zf_fjsfmxb"), shown);
        QCOMPARE(localKeys("zf_fjsfmxb"), (QStringList{p3, p1, p2}));
        QCOMPARE(s.lastNotice()->templateName(), QStringLiteral("wyfdy"));
        QCOMPARE(s.lastNotice()->pageCount(), 3);
        {
            Query q(local, QStringLiteral("select * from zf_fjsfmxb where zdlsh = :z"),
                    {{QStringLiteral("z"), p3}});
            q.exec();
            QVERIFY(q.next());
            QCOMPARE(q.value(QStringLiteral("sl")).toDouble(), 120.0);
            QCOMPARE(q.value(QStringLiteral("dj")).toDouble(), 8.0);
            QCOMPARE(q.value(QStringLiteral("syfs")).toDouble(), 2.0);
            QCOMPARE(tvtest::amount(q.value(QStringLiteral("ysfje"))), 1500.0_yuan);
            QCOMPARE(tvtest::amount(q.value(QStringLiteral("ssje"))), 0.0_yuan);
            QCOMPARE(q.value(QStringLiteral("dgfjbh")).toString(), QStringLiteral("A-101;A-102"));
            QCOMPARE(q.value(QStringLiteral("yf")).toInt(), 6);
            QVERIFY(q.value(QStringLiteral("sfrq")).isNull());
            QCOMPARE(q.value(QStringLiteral("sgdh")).toString(), QString());
            // Fee lines carry no readings or multiplier.
            QVERIFY(q.value(QStringLiteral("bl")).isNull());
            QVERIFY(q.value(QStringLiteral("bzsm")).isNull());
        }
        QCOMPARE(toDate(scalar(local, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), p1}})),
                 QDate(2024, 6, 2));
        const QString html = s.lastNotice()->renderHtml().join(QString());
        QVERIFY(html.contains(QStringLiteral("1500")));
        QVERIFY(html.contains(QStringLiteral("<td align=\"right\">2</td>")));

        // A title sort: the batch follows it; the dunning notices leave out the paid-up p1.
        // The current line alone.
        s.DBGrid1->gridModel()->setSortKeys({{QStringLiteral("ysfje"), Qt::DescendingOrder}});
        s.N9->trigger();
        QCOMPARE(localKeys("zf_fjsfmxb"), (QStringList{p3, p2}));
        QCOMPARE(s.lastNotice()->templateName(), QStringLiteral("wyfdyc"));
        QCOMPARE(
            scalar(local, QStringLiteral("select count(*) from zf_fjsfmxb where sfrq is not null")).toInt(),
            0);
        s.DBGrid1->setCurrentRowIndex(2);
        s.N1->trigger();
        QCOMPARE(localKeys("zf_fjsfmxb"), QStringList{p2});

        // Ticks on both contracts, HT2's ticked first by the operator: HT1 lists first.
        s.setTicked(p2, true);
        s.setTicked(p1, true);
        s.setTicked(p3, true);
        s.DBGrid1->gridModel()->setSortKeys({});
        ui::shownMessages().clear();
        s.N7->trigger();
        QCOMPARE(ui::shownMessages(),
                 QStringList{QStringLiteral("钩选的行属于2个合同（HT1、HT2），只打印合同HT1的费用！")});
        QCOMPARE(s.lastNotice()->templateName(), QStringLiteral("zhdy_wy"));
        QCOMPARE(localKeys("tb_mxb"), (QStringList{p3, p1}));
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_khb")).toInt(), 1);
        QCOMPARE(scalar(local, QStringLiteral("select htbh from tb_khb")).toString(), QStringLiteral("HT1"));
        QCOMPARE(scalar(local, QStringLiteral("select djh from tb_khb")).toString(), p3);
        // The slip states what was received: p1's 2880 (p3 is unpaid).
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 2880.0_yuan);
        QCOMPARE(scalar(local, QStringLiteral("select syfs from tb_mxb where zdlsh = :z"),
                        {{QStringLiteral("z"), p3}})
                     .toDouble(),
                 2.0);
        QCOMPARE(scalar(local, QStringLiteral("select bzsm from tb_mxb where zdlsh = :z"),
                        {{QStringLiteral("z"), p1}})
                     .toString(),
                 QStringLiteral("七月"));
        QCOMPARE(s.lastNotice()->pageCount(), 1);
        // The dunning notice asks for what is owed; one contract ticked: no warning.
        s.setTicked(p2, false);
        ui::shownMessages().clear();
        s.N10->trigger();
        QVERIFY(ui::shownMessages().isEmpty());
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 1500.0_yuan);
        QCOMPARE(s.lastNotice()->templateName(), QStringLiteral("zhdy_wyc"));

        // The fills are whole: a failing statement leaves the print tables as they were.
        QVERIFY(tvtest::checkAllOrNothing(
                    local, [&] { s.N9->trigger(); }, &tvtest::injectedFailureShown) > 2);
        QVERIFY(tvtest::checkAllOrNothing(
                    local, [&] { s.N7->trigger(); }, &tvtest::injectedFailureShown) > 2);

        // Each template lays out its lines (the PDFs kept under TENVORA_TEST_OUTPUT when set).
        const QString out = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        if (!out.isEmpty()) {
            const QList<QPair<QAction *, QString>> items{{s.N2, QStringLiteral("wyfdy")},
                                                         {s.N9, QStringLiteral("wyfdyc")},
                                                         {s.N7, QStringLiteral("zhdy_wy")},
                                                         {s.N10, QStringLiteral("zhdy_wyc")}};
            for (const auto &[item, name] : items) {
                item->trigger();
                s.lastNotice()->exportPdf(out + QLatin1Char('/') + name + QStringLiteral(".pdf"));
            }
        }
    }

    // The design items of the area-fee screen open the template editor on their own template,
    // and only for an operator with the right to edit.
    void templateDesigns()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        TFormwycx s(e.db, e.dm.local());
        const QList<std::pair<std::function<void()>, QString>> items{
            {[&] { s.designButton->click(); }, QStringLiteral("zjdy_hwy")},
            {[&] { s.N6->trigger(); }, QStringLiteral("wyfdy")},
            {[&] { s.N13->trigger(); }, QStringLiteral("zhdy_wy")},
            {[&] { s.N11->trigger(); }, QStringLiteral("wyfdyc")},
            {[&] { s.N5->trigger(); }, QStringLiteral("zhdy_wyc")}};
        s.memo()->setPlainText(QStringLiteral("修改删除"));
        for (const auto &[act, name] : items) {
            QString title;
            tvtest::onModal<report::TReportEditor>([&](report::TReportEditor *d) {
                title = d->windowTitle();
                d->reject();
            });
            act();
            QCOMPARE(title, QStringLiteral("报表设计 - ") + name);
        }
        s.memo()->setPlainText(QStringLiteral("新增保存"));
        ui::shownMessages().clear();
        s.N13->trigger();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("您没有此权限！")});
    }
};

QTEST_MAIN(TestChargeScreens)
#include "tst_chargescreens.moc"
