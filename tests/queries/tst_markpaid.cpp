// Marking lines paid from every screen that does it (the property and utility screens' three
// menu items, the other-charge screen's "批量确认已收款", the charge query's three items), on
// a line not collected, a line collected in part and a line that owes nothing: each screen
// marks the same way.
#include "charges/utilityfixtures.h"

#include "billing/chargescreens.h"
#include "billing/data/chargestore.h"
#include "charges/chargescreens.h"
#include "core/base/values.h"
#include "core/data/db.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "queries/chargequeryscreen.h"
#include "support/faultinject.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {

const QDate kMarkDay(2024, 6, 20);

// Answers the charge-date prompt with kMarkDay whenever one is shown while it lives.
class DatePromptAnswer {
public:
    DatePromptAnswer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto *p = qobject_cast<TFormrqts *>(QApplication::activeModalWidget())) {
                p->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(kMarkDay.toString(Qt::ISODate));
                p->BitBtn1Click();
            }
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// The line a case marks: its kind, its part-payment table and the form it is saved from.
struct CaseLine {
    ChargeKind kind;
    QString due, received, paid;
};

CaseLine caseLine(const QString &screen, const QString &state)
{
    // The query marks rent lines; the fee screens their own kind's.
    const ChargeKind kind = screen == QLatin1String("property") ? ChargeKind::Property
                            : screen == QLatin1String("utility") ? ChargeKind::Utility
                            : screen == QLatin1String("other")   ? ChargeKind::Other
                                                                 : ChargeKind::Rent;
    const QString due = kind == ChargeKind::Utility ? QStringLiteral("330") : QStringLiteral("10000");
    if (state == QLatin1String("unpaid"))
        return {kind, due, QStringLiteral("0"), kNo};
    if (state == QLatin1String("part"))
        return {kind, due, kind == ChargeKind::Utility ? QStringLiteral("100") : QStringLiteral("500"), kYes};
    return {kind, due, due, kYes};
}

QString saveLine(BillingEstate &e, const CaseLine &c)
{
    ChargeForm f;
    switch (c.kind) {
    case ChargeKind::Property:
        f = BillingEstate::propertyForm(c.due, c.received, c.paid);
        break;
    case ChargeKind::Utility:
        f = tvtest::utilityForm(c.received, c.paid);
        break;
    case ChargeKind::Other:
        f = tvtest::otherForm(c.due, c.paid);
        break;
    default:
        f = BillingEstate::rentForm(c.due, c.received, c.paid);
        break;
    }
    if (c.paid == kNo)
        f.skr.clear();
    return e.save(c.kind, f);
}

QVariant valueOf(const BillingEstate &e, const char *table, const QString &z, const char *column)
{
    return scalar(e.db,
                  QStringLiteral("select %1 from %2 where zdlsh = :z").arg(QLatin1String(column), QLatin1String(table)),
                  {{QStringLiteral("z"), z}});
}

// Runs the screen's mark-paid item on the line: "current", "listed" or "ticked".
void markOnScreen(BillingEstate &e, const QString &screen, const QString &scope, const QString &z)
{
    tvtest::answerPrompts();
    ui::shownMessages().clear();
    DatePromptAnswer dates;
    if (screen == QLatin1String("query")) {
        queries::TFormsfmxcx s(e.db, e.local);
        s.setRights(QStringLiteral("收费状态修改"));
        s.Edit2->setText(QStringLiteral("2024-06-01"));
        s.Edit3->setText(QStringLiteral("2024-06-30"));
        s.BitBtn5Click();
        QCOMPARE(s.dbgrid3->rowCount(), 1);
        s.dbgrid3->setCurrentRowIndex(0);
        const qint64 iid = s.dbgrid3->value(QStringLiteral("iid")).toLongLong();
        if (scope == QLatin1String("current"))
            s.MenuItem1->trigger();
        else if (scope == QLatin1String("listed"))
            s.MenuItem2->trigger();
        else {
            s.setTicked(iid, true);
            s.N3->trigger();
        }
        return;
    }
    std::unique_ptr<ChargeScreen> s;
    if (screen == QLatin1String("property"))
        s = std::make_unique<TFormwycx>(e.db, e.local);
    else if (screen == QLatin1String("utility"))
        s = std::make_unique<charges::TFormsdqcx>(e.db, e.local);
    else
        s = std::make_unique<charges::Tformqtsfcx>(e.db, e.local);
    s->memo()->setPlainText(QStringLiteral("收费状态修改"));
    s->Edit2->setText(QString());
    s->Edit3->setText(QString());
    s->monthBox->setCurrentText(QStringLiteral("所有"));
    s->yearEdit->clear();
    s->BitBtn3->click();
    QCOMPARE(s->DBGrid1->rowCount(), 1);
    s->DBGrid1->setCurrentRowIndex(0);
    if (screen == QLatin1String("other")) {
        s->setTicked(z, true);
        s->BitBtn8->click();
    } else if (scope == QLatin1String("current"))
        s->MenuItem1->trigger();
    else if (scope == QLatin1String("listed"))
        s->MenuItem2->trigger();
    else {
        s->setTicked(z, true);
        s->N3->trigger();
    }
}

} // namespace

