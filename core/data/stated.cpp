/*
 * Names each StatedSite for the operator; the switch has no default branch, so a value outside the
 * five enumerators gets an empty string instead.
 */
#include "core/data/stated.h"

namespace tv {

QString statedSiteName(StatedSite site)
{
    switch (site) {
    case StatedSite::ContractDeletion:
        return QStringLiteral("删除合同");
    case StatedSite::ContractTermination:
        return QStringLiteral("终止合同");
    case StatedSite::Settlement:
        return QStringLiteral("收费结算");
    case StatedSite::GenerationClear:
        return QStringLiteral("清除今天自动生成的应收款");
    case StatedSite::InspectionPurge:
        return QStringLiteral("批量删除巡检记录");
    }
    return {};
}

} // namespace tv
