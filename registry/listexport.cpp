#include "listexport.h"

#include "core/grid/grid.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"

namespace tv {

void exportGridToFile(QWidget *parent, TGrid *grid)
{
    if (!grid || grid->rowCount() == 0)
        return;
    const QString path = ui::saveFileName(parent, QStringLiteral("导出Excel"), homeFolder(),
                                          QStringLiteral("Excel (*.xls);;Excel 2007 (*.xlsx)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!grid->exportToFile(path, &error)) {
        ui::error(parent, error.isEmpty() ? QStringLiteral("数据导出失败！") : error);
        return;
    }
    ui::information(parent, QStringLiteral("数据导出完毕！"));
}

} // namespace tv
