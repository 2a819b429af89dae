// Report templates built into the program (Qt resources under :/report).
#include <QtGlobal>

void tenvoraReportResources()
{
    Q_INIT_RESOURCE(templates);
}
