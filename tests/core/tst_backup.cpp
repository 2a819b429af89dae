// Backup and restore of the main database, on each engine, through the screen.
#include "core/admin/data/backup.h"
#include "core/admin/xtbf.h"
#include "core/data/db.h"
#include "core/data/dbhouse.h"
#include "core/data/logincontext.h"
#include "core/base/settings.h"
#include "core/ui/ui.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tv;
using namespace tv::admin;

namespace {
// Gives the permission bits of a path, special bits included because of the 07777 mask. When stat
// fails the result is -1, which no real mode equals, so a missing file cannot pass a comparison
// with 0600 or 0700.
int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The tests tell one state of the database from another by these counts: each state gets a row
// with its own sm value, and a restore is judged by which values are present afterwards.
int marks(const QSqlDatabase &db, const QString &value)
{
    return scalar(db, QStringLiteral("select count(*) from zf_cwsmb where sm = :s"),
                  {{QStringLiteral("s"), value}})
        .toInt();
}

// Leaves iid to the database, which is what lets backupChangeRestore() check that key generation
// still works after a restore.
void mark(const QSqlDatabase &db, const QString &value)
{
    exec(db, QStringLiteral("insert into zf_cwsmb (bz, sm) values ('t', :s)"),
         {{QStringLiteral("s"), value}});
}

// Backs up through the screen into `folder`; returns the messages shown.
QStringList backupThroughScreen(const QString &folder)
{
    // The answers have to be in place before any button is clicked: "yes" goes to the questions
    // and the folder to the chooser that BitBtn4 opens.
    tvtest::answerPrompts(QStringLiteral("yes"), folder);
    TFormxtbf s;
    s.findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->click();
    s.findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click(); // the folder chooser
    s.spb1Click();
    return ui::shownMessages();
}

// Counterpart of backupThroughScreen(): picks the restore option, takes the file through the
// dialog and presses the restore button, on a screen that lives for this one call.
QStringList restoreThroughScreen(const QString &file)
{
    tvtest::answerPrompts(QStringLiteral("yes"), file);
    TFormxtbf s;
    s.findChild<QRadioButton *>(QStringLiteral("rb3"))->click();
    s.findChild<QPushButton *>(QStringLiteral("BitBtn5"))->click(); // the file dialog
    s.spb2Click();
    return ui::shownMessages();
}
} // namespace

