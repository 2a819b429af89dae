// Every batch action of the list screens, walked from one table: over an empty set it says
// so before it asks anything (no question, no date) and changes nothing; over a set it ends
// saying exactly how many lines it changed, and that many lines changed. The screens' batch
// items are read from the screens themselves, so an item added later that the table does not
// name fails here.
#include "charges/utilityfixtures.h"

#include "billing/chargescreens.h"
#include "billing/data/chargestore.h"
#include "charges/chargescreens.h"
#include "core/base/error.h"
#include "core/data/db.h"
#include "core/grid/batch.h"
#include "core/grid/grid.h"
#include "core/ui/datefield.h"
#include "core/ui/rqts.h"
#include "core/ui/ui.h"
#include "queries/chargequeryscreen.h"
#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

using namespace tv;
using namespace tv::billing;
using tvtest::BillingEstate;

namespace {

// Answers every charge-date prompt while it lives, and counts them.
class DatePrompts {
public:
    DatePrompts()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *p = qobject_cast<TFormrqts *>(QApplication::activeModalWidget())) {
                ++asked;
                p->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("2024-06-20"));
                p->BitBtn1Click();
            }
        });
        m_timer.start(5);
    }
    int asked = 0;

private:
    QTimer m_timer;
};

// One batch item: the screen, the item's object name, whether it takes the ticked lines or the
// whole list, whether it marks paid or unpaid, and the end it says.
struct Site {
    const char *screen; // property, utility, other, query
    const char *item;
    bool ticked;
    bool paid;
    const char *done;
};

const QList<Site> &moneySites()
{
    static const QList<Site> sites{
        {"property", "MenuItem2", false, true, "修改成功！共%1条记录设置为已缴清。"},
        {"property", "N3", true, true, "修改成功！共%1条记录设置为已缴清。"},
        {"utility", "MenuItem2", false, true, "修改成功！共%1条记录设置为已缴清。"},
        {"utility", "N3", true, true, "修改成功！共%1条记录设置为已缴清。"},
        {"other", "BitBtn8", true, true, "修改成功！共%1条记录设置为已缴清。"},
        {"query", "MenuItem2", false, true, "修改成功！共%1条记录设置为已缴费。"},
        {"query", "N3", true, true, "修改成功！共%1条记录设置为已缴费。"},
        {"query", "N4", false, false, "修改成功！共%1条记录设置为未缴费。"},
        {"query", "N12", true, false, "修改成功！共%1条记录设置为未缴费。"},
    };
    return sites;
}

// The items of these screens that act on the ticked lines or the whole list but write no
// business data (prints of the lines into the print tables, their designs): the ticked prints
// say "nothing ticked" as the batches do (tested below); the whole-list prints print the list.
const QStringList kPrints{QStringLiteral("N2"),  QStringLiteral("N7"),  QStringLiteral("N9"),
                          QStringLiteral("N10"), QStringLiteral("N13"), QStringLiteral("N14"),
                          QStringLiteral("N5"),  QStringLiteral("N4"),  QStringLiteral("N12")};

ChargeKind kindOf(const QString &screen)
{
    return screen == QLatin1String("property") ? ChargeKind::Property
           : screen == QLatin1String("utility") ? ChargeKind::Utility
           : screen == QLatin1String("other")   ? ChargeKind::Other
                                                : ChargeKind::Rent;
}

QString saveLine(BillingEstate &e, ChargeKind kind, bool paid)
{
    const QString due = kind == ChargeKind::Utility ? QStringLiteral("330") : QStringLiteral("1000");
    const QString received = paid ? due : QStringLiteral("0");
    const QString flag = paid ? kYes : kNo;
    ChargeForm f;
    switch (kind) {
    case ChargeKind::Property:
        f = BillingEstate::propertyForm(due, received, flag);
        break;
    case ChargeKind::Utility:
        f = tvtest::utilityForm(received, flag);
        break;
    case ChargeKind::Other:
        f = tvtest::otherForm(due, flag);
        break;
    default:
        f = BillingEstate::rentForm(due, received, flag);
        break;
    }
    if (!paid)
        f.skr.clear();
    return e.save(kind, f);
}

