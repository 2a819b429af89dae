// The export buttons of the unit and owner registers: the unit list goes to a .xls without
// its row-number column, the owner list to a workbook that asks before it overwrites a file.
#include "core/export/biff.h"
#include "core/data/db.h"
#include "core/grid/gridexport.h"
#include "core/grid/grid.h"
#include "core/ui/ui.h"
#include "registry/owners.h"
#include "registry/unitregister.h"
#include "registry/unittree.h"
#include "support/screenhooks.h"
#include "support/testdb.h"
#include "unitfixtures.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace tv;

namespace {
// The columns of row 0 that hold a LABEL in a BIFF2 file.
QList<int> titleColumns(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    QList<int> out;
    for (int i = 0; i + 4 <= b.size();) {
        const quint16 op = qFromLittleEndian<quint16>(b.constData() + i);
        const quint16 len = qFromLittleEndian<quint16>(b.constData() + i + 2);
        if (op == 4 && qFromLittleEndian<quint16>(b.constData() + i + 4) == 0)
            out << qFromLittleEndian<quint16>(b.constData() + i + 6);
        i += 4 + len;
    }
    return out;
}

QStringList g_said;
void respond(const QString &path, const QString &answer = QStringLiteral("yes"))
{
    g_said.clear();
    ui::setResponder([path, answer](const ui::Prompt &p) -> QString {
        if (p.kind == ui::Kind::SaveFile)
            return path;
        g_said << p.text;
        return p.kind == ui::Kind::Question ? answer : QString();
    });
}
} // namespace

class TestRegisterExports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void init() { tvtest::keepBrowserClosed(); }
    void cleanup() { tvtest::restorePromptsAndBrowser(); }

    void unitRegisterSkipsTheRowNumbers()
    {
        tvtest::TestDataModule dm;
        const int east = tvtest::regionNode(dm.db(), 0, QStringLiteral("东区"));
        tvtest::placeUnit(dm.db(), QStringLiteral("E1"), east);
        tvtest::placeUnit(dm.db(), QStringLiteral("E2"), east);
        TFormfjxx screen;
        screen.tree()->utils().waitForFill();
        QTemporaryDir dir;
        respond(dir.filePath(QStringLiteral("units"))); // typed without a suffix
        screen.findChild<QPushButton *>(QStringLiteral("spSkinButton5"))->click();
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")});
        const QString path = dir.filePath(QStringLiteral("units.xls"));
        QCOMPARE(tvtest::fileHead(path), QByteArray::fromHex("09000400"));
        const QList<int> titles = titleColumns(path);
        QVERIFY(!titles.isEmpty());
        QVERIFY(!titles.contains(0)); // the "序号" column is left out, its sheet column empty
        QVERIFY(titles.contains(1));
    }

    void ownerRegisterWritesAWorkbook()
    {
        tvtest::TestDataModule dm;
        exec(dm.db(), QStringLiteral("insert into zf_yzb (yzxm, dh, dz, bzsm, ssqy) "
                                     "values ('王五', '13800000000', '', '', '管理所有区域')"));
        TFormyzcx screen;
        QPushButton *button = nullptr;
        for (QPushButton *b : screen.findChildren<QPushButton *>(QStringLiteral("BitBtn3")))
            if (b->text() == QStringLiteral("导出Excel"))
                button = b;
        QVERIFY(button);
        QTemporaryDir dir;
        respond(dir.filePath(QStringLiteral("owners"))); // typed without a suffix
        button->click();
        const QString path = dir.filePath(QStringLiteral("owners.xlsx"));
        QCOMPARE(tvtest::fileHead(path), QByteArrayLiteral("PK\x03\x04"));
        QCOMPARE(g_said, QStringList{QStringLiteral("数据导出完毕！")}); // as every export ends
        // Again onto the same name: asked first; "no" leaves the file alone.
        respond(path, QStringLiteral("no"));
        const QDateTime before = QFileInfo(path).lastModified();
        button->click();
        QCOMPARE(g_said, QStringList{QStringLiteral("该文件已经存在，要覆盖吗？")});
        QCOMPARE(QFileInfo(path).lastModified(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("owners.xlsx")});
    }
};

QTEST_MAIN(TestRegisterExports)
#include "tst_register_exports.moc"
