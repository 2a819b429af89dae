// A GUI header named through a macro.
#define TV_PROBE_HEADER <QtGui/QColor>
#include TV_PROBE_HEADER
