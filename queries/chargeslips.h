#pragma once
// The reports of the charge detail query: the payment slips and dunning notices over the print
// tables (filled by queries/slipdata.h) and the list report TFormsfmxbb.
#include "queries/data/slipdata.h"

#include <memory>

namespace tv::report {
class Report;
}

namespace tv::queries {

// The report over the print tables: headers qkh2, lines qdd2 by bill key, in bill order.
std::unique_ptr<report::Report> slipReport(const QSqlDatabase &local, SlipDoc doc);

// The list report TFormsfmxbb of the result (every line of the filter, in the list's order).
std::unique_ptr<report::Report> detailListReport(const QSqlDatabase &db, const DetailFilter &filter,
                                                 const RegionLimit &limit);

} // namespace tv::queries
