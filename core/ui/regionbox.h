#pragma once
// The region box of a screen: a combo box of regions that an operator limited to one region
// finds set to his region and locked.
#include "core/data/logincontext.h"
#include "core/data/lookups.h"

#include <QSqlDatabase>
#include <QStringList>

class QComboBox;
class QWidget;

namespace tv {

// What an operator who may see every region finds chosen at first.
enum class RegionStart {
    First,      // the first entry
    AllRegions, // the entry "管理所有区域" (added in front when the list lacks it)
    Nothing,    // no entry: an empty choice
};

// Fills `box` with `regions` (its earlier entries are replaced). For a limited operator his
// region is chosen (added when the list lacks it) and the box is disabled; for the others the
// box is enabled and `start` is chosen.
void fillRegionBox(QComboBox *box, const QStringList &regions, const RegionLimit &limit,
                   RegionStart start = RegionStart::First);

// Where the regions of a box come from.
enum class RegionSource {
    ValueList, // the value list "所属区域"
    Units,     // the regions the units carry
};
// Reads the regions (lookups::regions or lookups::unitRegions, all of them: the limit only
// chooses and locks) and fills `box` as above; `leading` entries go in front (an empty entry,
// "管理所有区域"). A failure to read is shown on `screen` (tryAction) and leaves the box holding
// the leading entries and, for a limited operator, his region. Gives false on a failure.
bool fillRegionBox(QWidget *screen, QComboBox *box, const QSqlDatabase &db, RegionSource source,
                   const RegionLimit &limit, RegionStart start = RegionStart::First,
                   const QStringList &leading = {});

} // namespace tv
