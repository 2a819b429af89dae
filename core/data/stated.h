#pragma once
// What a question stated before a write. A question that names figures ("此合同有1条已收款的
// 收费记录…", "今天自动生成的应收款共5条…") is answered on figures read before the write
// begins; another seat may change them while the operator reads. So every such question is
// built from one plain value of its site (the figures, and the keys the question names): the
// data code computes it, the screen shows it, and the write takes it back, computes it again on
// the rows it has locked and refuses with kStatedChangedMessage when the two differ, before it
// changes anything.
//
// Each site's value is a struct with `static constexpr StatedSite site` and a defaulted
// operator==; requireAsStated compares two of them. Every site is listed in StatedSite, and a
// test walks the list, so a site added later is tested or fails that test.
#include "core/base/error.h"

#include <QString>
#include <array>
#include <type_traits>

namespace tv {

// The writes whose question states figures.
enum class StatedSite {
    ContractDeletion,    // 删除合同: paid lines and refunds that go with it
    ContractTermination, // 终止合同: the contract number named and its state
    Settlement,          // 收费结算: the bill's lines, their mirrors and its total
    GenerationClear,     // 清除今天自动生成的应收款: the run's lines and those that would go
    InspectionPurge,     // 批量删除巡检记录: the year and its records
};
inline constexpr std::array kStatedSites{StatedSite::ContractDeletion, StatedSite::ContractTermination,
                                         StatedSite::Settlement, StatedSite::GenerationClear,
                                         StatedSite::InspectionPurge};

// The site's name as a screen calls the action (for logs and test reports).
QString statedSiteName(StatedSite site);

inline const QString kStatedChangedMessage =
    QStringLiteral("询问您时所说的数据已被其他操作员修改，本次操作没有执行，请重新操作！");

template <class Figures>
concept StatedFigures = requires(const Figures &a, const Figures &b) {
    { Figures::site } -> std::convertible_to<StatedSite>;
    { a == b } -> std::convertible_to<bool>;
};

// Refuses (kStatedChangedMessage) when what the write computes on its locked rows (`now`)
// differs from what the question stated (`shown`).
template <StatedFigures Figures>
void requireAsStated(const Figures &shown, const Figures &now)
{
    if (!(shown == now))
        throw Error(kStatedChangedMessage);
}

} // namespace tv
