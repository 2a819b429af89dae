#include "charges/chargescreens.h"

#include "billing/collectdialogs.h"
#include "charges/chargedialogs.h"
#include "core/base/error.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"
#include "core/ui/forms.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace tv::charges {

using billing::ChargeKind;

NoticeScreen::NoticeScreen(ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                           QWidget *parent)
    : ChargeScreen(kind, db, local, parent), m_db(db), m_local(local)
{
    const bool other = kind == ChargeKind::Other;
    const QString what = other ? QStringLiteral("其它") : QStringLiteral("水电气");
    BitBtn10 = makeButton(this, QStringLiteral("BitBtn10"), QStringLiteral("打印催款单"));
    BitBtn11 = makeButton(this, QStringLiteral("BitBtn11"), QStringLiteral("打印缴款单"));
    // Before "返回".
    const int at = BitBtn9 ? buttonRow->indexOf(BitBtn9) : buttonRow->count();
    buttonRow->insertWidget(at, BitBtn11);
    buttonRow->insertWidget(at + 1, BitBtn10);

    const auto item = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const QString perContract = QStringLiteral("选择多行打印(单个合同号多个收费项打印)");
    pop1 = new QMenu(this);
    pop1->setObjectName(QStringLiteral("pop1"));
    item(pop1, "N1", QStringLiteral("单个打印%1缴款单").arg(what), [this] { printNotice(Notice::Slip, 0); });
    item(pop1, "N2", QStringLiteral("批量打印%1缴款单").arg(what), [this] { printNotice(Notice::Slip, 1); });
    item(pop1, "N7", perContract, [this] { printNotice(Notice::Slip, 2); });
    item(pop1, "N6", QStringLiteral("%1缴款单报表设计").arg(what),
         [this] { designNotice(lineTemplate(this->kind(), Notice::Slip)); });
    pop1->addSeparator();
    item(pop1, other ? "N12" : "N13",
         other ? QStringLiteral("选择多行打印报表设计") : QStringLiteral("选择多行报表设计"),
         [this] { designNotice(contractTemplate(this->kind(), Notice::Slip)); });

    pop2 = new QMenu(this);
    pop2->setObjectName(QStringLiteral("pop2"));
    item(pop2, "N8", QStringLiteral("单个打印%1催款单").arg(what),
         [this] { printNotice(Notice::Dunning, 0); });
    item(pop2, "N9", QStringLiteral("批量打印%1催款单").arg(what),
         [this] { printNotice(Notice::Dunning, 1); });
    item(pop2, "N10", perContract, [this] { printNotice(Notice::Dunning, 2); });
    item(pop2, "N11", QStringLiteral("%1催款单报表设计").arg(what),
         [this] { designNotice(lineTemplate(this->kind(), Notice::Dunning)); });
    pop2->addSeparator();
    item(pop2, other ? "N4" : "N5", QStringLiteral("选择多行打印报表设计"),
         [this] { designNotice(contractTemplate(this->kind(), Notice::Dunning)); });

    connect(BitBtn11, &QPushButton::clicked, this, [this] { pop1->popup(QCursor::pos()); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { pop2->popup(QCursor::pos()); });
}

std::unique_ptr<billing::CollectDialog> NoticeScreen::makeCollectDialog()
{
    if (kind() == ChargeKind::Other)
        return std::make_unique<TFormxzqtsf>(m_db, m_local, this);
    return std::make_unique<TFormxzsdq>(m_db, m_local, this);
}

void NoticeScreen::printNotice(Notice n, int scope)
{
    if (DBGrid1->rowCount() == 0)
        return; // nothing listed: nothing to print
    billing::runAction(this, [&] {
        const RegionLimit limit = billing::Operator::current().limit();
        std::unique_ptr<report::Report> r;
        if (scope == 2) {
            r = contractNotice(m_db, m_local, kind(), lastFilter(), limit,
                               QStringList(ticks().begin(), ticks().end()), n);
        } else {
            std::optional<QStringList> keys;
            if (scope == 0)
                keys = QStringList{currentZdlsh()};
            r = lineNotice(m_db, m_local, kind(), lastFilter(), limit, keys, n);
        }
        if (r)
            r->preview(this);
    });
}

void NoticeScreen::designNotice(const QString &templateName)
{
    billing::runAction(this, [&] {
        report::Report r;
        r.design(this, templateName);
    });
}

} // namespace tv::charges
