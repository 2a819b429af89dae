/*
 * Fills a region box and decides what stands chosen in it and whether the operator may change it.
 * The reading overload gathers the entries and hands them to the other one, which applies the
 * operator's limit or, without one, the wished start.
 */
#include "core/ui/regionbox.h"

#include "core/ui/forms.h"

#include <QComboBox>

namespace tv {

void fillRegionBox(QComboBox *box, const QStringList &regions, const RegionLimit &limit, RegionStart start)
{
    box->clear();
    box->addItems(regions);
    if (limit.limited()) {
        int i = box->findText(limit.region);
        if (i < 0) {
            box->addItem(limit.region);
            i = box->count() - 1;
        }
        box->setCurrentIndex(i);
        box->setEnabled(false);
        return;
    }
    // A box locked by an earlier fill for a limited operator is opened again here.
    box->setEnabled(true);
    switch (start) {
    case RegionStart::First:
        // An empty list has no entry 0, so the index becomes -1.
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        break;
    case RegionStart::AllRegions: {
        int i = box->findText(kAllRegions);
        if (i < 0) {
            box->insertItem(0, kAllRegions);
            i = 0;
        }
        box->setCurrentIndex(i);
        break;
    }
    case RegionStart::Nothing:
        box->setCurrentIndex(-1);
        // An editable box holds text besides its index, so that is emptied too.
        if (box->isEditable())
            box->setEditText(QString());
        break;
    }
}

bool fillRegionBox(QWidget *screen, QComboBox *box, const QSqlDatabase &db, RegionSource source,
                   const RegionLimit &limit, RegionStart start, const QStringList &leading)
{
    QStringList regions = leading;
    // Passed to the lookup in place of `limit`, so the list is read whole.
    const RegionLimit everyRegion{kAllRegions};
    const bool read = tryAction(screen, [&] {
        // When the lookup throws, nothing is appended and `regions` still holds `leading`.
        regions += source == RegionSource::ValueList ? lookups::regions(db, everyRegion)
                                                     : lookups::unitRegions(db, everyRegion);
    });
    // Runs after a failed read as well, so the lock of a limited operator does not depend on the
    // database.
    fillRegionBox(box, regions, limit, start);
    return read;
}

} // namespace tv
