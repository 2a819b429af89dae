#pragma once
// The columns of the charge management screens' lists, per kind: each screen's own order, its
// captions and widths, and the amounts it totals.
#include "billing/data/chargekinds.h"
#include "billing/formfields.h"

#include <QList>

namespace tv::billing {

QList<GridColumn> listColumns(const ChargeKindInfo &k);

} // namespace tv::billing