// Each test builds its own TestDataModule before it opens a screen, and rows written by mark()
// serve as evidence of what a restore did or did not touch.
class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global test data, so QTest runs every test function once per row,
    // multiplied by the function's own rows where it has a _data() partner.
    void initTestCase_data() { tvtest::addEngineRows(); }

    // Goes through two rounds. In the first, "before" is backed up, replaced by "after" and must
    // come back; in the second, an empty table is backed up over the same file and must come back
    // empty.
    void backupChangeRestore()
    {
        tvtest::TestDataModule dm;
        QTemporaryDir dir;
        // The folder does not exist yet, so the backup has to create it, and the space in its name
        // has to survive the whole path through the screen.
        const QString folder = dir.path() + QStringLiteral("/new folder");
        mark(dm.db(), QStringLiteral("before"));
        QStringList shown = backupThroughScreen(folder);
        QCOMPARE(shown.last(), QStringLiteral("数据备份完毕"));
        const QString file = QDir(folder).filePath(backupFileName(dm.house()));
        QVERIFY(QFileInfo(file).isFile());
        // QDir::Hidden makes names that start with a dot count as well; the backup itself accounts
        // for the one entry.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // no part file left
        // Only the owner reads a backup, and the folder made for it.
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(folder), 0700);

        // Removing the old row and adding another makes both failures visible: a restore that
        // brings nothing back, and one that merges into the current data instead of replacing it.
        exec(dm.db(), QStringLiteral("delete from zf_cwsmb"));
        mark(dm.db(), QStringLiteral("after"));
        shown = restoreThroughScreen(file);
        QCOMPARE(shown.last(), QStringLiteral("数据已经恢复!"));
        // The restore replaces the database under a live connection, and the queries below go
        // through that same connection, so it has to be open again by now.
        QVERIFY(dm.db().isOpen());
        QCOMPARE(marks(dm.db(), QStringLiteral("before")), 1);
        QCOMPARE(marks(dm.db(), QStringLiteral("after")), 0);
        // The restored database takes new rows with fresh keys.
        mark(dm.db(), QStringLiteral("later"));
        // The table now holds "before" and "later". A key sequence that restarted at a used value
        // would give a clash or a repeated iid, and then the count could not be 2.
        QCOMPARE(scalar(dm.db(), QStringLiteral("select count(distinct iid) from zf_cwsmb")).toInt(), 2);

        // A second backup into the same folder replaces the first.
        exec(dm.db(), QStringLiteral("delete from zf_cwsmb"));
        QCOMPARE(backupThroughScreen(folder).last(), QStringLiteral("数据备份完毕"));
        mark(dm.db(), QStringLiteral("third"));
        QCOMPARE(restoreThroughScreen(file).last(), QStringLiteral("数据已经恢复!"));
        // Zero proves two things: "third" was overwritten, and the file held the second, empty
        // backup. Had the first backup stayed in place, "before" would return and the count would
        // be 1.
        QCOMPARE(scalar(dm.db(), QStringLiteral("select count(*) from zf_cwsmb")).toInt(), 0);
    }

    // The backup file is valid and is made before the login changes, so the operator's rights are
    // the only reason left for the restore to fail.
    void nonAdminCannotRestore()
    {
        tvtest::TestDataModule dm;
        QTemporaryDir dir;
        mark(dm.db(), QStringLiteral("before"));
        const QString file = backupMainDatabase(dm.house(), dir.path());
        exec(dm.db(), QStringLiteral("delete from zf_cwsmb"));
        tvtest::loginAs(QStringLiteral("bob"));
        tvtest::answerPrompts(QStringLiteral("yes"), file);
        TFormxtbf s;
        // isHidden() is used because this screen is never shown: isVisible() would be false for
        // every control and would prove nothing.
        QVERIFY(s.findChild<QPushButton *>(QStringLiteral("spb2"))->isHidden());
        QVERIFY(s.findChild<QRadioButton *>(QStringLiteral("rb3"))->isHidden());
        QVERIFY(s.findChild<QLineEdit *>(QStringLiteral("Edit2"))->isHidden());
        // The hidden controls are set from code and the handler is called directly, which shows
        // that spb2Click() checks the right itself and does not depend on the button being out of
        // reach.
        s.findChild<QRadioButton *>(QStringLiteral("rb3"))->setChecked(true);
        s.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(file);
        s.spb2Click();
        QCOMPARE(ui::shownMessages(), QStringList{kNoRightMessage});
        // "before" was deleted after the backup, so a restore that ran in spite of the message
        // would raise this count to 1.
        QCOMPARE(marks(dm.db(), QStringLiteral("before")), 0);
    }

    // Refused restores show their own message only and leave the database alone.
    void refusedRestores()
    {
        tvtest::TestDataModule dm;
        QTemporaryDir dir;
        mark(dm.db(), QStringLiteral("kept"));
        const QString question =
            QStringLiteral("您确定要恢复数据吗?数据如果被恢复,则原有的数据将被覆盖,且不可重新恢复!");
        // The whole list is compared, so order matters too: the file dialog's title, then the
        // confirmation, then the refusal. The missing file is reported only after the operator has
        // confirmed.
        QCOMPARE(restoreThroughScreen(dir.path() + QStringLiteral("/missing.db")),
                 (QStringList{QStringLiteral("打开"), question,
                              QStringLiteral("以前备份的路径或文件找不到,不能恢复！")}));
        // Outside PostgreSQL databaseName() serves as a file path, so the live database can be
        // offered as its own backup; on PostgreSQL it is a name on the server and the case does
        // not arise.
        if (!isPostgres(dm.db())) {
            QCOMPARE(restoreThroughScreen(dm.db().databaseName()).last(),
                     QStringLiteral("以前备份的路径或文件不对，不能备份！"));
        }
        // A file that is not a backup of this system.
        const QString junk = dir.path() + QStringLiteral("/junk.db");
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        // Closing flushes the buffered bytes, so the restore reads the full 4096 and not an empty
        // file.
        f.close();
        const QStringList shown = restoreThroughScreen(junk);
        QVERIFY(shown.last().startsWith(QStringLiteral("出错!系统恢复数据时")));
        QCOMPARE(marks(dm.db(), QStringLiteral("kept")), 1);
        QVERIFY(dm.db().isOpen());
    }

    void backupRefusals()
    {
        tvtest::TestDataModule dm;
        tvtest::answerPrompts();
        TFormxtbf s;
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), defaultBackupFolder());
        s.findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->click();
        // The path is typed into the edit, so this refusal comes from spb1Click() and not from the
        // folder chooser.
        s.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(workingFolder(dm.house()));
        s.spb1Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("备份路径不对，不能备份！"));
        // Selecting the restore option deselects the backup ones, so the backup button has no
        // folder choice to work with and asks for one.
        s.findChild<QRadioButton *>(QStringLiteral("rb3"))->click();
        s.spb1Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("请您先选择备份路径！"));
        // The default folder works and is created when missing.
        s.findChild<QRadioButton *>(QStringLiteral("RadioButton1"))->click();
        s.spb1Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("数据备份完毕"));
        QVERIFY(QFileInfo(QDir(defaultBackupFolder()).filePath(backupFileName(dm.house()))).isFile());
    }

    // No backup goes into a folder that holds one of the program's databases, however the
    // folder is named: the copy would take the name of the database there.
    void backupRefusesDatabaseFolders_data()
    {
        // "@dat" makes the test create a link elsewhere that points to the dat folder. The dotted
        // row reaches bddat only once ".." and "." are resolved, so comparing the paths as plain
        // text would miss it.
        QTest::addColumn<QString>("folder"); // relative to the home folder; "@" = a link to it
        QTest::newRow("local database") << "bddat";
        QTest::newRow("local database, dotted") << "dat/../bddat/.";
        QTest::newRow("local database through a link") << "@bddat";
        QTest::newRow("main database") << "dat";
        QTest::newRow("main database through a link") << "@dat";
    }
    void backupRefusesDatabaseFolders()
    {
        QFETCH(QString, folder);
        tvtest::TestDataModule dm;
        QTemporaryDir links;
        const QString home = homeFolder();
        QString path = home + QLatin1Char('/') + folder;
        if (folder.startsWith(QLatin1Char('@'))) {
            path = links.path() + QStringLiteral("/link");
            // The target must exist before it is linked, or the link would dangle; mkpath() also
            // succeeds when the folder is already there.
            QVERIFY(QDir().mkpath(home + QLatin1Char('/') + folder.mid(1)));
            QVERIFY(QFile::link(home + QLatin1Char('/') + folder.mid(1), path));
        }
        // A table that marks the local database: a copy of the main one put in its place would
        // lack tv_probe, and the count near the end would not work.
        exec(dm.local(), QStringLiteral("create table if not exists tv_probe (x integer)"));

        tvtest::answerPrompts(QStringLiteral("yes"), path);
        TFormxtbf s;
        auto *edit = s.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        s.findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->click();
        s.findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click(); // the folder chooser
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("不是系统备份路径，错误的路径!"));
        QCOMPARE(edit->text(), defaultBackupFolder());
        edit->setText(path); // typed instead of chosen
        s.spb1Click();
        QCOMPARE(ui::shownMessages().last(), QStringLiteral("备份路径不对，不能备份！"));
        // The data function refuses it too, whoever calls it.
        QString refusal;
        // If nothing is thrown, refusal stays empty and the comparison below fails.
        try {
            backupMainDatabase(dm.house(), path);
        } catch (const Error &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, QStringLiteral("不是系统备份路径，错误的路径!"));
        // Both databases are still what they were.
        QVERIFY(dm.local().isOpen());
        QCOMPARE(scalar(dm.local(), QStringLiteral("select count(*) from tv_probe")).toInt(), 0);
        QVERIFY(dm.db().isOpen());
        QVERIFY(scalar(dm.db(), QStringLiteral("select count(*) from userk")).toInt() >= 1);
        QCOMPARE(QDir(home + QStringLiteral("/bddat"))
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral(".part-")),
                 QStringList());
    }

    // A copy that cannot take its place is reported as a failure, leaves what stood under
    // the backup's name alone and leaves no part file behind.
    void failedBackupIsReported()
    {
        tvtest::TestDataModule dm;
        QTemporaryDir dir;
        // A non-empty folder stands under the backup's name. A finished copy cannot be renamed
        // over it, so the failure comes at the last step, when the part file already has to be
        // removed.
        const QString blocked = QDir(dir.path()).filePath(backupFileName(dm.house()));
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        const QStringList shown = backupThroughScreen(dir.path());
        QVERIFY2(shown.last().startsWith(QStringLiteral("数据备份出错，请确定退出了所有应用程序！")),
                 qPrintable(shown.last()));
        QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
        // Only files are listed, so the blocking folder does not count and any entry would be a
        // leftover part file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
