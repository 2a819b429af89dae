// The utility and other-charge management screens offscreen: which lines each lists and the
// totals of the listed lines, collecting a metered line, marking ticked other charges paid,
// deleting, and the payment slips and dunning notices of the listed and ticked lines.
#include "utilityfixtures.h"

#include "charges/chargedialogs.h"
#include "charges/chargescreens.h"
#include "billing/notices.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/statusbar.h"
#include "core/ui/ui.h"
#include "support/pdftext.h"
#include "support/modal.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using namespace tv::billing;
using namespace tv::charges;
using tvtest::BillingEstate;

namespace {

QString panel(ChargeScreen &s, int i)
{
    return s.sb1->findChild<QLabel *>(QStringLiteral("sb1_%1").arg(i))->text();
}

// Every line of every kind: a metered line of each contract, rent, property, an other charge
// and a line generated from a contract's own fee.
struct Lines {
    QString power1, power2, rent, property, other, generated;
    explicit Lines(BillingEstate &e)
    {
        power1 = e.save(ChargeKind::Utility, tvtest::utilityForm());
        ChargeForm f = tvtest::utilityForm(QStringLiteral("50"), kYes);
        f.htbh = QStringLiteral("HT2");
        f.ssqy = tvtest::kWest;
        f.fylx = QStringLiteral("水费(商业用水)");
        f.wsje = QStringLiteral("280");
        f.sfrq = QStringLiteral("2024-06-15");
        power2 = e.save(ChargeKind::Utility, f);
        rent = e.save(ChargeKind::Rent, BillingEstate::rentForm());
        property = e.save(ChargeKind::Property, BillingEstate::propertyForm());
        ChargeForm o = tvtest::otherForm(QStringLiteral("300"), kYes);
        o.nf = QStringLiteral("2023");
        other = e.save(ChargeKind::Other, o);
        // The contract's own monthly "卫生费" of 120, generated for June.
        tvtest::addFeeLine(e.db, QStringLiteral("HT1"), QStringLiteral("HT1"), QStringLiteral("卫生费"), 120, 1,
                           QStringLiteral("2024-06-01"), QStringLiteral("2024-06-30"));
        QCOMPARE(tvtest::generate(e.db, 2024, 6, false, QDate(2024, 6, 1)).written, 1);
        generated = tvtest::lineOf(e.db, QStringLiteral("HT1"), QStringLiteral("卫生费"), 2024, 6);
    }
};

void listAll(ChargeScreen &s)
{
    s.Edit2->setText(QString());
    s.Edit3->setText(QString());
    s.monthBox->setCurrentText(QStringLiteral("所有"));
    s.yearEdit->clear();
    s.BitBtn3->click();
}

QStringList listed(ChargeScreen &s)
{
    QStringList z;
    for (int r = 0; r < s.DBGrid1->rowCount(); ++r)
        z << s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString();
    std::sort(z.begin(), z.end());
    return z;
}

QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// The labels of a printed page ("单号：") with nothing after them in their cell.
QStringList labelsWithoutValue(const QString &html)
{
    static const QRegularExpression empty(QStringLiteral("([\\x{4e00}-\\x{9fff}]+)：\\s*</td>"));
    QStringList found;
    for (auto it = empty.globalMatch(html); it.hasNext();)
        found << it.next().captured(1);
    return found;
}
} // namespace

class TestChargesScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Each screen lists its own lines only, with the totals of what it lists.
    void listsAndTotals()
    {
        BillingEstate e;
        const Lines l(e);
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, e.dm.local());
        QCOMPARE(s.Edit2->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(s.monthBox->currentText(), QString::number(QDate::currentDate().month()));
        listAll(s);
        QCOMPARE(listed(s), sorted({l.power1, l.power2}));
        QCOMPARE(panel(s, 1), QStringLiteral("660"));
        QCOMPARE(panel(s, 3), QStringLiteral("50"));
        QCOMPARE(panel(s, 5), QStringLiteral("610"));
        s.ComboBox5->setCurrentText(QStringLiteral("水费(商业用水)"));
        s.BitBtn3->click();
        QCOMPARE(listed(s), QStringList{l.power2});
        s.ComboBox5->setCurrentText(QStringLiteral("所有"));
        s.ComboBox3->setCurrentText(QStringLiteral("部分收款"));
        s.BitBtn3->click();
        QCOMPARE(listed(s), QStringList{l.power2});

        Tformqtsfcx o(e.db, e.dm.local());
        QCOMPARE(o.DBGrid1->objectName(), QStringLiteral("dbgrid3"));
        listAll(o);
        QCOMPARE(listed(o), sorted({l.other, l.generated}));
        QCOMPARE(panel(o, 0), QStringLiteral("总实收金额："));
        QCOMPARE(panel(o, 1), QStringLiteral("300"));
        o.yearEdit->setText(QStringLiteral("2024"));
        o.BitBtn3->click();
        QCOMPARE(listed(o), QStringList{l.generated});
        QCOMPARE(panel(o, 1), QStringLiteral("0"));
    }

    // "收水电气费" shows the stored line, lets the operator change only how and when it was
    // paid, and a part payment on an unpaid line is refused.
    void collectMeteredLine()
    {
        BillingEstate e;
        const QString z = e.save(ChargeKind::Utility, tvtest::utilityForm());
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, e.dm.local());
        s.memo()->setPlainText(QStringLiteral("新增保存"));
        listAll(s);
        s.DBGrid1->setCurrentRowIndex(0);
        ui::shownMessages().clear();
        s.subAdd->click();
        QCOMPARE(ui::shownMessages(),
                 QStringList{QStringLiteral("请先收租金(点击软件界面上的“收水电气费”按钮！)")});
        bool checked = false;
        tvtest::onModal<TFormxzsdq>([&](TFormxzsdq *d) {
            QCOMPARE(d->Edit8->text(), QStringLiteral("1200"));
            QCOMPARE(d->Edit15r->text(), QStringLiteral("1350"));
            QCOMPARE(d->ebl->text(), QStringLiteral("2"));
            QCOMPARE(d->Edit7->text(), QStringLiteral("330"));
            QCOMPARE(d->ewsje->text(), QStringLiteral("330"));
            QVERIFY(d->Edit8->isReadOnly() && d->Edit15r->isReadOnly() && d->Edit16->isReadOnly() &&
                    d->ebl->isReadOnly() && d->Edit7->isReadOnly());
            QVERIFY(!d->ComboBox6->isEnabled() && !d->essje->isReadOnly());
            d->essje->setText(QStringLiteral("330"));
            QCOMPARE(d->ewsje->text(), QStringLiteral("0"));
            d->ComboBox5->setCurrentText(kYes);
            d->Edit17->setText(QStringLiteral("2024-06-25"));
            d->BitBtn2->click();
            checked = true;
        });
        s.collectButton->click();
        QVERIFY(checked);
        QCOMPARE(e.lineText(z, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineValue(z, QStringLiteral("ssje")), 330.0_yuan);
        QCOMPARE(e.summaryValue(z, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(login().CurrentRowKey, z);
        QCOMPARE(s.currentZdlsh(), z);
    }

    // The utility and the other-charge dialog follow the paid flag as every collect dialog
    // does: 是 fills an empty 收费日期 with today, 否 clears it, a date already there stays; a
    // line collected that way saves with that date.
    void collectionDateFollowsThePaidFlag_data()
    {
        QTest::addColumn<ChargeKind>("kind");
        QTest::newRow("utility") << ChargeKind::Utility;
        QTest::newRow("other charge") << ChargeKind::Other;
    }
    void collectionDateFollowsThePaidFlag()
    {
        QFETCH(ChargeKind, kind);
        BillingEstate e;
        const bool utility = kind == ChargeKind::Utility;
        const QString z = e.save(kind, utility ? tvtest::utilityForm() : tvtest::otherForm());
        tvtest::answerPrompts();
        TFormxzsdq u(e.db, e.dm.local());
        TFormxzqtsf o(e.db, e.dm.local());
        CollectDialog &d = utility ? static_cast<CollectDialog &>(u) : o;
        DateField *date = utility ? u.Edit17 : o.Edit15;
        // A metered line is collected through "收水电气费", an other charge whole through "修改".
        d.openStored(tvtest::lineRecord(e.db, z), utility ? SaveMode::Collect : SaveMode::Edit);
        QVERIFY(date->isEmpty());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        d.ComboBox5->setCurrentText(kYes);
        QCOMPARE(date->text(), today);
        d.ComboBox5->setCurrentText(kNo);
        QCOMPARE(date->text(), QString());
        date->setText(QStringLiteral("2024-06-02"));
        d.ComboBox5->setCurrentText(kYes);
        QCOMPARE(date->text(), QStringLiteral("2024-06-02"));
        d.ComboBox5->setCurrentText(kNo);
        d.ComboBox5->setCurrentText(kYes);
        QCOMPARE(date->text(), today);

        if (utility)
            d.essje->setText(QStringLiteral("330"));
        ui::shownMessages().clear();
        d.BitBtn2->click();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改保存成功！")});
        QCOMPARE(e.lineText(z, QStringLiteral("sfsk")), kYes);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), z}})),
                 QDate::currentDate());
    }

    // "批量确认已收款" marks the ticked lines only, after the question and the date; deleting
    // a line removes its summary.
    void otherMarkPaidAndDelete()
    {
        BillingEstate e;
        const Lines l(e);
        tvtest::answerPrompts();
        Tformqtsfcx o(e.db, e.dm.local());
        o.memo()->setPlainText(QStringLiteral("收费状态修改"));
        listAll(o);
        o.setTicked(l.generated, true);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) { p->reject(); });
        o.BitBtn8->click();
        QCOMPARE(e.lineText(l.generated, QStringLiteral("sfsk")), kNo);
        o.setTicked(l.generated, true);
        tvtest::onModal<TFormrqts>([](TFormrqts *p) {
            p->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("2024-06-30"));
            p->accept();
        });
        ui::shownMessages().clear();
        o.BitBtn8->click();
        QCOMPARE(ui::shownMessages(), (QStringList{QStringLiteral("您确定钩选好的记录，批量确认已收款吗"),
                                                   QStringLiteral("修改成功！共1条记录设置为已缴清。")}));
        QCOMPARE(e.lineText(l.generated, QStringLiteral("sfsk")), kYes);
        QCOMPARE(e.lineValue(l.generated, QStringLiteral("ssje")), 120.0_yuan);
        QCOMPARE(e.summaryValue(l.generated, QStringLiteral("wsje")), 0.0_yuan);
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), l.generated}})),
                 QDate(2024, 6, 30));
        // The already-paid other line was not ticked and is untouched.
        QCOMPARE(toDate(scalar(e.db, QStringLiteral("select sfrq from zf_fjsfmxb where zdlsh = :z"),
                               {{QStringLiteral("z"), l.other}})),
                 QDate(2024, 5, 10));

        o.memo()->setPlainText(QStringLiteral("修改删除"));
        listAll(o);
        const int before = e.count(QStringLiteral("zf_fjsfhzb"));
        for (int r = 0; r < o.DBGrid1->rowCount(); ++r)
            if (o.DBGrid1->value(r, QStringLiteral("zdlsh")).toString() == l.other)
                o.DBGrid1->setCurrentRowIndex(r);
        o.BitBtn6->click();
        QCOMPARE(e.count(QStringLiteral("zf_fjsfhzb")), before - 1);
        QCOMPARE(listed(o), QStringList{l.generated});
    }

    // Notices: a batch line print copies every listed line (a dunning notice without a
    // collection date); a per-contract print takes the ticked lines of the first ticked
    // line's contract only, under one header with their total.
    void notices()
    {
        BillingEstate e;
        const Lines l(e);
        const QString power3 = e.save(ChargeKind::Utility, tvtest::utilityForm(QStringLiteral("30"), kYes));
        const QSqlDatabase local = e.dm.local();
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, local);
        listAll(s);
        QCOMPARE(s.DBGrid1->rowCount(), 3);
        const RegionLimit all{kAllRegions};
        auto slip = lineNotice(e.db, local, {ChargeKind::Utility, s.lastFilter(), all, {}}, std::nullopt,
                               Notice::Slip);
        QVERIFY(slip);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_fjsfmxb")).toInt(), 3);
        QCOMPARE(slip->pageCount(), 3);
        QCOMPARE(
            scalar(local, QStringLiteral("select count(*) from zf_fjsfmxb where sfrq is not null")).toInt(),
            2);
        auto dunning = lineNotice(e.db, local, {ChargeKind::Utility, s.lastFilter(), all, {}},
                                  QStringList{l.power1}, Notice::Dunning);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_fjsfmxb")).toInt(), 1);
        QCOMPARE(scalar(local, QStringLiteral("select dgfjbh from zf_fjsfmxb")).toString(),
                 QStringLiteral("A-101;A-102"));
        QVERIFY(dunning->renderHtml().join(QString()).contains(QStringLiteral("1350")));

        // Ticks on both contracts: HT1 comes first in the list's order.
        auto perContract = contractNotice(e.db, local, {ChargeKind::Utility, s.lastFilter(), all, {}},
                                          {l.power2, power3, l.power1}, Notice::Slip, QDate(2024, 7, 1))
                               .report;
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_khb")).toInt(), 1);
        QCOMPARE(scalar(local, QStringLiteral("select htbh from tb_khb")).toString(), QStringLiteral("HT1"));
        // The slip's total is what was received over its lines (0 + 30), in figures and capitals.
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 30.0_yuan);
        const QString slipText = perContract->renderHtml().join(QString());
        // The per-contract slip has no bill number (nor a payee on a notice): no label stands
        // there without its value.
        QCOMPARE(labelsWithoutValue(slipText), QStringList{});
        QVERIFY(!slipText.contains(QStringLiteral("单号：")));
        QVERIFY(slipText.contains(QStringLiteral("实收合计")));
        QVERIFY(slipText.contains(QStringLiteral("￥30.00")));
        QVERIFY(slipText.contains(QStringLiteral("叁拾元整")));
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_mxb")).toInt(), 2);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_mxb where htbh <> 'HT1'")).toInt(), 0);
        QCOMPARE(perContract->pageCount(), 1);
        auto owed = contractNotice(e.db, local, {ChargeKind::Utility, s.lastFilter(), all, {}},
                                   {l.power1, power3}, Notice::Dunning, QDate(2024, 7, 1))
                        .report;
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 630.0_yuan);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select sum(wsje) from tb_mxb"))), 630.0_yuan);
        QCOMPARE(labelsWithoutValue(owed->renderHtml().join(QString())).join(u','), QString());
        // Nothing ticked: empty tables, an empty notice.
        contractNotice(e.db, local, {ChargeKind::Utility, s.lastFilter(), all, {}}, {}, Notice::Slip);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_khb")).toInt(), 0);

        Tformqtsfcx o(e.db, local);
        listAll(o);
        // The footer sums what is receivable, the status bar what was received: each says which.
        QCOMPARE(o.DBGrid1->footerText(o.DBGrid1->columnOfField(QStringLiteral("zdlsh"))),
                 QStringLiteral("应收金额合计:"));
        QCOMPARE(o.sb1->caption(0), QStringLiteral("总实收金额："));
        auto other =
            lineNotice(e.db, local, {ChargeKind::Other, o.lastFilter(), all, {}}, std::nullopt, Notice::Slip);
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from zf_fjsfmxb")).toInt(), 2);
        auto otherContract = contractNotice(e.db, local, {ChargeKind::Other, o.lastFilter(), all, {}},
                                            {l.other, l.generated}, Notice::Dunning, QDate(2024, 7, 1))
                                 .report;
        // The paid other charge is not dunned; the generated line owes its 120.
        QCOMPARE(scalar(local, QStringLiteral("select zdlsh from tb_mxb")).toString(), l.generated);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 120.0_yuan);
        QCOMPARE(labelsWithoutValue(otherContract->renderHtml().join(QString())), QStringList{});

        // Every template renders; the PDFs are kept under TENVORA_TEST_OUTPUT when it is set.
        QTemporaryDir dir(qEnvironmentVariable("TENVORA_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/notices-XXXXXX"));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TENVORA_TEST_OUTPUT"));
        const QList<QPair<QString, report::Report *>> reports{
            {QStringLiteral("sdqdy"), slip.get()},       {QStringLiteral("sdqdyc"), dunning.get()},
            {QStringLiteral("zhdy"), perContract.get()}, {QStringLiteral("zhdyc"), owed.get()},
            {QStringLiteral("qtdy"), other.get()},       {QStringLiteral("zhdy_qtc"), otherContract.get()}};
        for (const auto &r : reports) {
            QCOMPARE(r.second->templateName(), r.first);
            r.second->exportPdf(dir.filePath(r.first + QStringLiteral(".pdf")));
        }
        for (const char *name : {"qtdyc", "zhdy_qt"}) {
            report::Report r;
            r.load(QString::fromLatin1(name));
        }
    }

    // A dunning notice, per line or per contract, lists only the lines that owe money by its
    // date and demands what each still owes; a slip of the same lines states what was received.
    void dunningNoticesDemandWhatIsOwed()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        // HT1, June 2024: unpaid 330, partly paid (1000 + 300 received of 1534.50), paid up;
        // October 2024: unpaid, not yet due on 2024-07-01.
        const QString unpaid = e.save(ChargeKind::Utility, tvtest::utilityForm());
        ChargeForm part = tvtest::utilityForm(QStringLiteral("1300"), kYes);
        part.ysfje = QStringLiteral("1534.5");
        part.wsje = QStringLiteral("234.5");
        const QString partly = e.save(ChargeKind::Utility, part);
        const QString paid = e.save(ChargeKind::Utility, tvtest::utilityForm(QStringLiteral("330"), kYes));
        ChargeForm later = tvtest::utilityForm();
        later.yf = QStringLiteral("10");
        const QString notYetDue = e.save(ChargeKind::Utility, later);
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, local);
        listAll(s);
        QCOMPARE(s.DBGrid1->rowCount(), 4);
        const NoticeSource src{ChargeKind::Utility, s.lastFilter(), RegionLimit{kAllRegions}, {}};
        const QDate on(2024, 7, 1);

        auto lines = lineNotice(e.db, local, src, std::nullopt, Notice::Dunning, on);
        QVERIFY(lines);
        QCOMPARE(lines->pageCount(), 2);
        Query q(local, QStringLiteral("select zdlsh, wsje from zf_fjsfmxb order by iid"));
        q.exec();
        QMap<QString, double> owed;
        while (q.next())
            owed.insert(q.str(QStringLiteral("zdlsh")), q.toDouble(QStringLiteral("wsje")));
        QCOMPARE(owed, (QMap<QString, double>{{unpaid, 330.0}, {partly, 234.5}}));
        const QString text = lines->renderHtml().join(QString());
        QVERIFY(text.contains(QStringLiteral("￥234.50")));
        QVERIFY(text.contains(QStringLiteral("贰佰叁拾肆元伍角整")));
        QVERIFY(!text.contains(QStringLiteral("壹仟伍佰叁拾肆元伍角整")));
        // A paid-up line alone, or one not yet due: no notice.
        QVERIFY(!lineNotice(e.db, local, src, QStringList{paid}, Notice::Dunning, on));
        QVERIFY(!lineNotice(e.db, local, src, QStringList{notYetDue}, Notice::Dunning, on));
        QVERIFY(lineNotice(e.db, local, src, QStringList{notYetDue}, Notice::Dunning, QDate(2024, 10, 1)));
        // The screen says so rather than doing nothing.
        for (int r = 0; r < s.DBGrid1->rowCount(); ++r)
            if (s.DBGrid1->value(r, QStringLiteral("zdlsh")).toString() == paid)
                s.DBGrid1->setCurrentRowIndex(r);
        QCOMPARE(s.DBGrid1->value(QStringLiteral("zdlsh")).toString(), paid);
        ui::shownMessages().clear();
        s.N8->trigger();
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("本条记录没有到期未缴的费用，不需要打印催款单！")});

        const QStringList all{unpaid, partly, paid, notYetDue};
        auto notice = contractNotice(e.db, local, src, all, Notice::Dunning, on).report;
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_mxb")).toInt(), 2);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 564.5_yuan);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select sum(wsje) from tb_mxb"))), 564.5_yuan);
        QVERIFY(notice->renderHtml().join(QString()).contains(QStringLiteral("伍佰陆拾肆元伍角整")));

        auto slip = contractNotice(e.db, local, src, all, Notice::Slip, on).report;
        QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_mxb")).toInt(), 4);
        QCOMPARE(tvtest::amount(scalar(local, QStringLiteral("select zje from tb_khb"))), 1630.0_yuan);
        const QString slipText = slip->renderHtml().join(QString());
        QVERIFY(slipText.contains(QStringLiteral("￥1630.00")));
        QVERIFY(slipText.contains(QStringLiteral("壹仟陆佰叁拾元整")));
    }

    // A line's payment slip states what the line still owes, in figures and capitals, under
    // "应缴金额": what is left after the part received, nothing for a line paid up; the
    // receivable stays in its own column (the page read back from the PDF).
    void lineSlipsStateWhatIsOwed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ChargeForm>("form");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("owed");
        QTest::newRow("utility, 250 of 330 received")
            << int(ChargeKind::Utility) << tvtest::utilityForm(QStringLiteral("250"), kYes) << "330.00"
            << "应缴金额 ￥80.00 捌拾元整";
        QTest::newRow("fee by area, 2000 of 2880 received")
            << int(ChargeKind::Property)
            << BillingEstate::propertyForm(QStringLiteral("2880"), QStringLiteral("2000"), kYes) << "2880.00"
            << "应缴金额 ￥880.00 捌佰捌拾元整";
        QTest::newRow("other charge, owed") << int(ChargeKind::Other) << tvtest::otherForm(QStringLiteral("300"))
                                            << "300.00" << "应缴金额 ￥300.00 叁佰元整";
        QTest::newRow("other charge, paid") << int(ChargeKind::Other)
                                            << tvtest::otherForm(QStringLiteral("300"), kYes) << "300.00"
                                            << "应缴金额 ￥0.00 零元整";
    }
    void lineSlipsStateWhatIsOwed()
    {
        QFETCH(int, kind);
        QFETCH(ChargeForm, form);
        QFETCH(QString, due);
        QFETCH(QString, owed);
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        const QString line = e.save(ChargeKind(kind), form);
        auto slip = lineNotice(e.db, local, {ChargeKind(kind), {}, RegionLimit{kAllRegions}, {}}, QStringList{line},
                               Notice::Slip);
        QVERIFY(slip);
        QTemporaryDir dir(qEnvironmentVariable("TENVORA_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/owed-XXXXXX"));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TENVORA_TEST_OUTPUT"));
        const QString pdf = dir.filePath(slip->templateName() + QStringLiteral(".pdf"));
        slip->exportPdf(pdf);
        const QString page = tvtest::pdfPageText(pdf);
        QVERIFY2(page.contains(owed), qPrintable(page));
        QVERIFY2(page.contains(due), qPrintable(page));
    }

    // A six-line bill whose lines carry remarks of about 40 characters stays on one sheet,
    // slip and notice (the PDFs are kept under TENVORA_TEST_OUTPUT when it is set).
    void longRemarksFitTheSheet()
    {
        BillingEstate e;
        const QSqlDatabase local = e.dm.local();
        QStringList keys;
        for (int i = 0; i < 6; ++i) {
            ChargeForm f = tvtest::utilityForm(QStringLiteral("100"), kYes);
            f.bzsm = QStringLiteral("本月电表读数经双方现场核对确认无误，含公共区域分摊用电量及线路损耗第%1项").arg(i + 1);
            keys << e.save(ChargeKind::Utility, f);
        }
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, local);
        listAll(s);
        const NoticeSource src{ChargeKind::Utility, s.lastFilter(), RegionLimit{kAllRegions}, {}};
        QTemporaryDir dir(qEnvironmentVariable("TENVORA_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/remarks-XXXXXX"));
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("TENVORA_TEST_OUTPUT"));
        for (const Notice n : {Notice::Slip, Notice::Dunning}) {
            auto r = contractNotice(e.db, local, src, keys, n, QDate(2024, 7, 1)).report;
            QCOMPARE(scalar(local, QStringLiteral("select count(*) from tb_mxb")).toInt(), 6);
            QCOMPARE(r->pageCount(), 1);
            r->exportPdf(dir.filePath(r->templateName() + QStringLiteral("-remarks.pdf")));
        }
    }

    // The screens and dialogs lay out at an office screen's size (pictures kept under
    // TENVORA_TEST_OUTPUT when it is set).
    void layouts()
    {
        BillingEstate e;
        const Lines l(e);
        tvtest::answerPrompts();
        TFormsdqcx s(e.db, e.dm.local());
        Tformqtsfcx o(e.db, e.dm.local());
        TFormxzsdq d(e.db, e.dm.local());
        TFormxzqtsf q(e.db, e.dm.local());
        d.openNew();
        q.openNew();
        listAll(s);
        listAll(o);
        const QString out = qEnvironmentVariable("TENVORA_TEST_OUTPUT");
        const QList<QPair<QString, QWidget *>> shown{{QStringLiteral("TFormsdqcx"), &s},
                                                     {QStringLiteral("Tformqtsfcx"), &o},
                                                     {QStringLiteral("TFormxzsdq"), &d},
                                                     {QStringLiteral("TFormxzqtsf"), &q}};
        for (const auto &w : shown) {
            if (qobject_cast<ChargeScreen *>(w.second))
                w.second->resize(1280, 720);
            w.second->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.second));
            // The deferred layouts settle before the picture is taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            const QPixmap p = w.second->grab();
            QVERIFY(!p.isNull());
            if (!out.isEmpty())
                p.save(out + QLatin1Char('/') + w.first + QStringLiteral(".png"));
            w.second->hide();
        }
    }
};

QTEST_MAIN(TestChargesScreens)
#include "tst_chargesscreens.moc"
