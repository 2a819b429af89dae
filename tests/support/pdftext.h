#pragma once
// A written PDF read back as text with poppler's pdftotext, the way a clerk reads the page:
// the words of each printed row left to right, whitespace folded to single blanks.
#include <QProcess>
#include <QString>

namespace tvtest {

inline QString pdfPageText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

} // namespace tvtest
