#pragma once
// Exporting a list screen's grid to a spreadsheet file the operator names.
class QWidget;

namespace tv {
class TGrid;
// Does nothing for an empty list; otherwise asks for the file and writes it.
void exportGridToFile(QWidget *parent, TGrid *grid);
} // namespace tv
