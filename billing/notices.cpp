/*
 * Fills the local print tables through the notice data functions and returns a report that has its
 * template loaded and its datasets bound to those tables.
 */
#include "billing/notices.h"

namespace tv::billing {

std::unique_ptr<report::Report> lineNotice(const QSqlDatabase &db, const QSqlDatabase &local,
                                           const NoticeSource &src, const std::optional<QStringList> &keys,
                                           Notice n, const QDate &today)
{
    auto r = std::make_unique<report::Report>();
    r->load(lineTemplate(src.kind, n)); // a broken template stops before the print table changes
    // With no line left to print, the loaded report is dropped and the caller gets a null pointer,
    // which it must test before previewing.
    if (!writeLineNotice(db, local, src, keys, n, today))
        return nullptr;
    r->addDataset(QStringLiteral("qwydy_s"), local, lineNoticeSelect());
    return r;
}

ContractNotice contractNotice(const QSqlDatabase &db, const QSqlDatabase &local, const NoticeSource &src,
                              const QStringList &ticked, Notice n, const QDate &today)
{
    ContractNotice out;
    out.report = std::make_unique<report::Report>();
    out.report->load(contractTemplate(src.kind, n));
    out.contracts = writeContractNotice(db, local, src, ticked, n, today);
    out.report->addDataset(QStringLiteral("qkh2"), local, contractNoticeHeaderSelect());
    out.report->addDataset(QStringLiteral("qdd2"), local, contractNoticeLinesSelect());
    // Each header row of qkh2 draws its lines from qdd2 by equal zdjh, so both selects must
    // deliver that column.
    out.report->setMasterDetail(QStringLiteral("qkh2"), QStringLiteral("qdd2"), QStringLiteral("zdjh"));
    return out;
}

} // namespace tv::billing
