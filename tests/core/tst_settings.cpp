/*
 * Checks that tv::TGlobal loads its values from an ini file when it is constructed and saves them
 * when it is destroyed, by comparing its fields and the saved text. Tests that look at saved
 * output keep the object in an inner block, because the file is written only when the destructor
 * runs at the closing brace. Those tests each use a fresh temporary folder, so nothing carries
 * over from one to the next. Several then construct a second object on the same path, to show that
 * the saved text loads back to the same values. The last test needs no file and calls
 * tv::IniFile::decode on bytes in memory.
 */
#include "core/base/inifile.h"
#include "core/base/settings.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestSettings : public QObject {
    Q_OBJECT
private:
    // Decodes strictly as UTF-8, so a comparison with Chinese text also checks the encoding in
    // which the file was saved.
    static QString readAll(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        // The file is closed when f goes out of scope, so the bytes are on disk before the caller
        // constructs a TGlobal on the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void missingFileGivesDefaultsAndWritesEveryKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tenvora.ini"));
        {
            tv::TGlobal g(path);
            QCOMPARE(g.str_server, QStringLiteral("127.0.0.1"));
            QCOMPARE(g.strjczy, QStringLiteral("admin"));
            QCOMPARE(g.str_pass, QStringLiteral("580764"));
            QCOMPARE(g.strmj, QStringLiteral("是"));
            QCOMPARE(g.str_tqs, QStringLiteral("10"));
            QCOMPARE(g.icom, QStringLiteral("1"));
            QCOMPARE(g.db_driver, QStringLiteral("sqlite"));
            QCOMPARE(g.db_port, QStringLiteral("10074"));
            QCOMPARE(g.db_user, QStringLiteral("sa"));
            QCOMPARE(g.db_catalog, QStringLiteral("pelvun"));
            QCOMPARE(g.default_password, QStringLiteral("8"));
            QVERIFY(g.strdxgg.startsWith(QStringLiteral("Dovrel软件公司 ")));
            // Loading must not create the file: it is still absent here and appears once g is
            // destroyed.
            QVERIFY(!QFile::exists(path));
        }
        // The destructor wrote the file: every key, in order, written-only keys empty.
        const QString text = readAll(path);
        // strfd shows a key saved with its default, server_name and strzdjf show keys saved
        // although they are empty.
        QVERIFY(text.startsWith(QStringLiteral("[Judge]\nserver_name=\nstrfd=01\nstrzdjf=\nstrlab1=")));
        const QStringList order = {
            "server_name", "strfd",   "strzdjf",     "strlab1",    "strlab2",           "strlab3",
            "strlab4",     "strlab5", "strjfz",      "stryjezjf",  "str_pass",          "str_server",
            "strmj",       "strfdxr", "strdxgg",     "icom",       "strdxnr",           "strauto",
            "strdydw",     "strjczy", "straujs",     "strjyc",     "strjyjje",          "str_tqs",
            "s_scxj",      "db_user", "db_password", "db_catalog", "local_db_password", "default_password",
            "db_driver",   "db_port"};
        qsizetype last = -1;
        for (const QString &k : order) {
            // The newline and the equals sign force a whole key name: without them "db_password"
            // could match inside "local_db_password", and "strfd" inside "strfdxr".
            const qsizetype at = text.indexOf(QLatin1Char('\n') + k + QLatin1Char('='));
            // A missing key gives -1, which is never greater than last, so this one check catches
            // both absent and misplaced keys.
            QVERIFY2(at > last, qPrintable(k));
            last = at;
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits, leaving the permissions: read and write for the
        // owner, nothing for others.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void sectionNameIsCaseBlind_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("judge") << "judge";
        QTest::newRow("Judge") << "Judge";
        QTest::newRow("JUDGE") << "JUDGE";
    }
    void sectionNameIsCaseBlind()
    {
        QFETCH(QString, section);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        write(
            path,
            QStringLiteral("[%1]\nstr_server=10.0.0.9\nstrjczy=zhang\n[other]\nx=1\n").arg(section).toUtf8());
        {
            tv::TGlobal g(path);
            QCOMPARE(g.str_server, QStringLiteral("10.0.0.9"));
            g.strjczy = QStringLiteral("li");
        }
        const QString text = readAll(path);
        // Had the lookup missed "[judge]" and the save added its own "[Judge]", the count would be
        // 2.
        QCOMPARE(text.count(QStringLiteral("[Judge]"), Qt::CaseInsensitive), 1);
        QVERIFY(text.contains(QStringLiteral("strjczy=li")));
        QVERIFY(!text.contains(QStringLiteral("zhang")));
        // A section that TGlobal does not own must survive the save.
        QVERIFY(text.contains(QStringLiteral("[other]\nx=1")));
        tv::TGlobal again(path);
        QCOMPARE(again.strjczy, QStringLiteral("li"));
    }

    void gbkFileIsReadAndValuesWithCommasSurvive()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        QStringEncoder gbk("GB18030");
        QVERIFY(gbk.isValid());
        // Nothing in these bytes names their encoding, so the loader has to recognise it. The
        // commas check that a value comes back as one string and is not split into a list.
        const QByteArray bytes =
            gbk.encode(QStringLiteral("[judge]\nstrdydw=东方物业,第一分公司\nstrdxgg=某某公司 电话,8888\n"));
        write(path, bytes);
        {
            tv::TGlobal g(path);
            QCOMPARE(g.strdydw, QStringLiteral("东方物业,第一分公司"));
            QCOMPARE(g.strdxgg, QStringLiteral("某某公司 电话,8888"));
        }
        // Written back as UTF-8 and read the same.
        tv::TGlobal again(path);
        QCOMPARE(again.strdydw, QStringLiteral("东方物业,第一分公司"));
        QVERIFY(readAll(path).contains(QStringLiteral("strdydw=东方物业,第一分公司")));
    }

    // The SMS port is one setting, icom; an older sms_device setting is its value only
    // where icom is not set, and is not written back.
    void smsPortMigratesToOneSetting_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("icom");
        QTest::newRow("device setting only") << "sms_device=/dev/ttyUSB3\n"
                                             << "/dev/ttyUSB3";
        // A key that is present but empty counts as not set, so the older value still moves over.
        QTest::newRow("empty port") << "icom=\nsms_device=/dev/ttyUSB3\n"
                                    << "/dev/ttyUSB3";
        QTest::newRow("port set") << "icom=2\nsms_device=/dev/ttyUSB3\n"
                                  << "2";
        QTest::newRow("neither") << ""
                                 << "1";
    }
    void smsPortMigratesToOneSetting()
    {
        QFETCH(QString, file);
        QFETCH(QString, icom);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        write(path, (QStringLiteral("[judge]\nstrfd=01\n") + file).toUtf8());
        {
            tv::TGlobal g(path);
            QCOMPARE(g.icom, icom);
        }
        const QString text = readAll(path);
        // The line breaks on both sides make this match the whole line: a saved "icom=20" would
        // not pass for "icom=2".
        QVERIFY2(text.contains(QStringLiteral("\nicom=") + icom + QLatin1Char('\n')), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("sms_device")), qPrintable(text));
        // This load has icom alone to go by, which proves that the move to the new key was saved.
        tv::TGlobal again(path);
        QCOMPARE(again.icom, icom);
    }

    void iniDecodeKeepsUtf8()
    {
        // Starts as true so that the check below proves decode() stored false and did not merely
        // leave the flag alone.
        bool gbk = true;
        QCOMPARE(tv::IniFile::decode(QStringLiteral("管理所有区域").toUtf8(), &gbk),
                 QStringLiteral("管理所有区域"));
        QVERIFY(!gbk);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
