/*
 * Builds an old binary .xls sheet as a stream of records, each an opcode, a length and that many
 * bytes, with numbers in little-endian order. begin() has to come first, then the cells, and
 * close() last; records gather in one buffer that goes to the device in large pieces. A failed
 * device write is remembered in m_ok and shows up only in the result of close(), while the cell
 * methods return false just for a position the format can't hold.
 */
#include "core/export/biff.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace tv {

namespace {
constexpr quint16 kBof = 0x0009;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kFormatCount = 0x001F;
constexpr quint16 kFormat = 0x001E;
constexpr quint16 kCodepage = 0x0042;
constexpr quint16 kInteger = 0x0002;
constexpr quint16 kNumber = 0x0003;
constexpr quint16 kLabel = 0x0004;
constexpr quint16 kGbkCodepage = 936;
constexpr int kFlushAt = 1 << 16;

// The built-in number formats, byte for byte as the format stores them.
const char *const kFormats[21] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "/\"$/\"#,##0_);//(/\"$/\"#,##0//)",
    "/\"$/\"#,##0_);[Red]//(/\"$/\"#,##0//)",
    "/\"$/\"#,##0.00_);//(/\"$/\"#,##0.00//)",
    "/\"$/\"#,##0.00_);[Red]//(/\"$/\"#,##0.00//)",
    "0%",
    "0.00%",
    "0.00E+00",
    "m/d/yy",
    "d//-mmm//-yy",
    "d//-mmm",
    "mmm//-yy",
    "h:mm// AM/PM",
    "h:mm:ss// AM/PM",
    "h:mm",
    "h:mm:ss",
    "m/d/yy// h:mm",
};

// One encoder per thread: opening a converter by name costs more than a label.
QStringEncoder &gbkEncoder()
{
    thread_local QStringEncoder e = [] {
        QStringEncoder gb("GB18030", QStringConverter::Flag::Stateless);
        return gb.isValid() ? std::move(gb) : QStringEncoder("GBK", QStringConverter::Flag::Stateless);
    }();
    return e;
}
} // namespace

XlsWriter::XlsWriter(QIODevice *out) : m_out(out)
{
    // A record can go past the threshold before the flush; the longest format record is 4 + 1 +
    // 255 = 260 bytes, within the extra 512.
    m_buf.reserve(kFlushAt + 512);
}
XlsWriter::~XlsWriter() = default;

void XlsWriter::put16(quint16 v)
{
    m_buf.append(char(v & 0xff));
    m_buf.append(char(v >> 8));
}

// After a failure nothing more is written, but the buffer is still emptied so that it doesn't
// grow.
void XlsWriter::flush()
{
    if (m_buf.isEmpty())
        return;
    if (m_ok && m_out->write(m_buf) != m_buf.size())
        m_ok = false;
    m_buf.clear();
}

void XlsWriter::record(quint16 opcode, const char *data, int length)
{
    put16(opcode);
    put16(quint16(length));
    if (length > 0)
        m_buf.append(data, length);
    if (m_buf.size() >= kFlushAt)
        flush();
}

void XlsWriter::begin()
{
    const char bof[4] = {5, 0, 0x10, 0};
    record(kBof, bof, 4);
    const char cp[2] = {char(kGbkCodepage & 0xff), char(kGbkCodepage >> 8)};
    record(kCodepage, cp, 2);
    // Has to match the number of entries in kFormats, which follow as one record each.
    const char count[2] = {21, 0};
    record(kFormatCount, count, 2);
    for (const char *f : kFormats)
        writeFormat(QByteArray(f));
}

void XlsWriter::writeFormat(const QByteArray &text)
{
    // The length is stored in one byte, so a longer format is cut at 255.
    const QByteArray t = text.left(255);
    QByteArray data;
    data.append(char(t.size()));
    data.append(t);
    record(kFormat, data.constData(), int(data.size()));
}

// length counts what follows the opcode and the length itself: 2 + 2 + 3 bytes for row, column and
// attributes, plus the value. That makes 7 + 2 = 9 for an integer, 7 + 8 = 15 for a number and 7 +
// 1 + n for a label, and the caller has to append exactly that value.
void XlsWriter::cellHeader(quint16 opcode, int length, int row, int column)
{
    put16(opcode);
    put16(quint16(length));
    put16(quint16(row));
    put16(quint16(column));
    m_buf.append(reinterpret_cast<const char *>(m_attr), 3);
}

QByteArray XlsWriter::gbkLabelBytes(const QString &text, int maxBytes, bool *cut)
{
    QByteArray bytes = gbkEncoder().encode(text);
    if (cut)
        *cut = bytes.size() > maxBytes;
    if (bytes.size() <= maxBytes)
        return bytes;
    // Walk the characters: one byte below 0x80, four when the second byte is a digit
    // (GB18030's four-byte form), otherwise two.
    int end = 0;
    for (int i = 0; i < bytes.size();) {
        const auto b = uchar(bytes[i]);
        int n = 1;
        if (b >= 0x80)
            n = (i + 1 < bytes.size() && uchar(bytes[i + 1]) >= 0x30 && uchar(bytes[i + 1]) <= 0x39) ? 4 : 2;
        // Only whole characters are kept: with a limit of 255, 128 two-byte characters (256 bytes)
        // stop at i = 254, leaving 127.
        if (i + n > maxBytes)
            break;
        i += n;
        end = i;
    }
    bytes.truncate(end);
    return bytes;
}

bool XlsWriter::writeLabel(int row, int column, const QString &text)
{
    if (row < 0 || row > kMaxRow || column < 0 || column > 0xffff)
        return false;
    bool cut = false;
    const QByteArray bytes = gbkLabelBytes(text, kMaxLabelBytes, &cut);
    m_cutLabels += cut;
    cellHeader(kLabel, 8 + int(bytes.size()), row, column);
    m_buf.append(char(bytes.size()));
    m_buf.append(bytes);
    if (m_buf.size() >= kFlushAt)
        flush();
    return true;
}

bool XlsWriter::writeInteger(int row, int column, qint64 value)
{
    // An integer cell has 16 unsigned bits, so -1 or 65536 is stored as a floating-point cell, and
    // writeNumber checks the position.
    if (value < 0 || value > 0xffff)
        return writeNumber(row, column, double(value));
    if (row < 0 || row > kMaxRow || column < 0 || column > 0xffff)
        return false;
    cellHeader(kInteger, 9, row, column);
    put16(quint16(value));
    if (m_buf.size() >= kFlushAt)
        flush();
    return true;
}

bool XlsWriter::writeNumber(int row, int column, double value)
{
    if (row < 0 || row > kMaxRow || column < 0 || column > 0xffff)
        return false;
    cellHeader(kNumber, 15, row, column);
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    bits = qToLittleEndian(bits);
    m_buf.append(reinterpret_cast<const char *>(&bits), 8);
    if (m_buf.size() >= kFlushAt)
        flush();
    return true;
}

// Ends the record stream but leaves the device open; writeXlsFile commits the file afterwards.
bool XlsWriter::close()
{
    record(kEof, nullptr, 0);
    flush();
    return m_ok;
}

} // namespace tv