// A screen of the table, listing the lines of June 2024 (or none: a period without lines).
struct Screen {
    std::unique_ptr<QWidget> widget;
    TGrid *grid = nullptr;
    std::function<void(const QString &zdlsh)> tick;

    static Screen open(BillingEstate &e, const QString &name, bool empty)
    {
        Screen s;
        if (name == QLatin1String("query")) {
            auto q = std::make_unique<queries::TFormsfmxcx>(e.db, e.local);
            q->setRights(QStringLiteral("收费状态修改"));
            q->Edit2->setText(empty ? QStringLiteral("2001-01-01") : QStringLiteral("2024-06-01"));
            q->Edit3->setText(empty ? QStringLiteral("2001-01-31") : QStringLiteral("2024-06-30"));
            q->BitBtn5Click();
            s.grid = q->dbgrid3;
            auto *raw = q.get();
            s.tick = [raw, &e](const QString &z) {
                raw->setTicked(scalar(e.db, QStringLiteral("select iid from zf_fjsfmxb where zdlsh = :z"),
                                      {{QStringLiteral("z"), z}})
                                   .toLongLong(),
                               true);
            };
            s.widget = std::move(q);
            return s;
        }
        std::unique_ptr<ChargeScreen> c;
        if (name == QLatin1String("property"))
            c = std::make_unique<TFormwycx>(e.db, e.local);
        else if (name == QLatin1String("utility"))
            c = std::make_unique<charges::TFormsdqcx>(e.db, e.local);
        else
            c = std::make_unique<charges::Tformqtsfcx>(e.db, e.local);
        c->memo()->setPlainText(QStringLiteral("收费状态修改"));
        c->Edit1->setText(empty ? QStringLiteral("NO-SUCH-CONTRACT") : QString());
        c->Edit2->setText(QString());
        c->Edit3->setText(QString());
        c->monthBox->setCurrentText(QStringLiteral("所有"));
        c->yearEdit->clear();
        c->BitBtn3->click();
        s.grid = c->DBGrid1;
        auto *raw = c.get();
        s.tick = [raw](const QString &z) { raw->setTicked(z, true); };
        s.widget = std::move(c);
        return s;
    }

    void trigger(const QString &item)
    {
        if (auto *a = widget->findChild<QAction *>(item))
            a->trigger();
        else
            widget->findChild<QPushButton *>(item)->click();
    }
};

int paidLines(BillingEstate &e)
{
    return scalar(e.db, QStringLiteral("select count(*) from zf_fjsfmxb where sfsk = :y"), {{QStringLiteral("y"), kYes}})
        .toInt();
}

} // namespace

