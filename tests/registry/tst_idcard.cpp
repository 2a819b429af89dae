// The ID-card layer: the card-file parser on fixture files, the nation file, and a read
// through a reader that writes card files (deleted before and after, private folder).
#include "registry/idcard.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace tv::registry::idcard;

namespace {

// A card text as the reader writes it: each field padded with blanks to its width, UTF-16LE.
QByteArray cardFile(const QString &name, const QString &sex, const QString &nation, const QString &birth,
                    const QString &address, const QString &id, const QString &tail = QStringLiteral("公安局"))
{
    // The fields take 15 + 1 + 2 + 8 + 35 + 18 = 79 characters, or 158 bytes, before the tail.
    // leftJustified pads but does not cut, so a value longer than its field would shift everything
    // after it.
    const QString text =
        name.leftJustified(15, QLatin1Char(' ')) + sex.leftJustified(1, QLatin1Char(' ')) +
        nation.leftJustified(2, QLatin1Char(' ')) + birth.leftJustified(8, QLatin1Char(' ')) +
        address.leftJustified(35, QLatin1Char(' ')) + id.leftJustified(18, QLatin1Char(' ')) + tail;
    QByteArray bytes;
    for (const QChar c : text) {
        // Low byte first, then the high byte: 张 is U+5F20 and becomes 20 5F.
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The same encoding without padding, for texts that end early or have an odd length.
QByteArray utf16le(const QString &s)
{
    QByteArray b;
    for (const QChar c : s) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// The file is closed when f goes out of scope, so the bytes are on disk when the function returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A reader that writes the given card files into the folder it is handed.
class FakeReader : public Reader {
public:
    bool ready = true;
    QByteArray text;
    QImage photo;
    // What the folder held at the moment the read began, which shows whether old files had been
    // removed by then.
    QStringList filesSeenBeforeRead;
    int closed = 0;
    ProbeResult probe() override { return {PortKind::Usb, 1001}; }
    bool read(const QString &folder) override
    {
        filesSeenBeforeRead = QDir(folder).entryList(QDir::Files);
        // Leaves before writing, so a reader that is not ready puts no file into the folder.
        if (!ready)
            return false;
        QFile f(QDir(folder).filePath(QStringLiteral("wz.txt")));
        // An empty text still creates wz.txt, with a length of 0.
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        // Without a photo no zp.bmp is written, so a card with text alone can be played as well.
        if (!photo.isNull())
            photo.save(QDir(folder).filePath(QStringLiteral("zp.bmp")), "BMP");
        return true;
    }
    void close() override { ++closed; }
};

} // namespace

class TestIdCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("nationCode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("idNumber");
        const QString addr = QStringLiteral("广东省深圳市南山区科技园路1号");
        // The blanks belong to the expected value: 张三 comes back with 13 blanks after it, 15
        // characters in all. The parser cuts by position and does not trim.
        QTest::newRow("padded fields kept whole")
            << cardFile(QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("01"),
                        QStringLiteral("19800101"), addr, QStringLiteral("440301198001011234"))
            << QStringLiteral("张三").leftJustified(15, QLatin1Char(' ')) << QStringLiteral("男")
            << QStringLiteral("01") << addr.leftJustified(35, QLatin1Char(' '))
            << QStringLiteral("440301198001011234");
        QTest::newRow("sex 2") << cardFile(QStringLiteral("李四"), QStringLiteral("2"), QStringLiteral("03"),
                                           QStringLiteral("19900202"), addr,
                                           QStringLiteral("44030119900202222X"))
                               << QStringLiteral("李四").leftJustified(15, QLatin1Char(' '))
                               << QStringLiteral("女") << QStringLiteral("03")
                               << addr.leftJustified(35, QLatin1Char(' '))
                               << QStringLiteral("44030119900202222X");
        // Of the sex codes tried here, 1 alone gives 男; 2, a blank and a missing code all give 女.
        QTest::newRow("sex blank") << cardFile(QStringLiteral("王五"), QString(), QStringLiteral("01"),
                                               QStringLiteral("19900202"), addr,
                                               QStringLiteral("440301199002023333"))
                                   << QStringLiteral("王五").leftJustified(15, QLatin1Char(' '))
                                   << QStringLiteral("女") << QStringLiteral("01")
                                   << addr.leftJustified(35, QLatin1Char(' '))
                                   << QStringLiteral("440301199002023333");
        // A null character ends the text: the address stops there, the ID number is empty.
        QTest::newRow("early null") << utf16le(QStringLiteral("赵六").leftJustified(15, QLatin1Char(' ')) +
                                               QStringLiteral("10119800101广州")) +
                                           QByteArray(2, '\0') + utf16le(QStringLiteral("市天河区"))
                                    << QStringLiteral("赵六").leftJustified(15, QLatin1Char(' '))
                                    << QStringLiteral("男") << QStringLiteral("01") << QStringLiteral("广州")
                                    << QString();
        // No bytes give empty fields and no failure. The sex still reads 女, because the empty code
        // is not 1.
        QTest::newRow("empty file") << QByteArray() << QString() << QStringLiteral("女") << QString()
                                    << QString() << QString();
        // Two characters make four bytes; the fifth is half a character and is dropped. The name
        // is shorter than 15 here because the text ends inside the field, and the fields after it
        // are empty.
        QTest::newRow("odd trailing byte ignored")
            << utf16le(QStringLiteral("孙七")) + QByteArray(1, 'x') << QStringLiteral("孙七")
            << QStringLiteral("女") << QString() << QString() << QString();
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        const CardText t = parseCardText(bytes);
        // QTEST compares with the column of that name in the current data row.
        QTEST(t.name, "name");
        QTEST(sexName(t.sexCode), "sex");
        QTEST(t.nationCode, "nationCode");
        QTEST(t.address, "address");
        QTEST(t.idNumber, "idNumber");
    }

    void nationFromFile()
    {
        tvtest::TestHome home;
        // Just a path at this point; the file is not written until later in the test, so the first
        // lookups run without it.
        const QString ini = QDir(home.path()).filePath(QStringLiteral("ICINIT.INI"));
        // Without a nation file the GB 3304 order answers.
        QCOMPARE(nationName(ini, QStringLiteral("01")), QStringLiteral("汉族"));
        QCOMPARE(nationName(ini, QStringLiteral("56")), QStringLiteral("基诺族"));
        // An unknown code gives an empty name, not a substitute text.
        QCOMPARE(nationName(ini, QStringLiteral("99")), QString());
        QCOMPARE(nationsByCode().size(), 58);
        QCOMPARE(nationsByCode().at(30), QStringLiteral("达翰尔族"));
        // The vendor file (GBK) decides when it is there; a code it lacks gives nothing.
        writeFile(ini, QByteArray("[PEOPLE]\r\n01=\xba\xba\r\n03=\xbb\xd8\r\n"));
        // The file says 汉 where the built-in list says 汉族, so the answer shows which of the two
        // was used.
        QCOMPARE(nationName(ini, QStringLiteral("01")), QStringLiteral("汉"));
        QCOMPARE(nationName(ini, QStringLiteral("03")), QStringLiteral("回"));
        // 05 is missing from the file, and once the file exists the built-in list is not asked for
        // it.
        QCOMPARE(nationName(ini, QStringLiteral("05")), QString());
    }

    void readThroughTheReader()
    {
        tvtest::TestHome home;
        // A plain picture is enough, since the test compares just its size after the trip through
        // the file.
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        FakeReader r;
        r.text = cardFile(QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("01"),
                          QStringLiteral("19800101"), QStringLiteral("深圳"),
                          QStringLiteral("440301198001011234"));
        r.photo = photo;
        // Files a previous read left behind are gone before the reader starts.
        const QString folder = cardFolder();
        // Both file names the reader uses are planted with old content; left in place, they could
        // be taken for the new card if a read failed to write its own.
        writeFile(QDir(folder).filePath(QStringLiteral("wz.txt")), QByteArray("old"));
        writeFile(QDir(folder).filePath(QStringLiteral("zp.bmp")), QByteArray("old"));

        Card card;
        QVERIFY(readCard(r, &card));
        // The reader found the folder empty, so both old files were deleted before it was called
        // and not just overwritten.
        QVERIFY(r.filesSeenBeforeRead.isEmpty());
        QCOMPARE(card.idNumber, QStringLiteral("440301198001011234"));
        QCOMPARE(card.sex, QStringLiteral("男"));
        QCOMPARE(card.nation, QStringLiteral("汉族"));
        // The photo has to be loaded into the card before the clean-up, because the check below
        // finds its file already gone.
        QCOMPARE(card.photo.size(), photo.size());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        // Only the owner may enter the card folder.
        const auto perms = QFileInfo(folder).permissions();
        // The owner needs all three bits: without the execute bit a folder cannot be entered, even
        // if it can be read.
        QCOMPARE(perms & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // In Qt's permission flags the group bits lie in 0x0070 and the bits for others in 0x0007,
        // so the mask covers both and leaves out the owner and current-user bits above them.
        QCOMPARE(int(perms & 0x00ff), 0);

        // A reader that is not ready and a read without a text file leave the card untouched.
        Card untouched;
        // A marker value: if a failed read wrote to the card, even just to empty it, the name
        // would change.
        untouched.name = QStringLiteral("keep");
        r.ready = false;
        QVERIFY(!readCard(r, &untouched));
        r.ready = true;
        // The reader now reports success but writes an empty wz.txt. parseCardText would accept
        // that, so it is readCard that has to refuse it.
        r.text.clear();
        QVERIFY(!readCard(r, &untouched));
        QCOMPARE(untouched.name, QStringLiteral("keep"));
        // The clean-up also runs after a failed read: the empty wz.txt of the second attempt is
        // gone.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    void defaultBackendHasNoReader()
    {
        // reader() hands out the default backend, which finds no port.
        const ProbeResult p = reader().probe();
        QCOMPARE(p.kind, PortKind::None);
        QCOMPARE(connectionText(p), QStringLiteral("连接类型：端口错误导致未连接"));
        // The text follows from the port kind: USB and serial each have their own wording, and
        // None is worded as a port error.
        QCOMPARE(connectionText({PortKind::Usb, 1001}), QStringLiteral("连接类型：USB口连接"));
        QCOMPARE(connectionText({PortKind::Serial, 2}), QStringLiteral("连接类型：串口连接"));
        Card c;
        // Reading without a device must end in a plain false, which a caller can treat like any
        // other failed read.
        QVERIFY(!readCard(reader(), &c));
    }
};

QTEST_MAIN(TestIdCard)
#include "tst_idcard.moc"
