// A widget header written with its module folder, as a quoted include.
#include "QtWidgets/QWidget"