class TestBatches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Every batch item of the money screens is a site of the table (or a print of the lines).
    void everyBatchItemIsWalked()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        static const QRegularExpression batchWords(QStringLiteral("批量|全部|钩选|选择的行|选择多行|查询出来"));
        for (const char *name : {"property", "utility", "other", "query"}) {
            Screen s = Screen::open(e, QLatin1String(name), true);
            QStringList walked;
            for (const Site &site : moneySites())
                if (QLatin1String(site.screen) == QLatin1String(name))
                    walked << QLatin1String(site.item);
            QStringList found;
            for (const QAction *a : s.widget->findChildren<QAction *>())
                if (a->text().contains(batchWords) && !a->text().contains(QStringLiteral("设计")))
                    found << a->objectName();
            for (const QPushButton *b : s.widget->findChildren<QPushButton *>())
                if (b->text().contains(batchWords))
                    found << b->objectName();
            for (const QString &item : std::as_const(found))
                QVERIFY2(walked.contains(item) || kPrints.contains(item),
                         qPrintable(QStringLiteral("%1: %2 is not walked").arg(QLatin1String(name), item)));
            for (const QString &item : std::as_const(walked))
                QVERIFY2(found.contains(item), qPrintable(QStringLiteral("%1: no %2").arg(QLatin1String(name), item)));
        }
    }

    // Over an empty set: "nothing ticked" or "nothing listed" before any question or date, and
    // nothing changes. Over two ticked lines of three, or the three listed: the end names the
    // lines changed, and exactly those changed.
    void emptySetsSaySoAndWorkedBatchesCount_data()
    {
        QTest::addColumn<int>("site");
        for (int i = 0; i < moneySites().size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(moneySites()[i].screen),
                                                                  QLatin1String(moneySites()[i].item))))
                << i;
    }
    void emptySetsSaySoAndWorkedBatchesCount()
    {
        QFETCH(int, site);
        const Site &t = moneySites()[site];
        const QString screen = QLatin1String(t.screen);
        BillingEstate e;
        const ChargeKind kind = kindOf(screen);
        QStringList lines;
        for (int i = 0; i < 3; ++i)
            lines << saveLine(e, kind, !t.paid);
        const int paidBefore = paidLines(e);
        tvtest::answerPrompts(); // questions: yes
        DatePrompts dates;

        {
            Screen s = Screen::open(e, screen, !t.ticked);
            QCOMPARE(s.grid->rowCount(), t.ticked ? 3 : 0);
            ui::shownMessages().clear();
            s.trigger(QLatin1String(t.item));
            QCOMPARE(ui::shownMessages(), QStringList{t.ticked ? kNothingTicked : kNothingListed});
            QCOMPARE(dates.asked, 0);
            QCOMPARE(paidLines(e), paidBefore);
        }

        Screen s = Screen::open(e, screen, false);
        QCOMPARE(s.grid->rowCount(), 3);
        if (t.ticked) {
            s.tick(lines[0]);
            s.tick(lines[2]);
        }
        const int expected = t.ticked ? 2 : 3;
        ui::shownMessages().clear();
        s.trigger(QLatin1String(t.item));
        QTRY_VERIFY(!ui::shownMessages().isEmpty() &&
                    ui::shownMessages().last().startsWith(QStringLiteral("修改成功")));
        QCOMPARE(ui::shownMessages().last(), QString::fromUtf8(t.done).arg(expected));
        QCOMPARE(paidLines(e), paidBefore + (t.paid ? expected : -expected));
        if (t.paid || screen != QLatin1String("query"))
            QCOMPARE(dates.asked, t.paid ? 1 : 0);
    }

    // The write runs on a connection of its own off the window thread: the window keeps
    // handling its events while it runs (the write waits until it has seen them), and the end
    // names what the write returned.
    void writeRunsOffTheWindowThread()
    {
        BillingEstate e;
        tvtest::answerPrompts();
        QWidget screen;
        std::atomic<int> ticks{0};
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(0);
        QString writtenOn;
        bool sawTicks = false;
        Batch b;
        b.lines = 7;
        b.write = [&](const QSqlDatabase &db) {
            writtenOn = db.connectionName();
            QDeadlineTimer deadline(30000);
            while (ticks.load() < 3 && !deadline.hasExpired())
                QThread::msleep(1);
            sawTicks = ticks.load() >= 3;
            return qint64(7);
        };
        b.done = QStringLiteral("修改成功！共%1条。");
        ui::shownMessages().clear();
        QCOMPARE(runBatch(&screen, e.db, b), 7);
        timer.stop();
        QVERIFY(sawTicks);
        QVERIFY(!writtenOn.isEmpty() && writtenOn != e.db.connectionName());
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("修改成功！共7条。")});

        // A failing write is shown, and nothing is said to have worked.
        b.write = [](const QSqlDatabase &) -> qint64 { throw Error(QStringLiteral("写入失败")); };
        ui::shownMessages().clear();
        QCOMPARE(runBatch(&screen, e.db, b), -1);
        QCOMPARE(ui::shownMessages(), QStringList{QStringLiteral("写入失败")});
    }

    // A print of the ticked lines with nothing ticked says so and prints nothing.
    void ticklessPrintsSaySo()
    {
        BillingEstate e;
        saveLine(e, ChargeKind::Property, false);
        tvtest::answerPrompts();
        for (const char *name : {"property", "query"})
            for (const char *item : {"N7", "N10", "N13", "N14"}) {
                Screen s = Screen::open(e, QLatin1String(name), false);
                auto *a = s.widget->findChild<QAction *>(QLatin1String(item));
                if (!a || a->text().contains(QStringLiteral("设计")))
                    continue;
                ui::shownMessages().clear();
                a->trigger();
                QCOMPARE(ui::shownMessages(), QStringList{kNothingTicked});
            }
    }
};

QTEST_MAIN(TestBatches)
#include "tst_batches.moc"
