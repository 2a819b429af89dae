/*
 * Asks the operator for a file name, writes the grid's rows there as a workbook and reports the
 * result; a missing grid, an empty one or a cancelled file dialog ends it without a message.
 */
#include "listexport.h"

#include "core/grid/grid.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"
#include "core/grid/gridexport.h"

namespace tv {

void exportGridToFile(QWidget *parent, TGrid *grid)
{
    if (!grid || grid->rowCount() == 0)
        return;
    QString filter;
    QString path = ui::saveFileName(parent, QStringLiteral("导出Excel"), homeFolder(),
                                    QStringLiteral("Excel (*.xls);;Excel 2007 (*.xlsx)"), &filter);
    if (path.isEmpty())
        return;
    // A name without a suffix of an export format gets the chosen filter's.
    path = withFilterSuffix(path, filter.isEmpty() ? QStringLiteral("Excel (*.xls)") : filter);
    // Xls stands unless formatOfPath sets another from the completed path; here only the closing
    // message uses it.
    FileFormat format = FileFormat::Xls;
    formatOfPath(path, &format);
    QString error;
    ExportWritten written;
    if (!exportGridToFile(grid, path, &error, &written)) {
        if (!error.isEmpty()) // empty: the operator cancelled
            ui::error(parent, error);
        return;
    }
    ui::information(parent, exportDoneMessage(format, written, grid->rowCount()));
}

} // namespace tv
