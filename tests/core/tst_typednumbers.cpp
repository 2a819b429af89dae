// Every number typed anywhere goes through the one parser with its bounds: tv::Money::parse
// (tv::amountOf, tv::parseAmount) for an amount, tv::parseDecimal (tv::decimalOf) for a decimal.
// This walks the program's sources for any other reading of number text, so that a field added
// later with a reading of its own fails here.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestTypedNumbers : public QObject {
    Q_OBJECT

    static QString sourceDir()
    {
        const QString fromEnv = qEnvironmentVariable("TENVORA_SOURCE_DIR");
        if (!fromEnv.isEmpty())
            return fromEnv;
        // Run by hand from build-dev/tests: the tree is two folders up.
        const QString up = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
        return QFile::exists(up + QStringLiteral("/core/base/money.h")) ? QDir(up).canonicalPath() : QString();
    }

    // Readings of number text other than the one parser: Qt's and the C library's.
    static const QRegularExpression &numberReading()
    {
        static const QRegularExpression reading(QStringLiteral(
            R"(\.toDouble\(\s*&|\.toFloat\(|QLocale[^;]*\.toDouble\(|\bstd::sto[dfl]d?\(|\bstrto[dfl]d?\(|\bato[fi]\(|)"
            R"(QDoubleValidator|\bparseNumber\(|[tT]ext\(\)\s*\.toDouble\(|toString\(\)\s*\.toDouble\(\))"));
        return reading;
    }

private Q_SLOTS:
    void oneParserForTypedNumbers()
    {
        const QString root = sourceDir();
        QVERIFY2(QFile::exists(root + QStringLiteral("/core/base/money.h")), "set TENVORA_SOURCE_DIR to the source tree");
        const QRegularExpression &reading = numberReading();
        // Readings that are not of typed input, each for its reason.
        const QStringList reviewed{
            // Whether a cell's text is a number, so that a formula-like text is quoted.
            QStringLiteral("core/export/export.cpp:QLocale::c().toDouble(text, &number);"),
            // A stored text value shown in a column's display format.
            QStringLiteral("core/data/fieldtext.cpp:const double d = value.toString().toDouble(&ok);"),
            // A stored value copied into a schedule's text.
            QStringLiteral("leasing/data/schedulegen.cpp:const double d = v.toString().toDouble(&ok);"),
        };
        QStringList found;
        int files = 0;
        for (const QString &folder : {QStringLiteral("core"), QStringLiteral("registry"), QStringLiteral("leasing"),
                                      QStringLiteral("billing"), QStringLiteral("charges"), QStringLiteral("queries"),
                                      QStringLiteral("report")}) {
            QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString rel = QDir(root).relativeFilePath(path);
                if (rel.startsWith(QLatin1String("core/base/")))
                    continue; // the parser itself
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                ++files;
                const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
                for (const QString &line : lines) {
                    if (!reading.match(line).hasMatch())
                        continue;
                    const QString site = rel + QLatin1Char(':') + line.trimmed();
                    if (!reviewed.contains(site))
                        found << site;
                }
            }
        }
        QVERIFY2(files > 100, qPrintable(QStringLiteral("only %1 source files under %2").arg(files).arg(root)));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("number text read outside the one parser:\n") +
                                             found.join(QLatin1Char('\n'))));
    }

    // The walk finds what it looks for: each form of a reading of its own is caught.
    void walkCatchesEveryForm()
    {
        const QRegularExpression &reading = numberReading();
        for (const char *line : {"const double v = Edit1->text().toDouble();", "x = s.toDouble(&ok);",
                                 "QLocale::c().toDouble(t, &ok)", "std::stod(s)", "strtod(p, nullptr)",
                                 "e->setValidator(new QDoubleValidator(e));", "parseNumber(t, &ok)",
                                 "v.toString().toDouble()", "cb->currentText().toDouble()", "s.toFloat(&ok)"})
            QVERIFY2(reading.match(QString::fromUtf8(line)).hasMatch(), line);
        for (const char *line : {"q.toDouble(QStringLiteral(\"dj\"))", "value.toDouble()", "parseDecimal(t, &ok)",
                                 "Money::parse(t, &ok)", "amount.toDouble()"})
            QVERIFY2(!reading.match(QString::fromUtf8(line)).hasMatch(), line);
    }
};

QTEST_GUILESS_MAIN(TestTypedNumbers)
#include "tst_typednumbers.moc"
