#include "queries/chargeslips.h"

#include "report/report.h"

namespace tv::queries {

std::unique_ptr<report::Report> slipReport(const QSqlDatabase &local, SlipDoc doc)
{
    auto r = std::make_unique<report::Report>();
    // A broken template is reported when the slips are shown or printed; the design items
    // still open it in the editor.
    r->loadKeepingError(slipTemplate(doc));
    r->addDataset(QStringLiteral("qkh2"), local, slipHeadersSql());
    r->addDataset(QStringLiteral("qdd2"), local, slipLinesSql());
    r->setMasterDetail(QStringLiteral("qkh2"), QStringLiteral("qdd2"), QStringLiteral("zdjh"));
    return r;
}

std::unique_ptr<report::Report> detailListReport(const QSqlDatabase &db, const DetailFilter &filter,
                                                 const RegionLimit &limit)
{
    const DetailReportStatements st = detailReportStatements(filter, limit);
    auto r = std::make_unique<report::Report>();
    r->load(QStringLiteral("TFormsfmxbb"));
    r->addDataset(QStringLiteral("qsfmxcx"), db, st.lines, st.params);
    r->addDataset(QStringLiteral("qsum"), db, st.sum, st.params);
    return r;
}

} // namespace tv::queries
