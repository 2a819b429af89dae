// A GUI header behind a comment between the directive and its name.
#include /**/ <QtGui/QColor>
