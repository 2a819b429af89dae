#pragma once
// What the utility and other-charge dialogs look up before a charge is typed: the meter
// reading and price a new utility charge starts from, the fees the other charges leave out and
// the unit a contract's lines are stored under.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv::charges {

// The start of a new metered charge of one unit and fee type.
struct MeterStart {
    enum class Source {
        None,      // no earlier line and no catalogue item: nothing to propose
        Catalogue, // no earlier line: the price of the catalogue item named as the fee type
        Earlier,   // the last earlier line of the unit and type up to the year
        Later,     // earlier lines exist, but all after the year: both fields are emptied
    };
    Source source = Source::None;
    QString reading; // previous reading (the earlier line's current reading)
    QString price;   // unit price
};

// Earlier lines of the unit and type (zf_fjsfmxb by fjbh and fylx): the last one, by entry
// order, whose year is not after `year` gives its current reading and its price. Without
// any earlier line the catalogue item whose name is the fee type gives the price.
MeterStart meterStart(const QSqlDatabase &db, const QString &fjbh, const QString &fylx, int year);

// The unit a contract's charge lines are stored under: its first unit in the order the
// units were added (zf_htfjbr by iid). Empty texts when the contract has none.
struct FirstUnit {
    QString fjbh, fjmc;
};
FirstUnit firstUnitOf(const QSqlDatabase &db, const QString &htbh);

// The fee types the other-charge dialog does not offer: the metered and by-area fees.
inline const QStringList kNotOtherCharges{QStringLiteral("水费"),   QStringLiteral("电费"),
                                          QStringLiteral("气费"),   QStringLiteral("物业管理费"),
                                          QStringLiteral("空调费"), QStringLiteral("暖气费")};

} // namespace tv::charges
