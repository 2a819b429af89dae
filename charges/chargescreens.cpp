/*
 * Decides which collect dialog a charge screen opens: the kind's wholeAmount flag picks
 * TFormxzqtsf, and any other kind gets the metered TFormxzsdq.
 */
#include "charges/chargescreens.h"

#include "billing/collectdialogs.h"
#include "charges/chargedialogs.h"

namespace tv::charges {


// Both pointers are second names for buttons the base constructor has already set.
NoticeScreen::NoticeScreen(billing::ChargeKind kind, const QSqlDatabase &db, const QSqlDatabase &local,
                           QWidget *parent)
    : ChargeScreen(kind, db, local, parent), BitBtn10(printDunning), BitBtn11(printPayment)
{
}

std::unique_ptr<billing::CollectDialog> NoticeScreen::makeCollectDialog()
{
    if (billing::kindInfo(kind()).wholeAmount)
        return std::make_unique<TFormxzqtsf>(m_db, m_local, this);
    return std::make_unique<TFormxzsdq>(m_db, m_local, this);
}

} // namespace tv::charges