class TestMarkPaid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // One rule on every screen: a line not collected becomes collected on the date, the
    // operator its payee, its amount received; a line collected in part keeps its collection
    // date and payee and receives its rest as a part payment dated on the date; a line that
    // owes nothing is refused with a message saying so, and nothing changes.
    void oneRuleOnEveryScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("state");
        const QStringList states{QStringLiteral("unpaid"), QStringLiteral("part"), QStringLiteral("paid")};
        for (const char *screen : {"property", "utility", "query"})
            for (const char *scope : {"current", "listed", "ticked"})
                for (const QString &state : states)
                    QTest::addRow("%s %s %s", screen, scope, qPrintable(state))
                        << QString::fromLatin1(screen) << QString::fromLatin1(scope) << state;
        // Other charges are received whole when collected: never in part.
        QTest::addRow("other ticked unpaid") << "other" << "ticked" << "unpaid";
        QTest::addRow("other ticked paid") << "other" << "ticked" << "paid";
    }
    void oneRuleOnEveryScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, scope);
        QFETCH(QString, state);
        BillingEstate e;
        const CaseLine c = caseLine(screen, state);
        const QString z = saveLine(e, c);
        const Money due = Money::parse(c.due);
        const Money rest = due - Money::parse(c.received);
        const QString table = partPaymentTable(c.kind);
        const QVariant collectedOn = valueOf(e, "zf_fjsfmxb", z, "sfrq");
        const QVariant summaryDate = valueOf(e, "zf_fjsfhzb", z, "sfrq");
        const QString before = tvtest::databaseDigest(e.db);

        markOnScreen(e, screen, scope, z);

        const QStringList refusals{QStringLiteral("本条记录已缴费了，不能再设置！"),
                                   QStringLiteral("这些记录都已缴清，没有要设置为已缴费的记录！")};
        if (state == QLatin1String("paid")) {
            const QString expected = scope == QLatin1String("current") ? refusals.at(0) : refusals.at(1);
            QVERIFY2(ui::shownMessages().contains(expected), qPrintable(ui::shownMessages().join(u'|')));
            QCOMPARE(tvtest::databaseDigest(e.db), before);
            return;
        }
        for (const QString &r : refusals)
            QVERIFY2(!ui::shownMessages().contains(r), qPrintable(ui::shownMessages().join(u'|')));
        for (const char *t : {"zf_fjsfmxb", "zf_fjsfhzb"}) {
            QCOMPARE(valueOf(e, t, z, "sfsk").toString(), kYes);
            QCOMPARE(Money::fromDb(valueOf(e, t, z, "ssje")).toString(), due.toString());
            QCOMPARE(Money::fromDb(valueOf(e, t, z, "wsje")).toString(), Money().toString());
        }
        const int parts =
            table.isEmpty() ? 0
                            : scalar(e.db, QStringLiteral("select count(*) from %1 where qkdh = :z").arg(table),
                                     {{QStringLiteral("z"), z}})
                                  .toInt();
        if (state == QLatin1String("unpaid")) {
            QCOMPARE(toDate(valueOf(e, "zf_fjsfmxb", z, "sfrq")), kMarkDay);
            QCOMPARE(toDate(valueOf(e, "zf_fjsfhzb", z, "sfrq")), kMarkDay);
            QCOMPARE(valueOf(e, "zf_fjsfmxb", z, "skr").toString(), Operator::current().name);
            QCOMPARE(parts, 0);
            return;
        }
        // Collected in part: the rest is a part payment of the date; the line's own
        // collection date and payee stay.
        QCOMPARE(valueOf(e, "zf_fjsfmxb", z, "sfrq"), collectedOn);
        QCOMPARE(valueOf(e, "zf_fjsfhzb", z, "sfrq"), summaryDate);
        QCOMPARE(parts, 1);
        const QString part = QStringLiteral("select %2 from %1 where qkdh = :z").arg(table);
        QCOMPARE(Money::fromDb(scalar(e.db, part.arg(QStringLiteral("hkje")), {{QStringLiteral("z"), z}})).toString(),
                 rest.toString());
        QCOMPARE(toDate(scalar(e.db, part.arg(QStringLiteral("drq")), {{QStringLiteral("z"), z}})), kMarkDay);
        QCOMPARE(partPaymentSum(e.db, c.kind, z).toString(), rest.toString());
    }
};

QTEST_MAIN(TestMarkPaid)
#include "tst_markpaid.moc"
