/*
 * Reads an identity card through an exchangeable Reader and turns the files it leaves behind into
 * a Card. One reader is current for the whole program and is never null. readCard is the way in:
 * it clears the card folder, lets the reader write a text file and a photo there, has loadCard
 * parse them, and clears the folder again. The text is cut into fields by fixed widths, and the
 * nation code is then translated through a file or the built-in list.
 */
#include "idcard.h"

#include "core/base/inifile.h"
#include "core/base/settings.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

namespace tv::registry::idcard {

namespace {

// Stands in when no device is set: probing gives the default result and reading fails, so callers
// need no null test.
class NoReader : public Reader {
public:
    ProbeResult probe() override { return {}; }
    bool read(const QString &) override { return false; }
    void close() override {}
};

// Built on first use, and returned by reference so that setReader can replace the object in place.
std::unique_ptr<Reader> &current()
{
    static std::unique_ptr<Reader> r = std::make_unique<NoReader>();
    return r;
}

const QString kTextFile = QStringLiteral("wz.txt");
const QString kPhotoFile = QStringLiteral("zp.bmp");

} // namespace

Reader &reader()
{
    return *current();
}
// The former reader is destroyed by the assignment, so a reference obtained from reader() earlier
// must not be used afterwards. Its close() is not called here.
void setReader(std::unique_ptr<Reader> r)
{
    current() = r ? std::move(r) : std::make_unique<NoReader>();
}

QString connectionText(const ProbeResult &r)
{
    switch (r.kind) {
    case PortKind::Usb:
        return QStringLiteral("连接类型：USB口连接");
    case PortKind::Serial:
        return QStringLiteral("连接类型：串口连接");
    case PortKind::None:
        break;
    }
    return QStringLiteral("连接类型：端口错误导致未连接");
}

CardText parseCardText(const QByteArray &utf16le)
{
    QString text;
    text.reserve(utf16le.size() / 2);
    // Stops before a lone last byte, which cannot form a character.
    for (qsizetype i = 0; i + 1 < utf16le.size(); i += 2) {
        // Low byte first: 0x49 0x6C gives 0x6C49, 汉. The casts to uchar keep a byte of 0x80 or
        // more from being sign-extended and spoiling the other half.
        const char16_t c = char16_t(uchar(utf16le[i]) | (uchar(utf16le[i + 1]) << 8));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    qsizetype pos = 0;
    // Each call continues where the last one ended, so the order of the calls below is the layout:
    // name at 0, sex at 15, nation at 16, birth date at 18, address at 26, number at 61. Short
    // text yields shorter or empty pieces, and padding is not trimmed.
    auto take = [&](int width) {
        const QString piece = text.mid(pos, width);
        pos += width;
        return piece;
    };
    CardText t;
    t.name = take(15);
    t.sexCode = take(1);
    t.nationCode = take(2);
    t.birthDate = take(8);
    t.address = take(35);
    t.idNumber = take(18);
    return t;
}

QString sexName(const QString &sexCode)
{
    return sexCode == QLatin1String("1") ? QStringLiteral("男") : QStringLiteral("女");
}

// The position is the code less one, so entries must not be reordered or removed.
const QStringList &nationsByCode()
{
    static const QStringList list{
        QStringLiteral("汉族"),       QStringLiteral("蒙古族"),     QStringLiteral("回族"),
        QStringLiteral("藏族"),       QStringLiteral("维吾尔族"),   QStringLiteral("苗族"),
        QStringLiteral("彝族"),       QStringLiteral("壮族"),       QStringLiteral("布依族"),
        QStringLiteral("朝鲜族"),     QStringLiteral("满族"),       QStringLiteral("侗族"),
        QStringLiteral("瑶族"),       QStringLiteral("白族"),       QStringLiteral("土家族"),
        QStringLiteral("哈尼族"),     QStringLiteral("哈萨克族"),   QStringLiteral("傣族"),
        QStringLiteral("黎族"),       QStringLiteral("傈僳族"),     QStringLiteral("佤族"),
        QStringLiteral("畲族"),       QStringLiteral("高山族"),     QStringLiteral("拉祜族"),
        QStringLiteral("水族"),       QStringLiteral("东乡族"),     QStringLiteral("纳西族"),
        QStringLiteral("景颇族"),     QStringLiteral("柯尔克孜族"), QStringLiteral("土族"),
        QStringLiteral("达翰尔族"),   QStringLiteral("仫佬族"),     QStringLiteral("羌族"),
        QStringLiteral("布朗族"),     QStringLiteral("撒拉族"),     QStringLiteral("毛南族"),
        QStringLiteral("仡佬族"),     QStringLiteral("锡伯族"),     QStringLiteral("阿昌族"),
        QStringLiteral("普米族"),     QStringLiteral("塔吉克族"),   QStringLiteral("怒族"),
        QStringLiteral("乌孜别克族"), QStringLiteral("俄罗斯族"),   QStringLiteral("鄂温克族"),
        QStringLiteral("德昂族"),     QStringLiteral("保安族"),     QStringLiteral("裕固族"),
        QStringLiteral("京族"),       QStringLiteral("塔塔尔族"),   QStringLiteral("独龙族"),
        QStringLiteral("鄂伦春族"),   QStringLiteral("赫哲族"),     QStringLiteral("门巴族"),
        QStringLiteral("珞巴族"),     QStringLiteral("基诺族"),     QStringLiteral("其它"),
        QStringLiteral("外国人入籍"),
    };
    return list;
}

QString nationName(const QString &nationFile, const QString &code)
{
    IniFile ini;
    // Once the file loads, it alone decides; a code it lacks is not looked up in the built-in
    // list.
    if (ini.load(nationFile))
        return ini.value(QStringLiteral("PEOPLE"), code).left(32);
    bool ok = false;
    const int n = code.toInt(&ok);
    // Exactly two characters are accepted: "02" gives the second entry, while "2", "00" and "59"
    // give an empty name.
    if (!ok || code.size() != 2 || n < 1 || n > nationsByCode().size())
        return {};
    return nationsByCode().at(n - 1);
}

QString cardFolder()
{
    const QString dir = homePath(QStringLiteral("idcard/"));
    QDir().mkpath(dir);
    // Set on each call, so a folder that already existed is narrowed to its owner as well.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(dir).absolutePath();
}

QString nationFilePath()
{
    return homePath(QStringLiteral("ICINIT.INI"));
}

void removeCardFiles(const QString &folder)
{
    QDir dir(folder);
    for (const QString &f : {kTextFile, kPhotoFile})
        QFile::remove(dir.filePath(f));
}

bool loadCard(const QString &folder, const QString &nationFile, Card *card)
{
    QDir dir(folder);
    QFile text(dir.filePath(kTextFile));
    if (!text.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = text.readAll();
    // Less than one UTF-16 character means that no text was delivered.
    if (bytes.size() < 2)
        return false;
    const CardText t = parseCardText(bytes);
    Card c;
    c.name = t.name;
    c.sex = sexName(t.sexCode);
    c.nation = nationName(nationFile, t.nationCode);
    c.address = t.address;
    c.idNumber = t.idNumber;
    // A missing or unreadable photo leaves a null image and does not fail the card. `card` is
    // assigned only after this, so a failed load leaves it untouched.
    c.photo = QImage(dir.filePath(kPhotoFile));
    *card = c;
    return true;
}

bool readCard(Reader &r, Card *card)
{
    const QString folder = cardFolder();
    // Files left from an earlier card could otherwise be loaded as this one if the reader reports
    // success without writing.
    removeCardFiles(folder);
    bool ok = r.read(folder);
    if (ok)
        ok = loadCard(folder, nationFilePath(), card);
    // Runs after failure too, so the holder's data does not stay on disk. The photo is already in
    // memory by now.
    removeCardFiles(folder);
    return ok;
}

} // namespace tv::registry::idcard
