#pragma once
// The fixed receipt layouts of the cashier and the letting, filled through the report layer:
// TFormdjdy (one row per charge line) and TFormzjdjdy (one amount). B5 portrait (JIS B5),
// left margin from the print settings in millimetres.
#include "leasing/data/letting.h"
#include "report/report.h"

#include <QDateTime>
#include <memory>

namespace tv::leasing {

// The itemised receipt, ready to preview or print.
std::unique_ptr<report::Report> itemisedReceipt(const Receipt &r,
                                                const QDateTime &printed = QDateTime::currentDateTime());
// The single-amount receipt of a letting (charge type "房屋租金").
std::unique_ptr<report::Report> lettingReceipt(const Receipt &r,
                                               const QDateTime &printed = QDateTime::currentDateTime());

} // namespace tv::leasing
