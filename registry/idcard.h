#pragma once
// The second-generation ID-card reader. A backend probes for a reader (USB ports first, then
// serial ports), reads a card into a folder as the files "wz.txt" (the card's text, UTF-16LE
// in fixed-width fields) and "zp.bmp" (the photo), and closes the port it probed. The
// default backend reports that no reader is attached. The card files live in a private
// folder of the home folder and are deleted before and after every read.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

namespace tv::registry::idcard {

enum class PortKind { None, Usb, Serial };

struct ProbeResult {
    PortKind kind = PortKind::None;
    int port = 0; // 1001..1016 for USB, 1..10 for serial
};

class Reader {
public:
    virtual ~Reader() = default;
    // Looks for a reader; the port found stays open until close().
    virtual ProbeResult probe() = 0;
    // Reads the card on the reader into `folder` ("wz.txt", "zp.bmp"). False when no reader
    // is ready, the card does not authenticate or the read fails.
    virtual bool read(const QString &folder) = 0;
    // Closes the port the probe opened (nothing when none).
    virtual void close() = 0;
};

// The backend in use (the one reporting no reader unless another is installed).
Reader &reader();
void setReader(std::unique_ptr<Reader> r);

// The text the dialog shows for a probe result, and whether it reads as connected.
QString connectionText(const ProbeResult &r);

// The fields of "wz.txt", cut by their widths in 16-bit characters.
struct CardText {
    QString name;       // 15
    QString sexCode;    // 1
    QString nationCode; // 2
    QString birthDate;  // 8
    QString address;    // 35
    QString idNumber;   // 18
};
// Reads the bytes as little-endian 16-bit characters up to the first null character and
// cuts them into the fields; a short text leaves the later fields short or empty. Pieces
// keep every character they hold (padding blanks included).
CardText parseCardText(const QByteArray &utf16le);

// "1" is male, any other code female.
QString sexName(const QString &sexCode);

// The nation names by two-digit code in the order of GB 3304 ("01" 汉族 ... "56" 基诺族,
// then "其它" and "外国人入籍").
const QStringList &nationsByCode();
// The nation name of a code from the nation file's section "PEOPLE" (at most 32 characters;
// empty when the file lacks the code). Without a nation file the GB 3304 list answers.
QString nationName(const QString &nationFile, const QString &code);

// A card as the dialog takes it.
struct Card {
    QString name;
    QString sex;
    QString nation;
    QString address;
    QString idNumber;
    QImage photo; // null when the photo file is missing or unreadable
};

// The private folder of the card files (mode 0700), created when missing.
QString cardFolder();
// The nation file: "ICINIT.INI" in the home folder.
QString nationFilePath();
// Deletes the card files of the folder.
void removeCardFiles(const QString &folder);
// Builds the card from the files of the folder. False when "wz.txt" is missing or empty.
bool loadCard(const QString &folder, const QString &nationFile, Card *card);

// One read as the dialog does it: card files deleted, the reader reads, the card is loaded
// and the files deleted again. False (card untouched) when the read or the load fails.
bool readCard(Reader &r, Card *card);

} // namespace tv::registry::idcard
