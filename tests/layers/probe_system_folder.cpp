// A print header through Qt's folder on the system include path.
#include <qt6/QtPrintSupport/QPrinter>
