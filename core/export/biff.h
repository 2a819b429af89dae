#pragma once
// The built-in writer of the BIFF2 sheet format (.xls of the oldest spreadsheet generation):
// a plain sequence of records (16-bit opcode, 16-bit length, data; little-endian). Text goes
// in GBK, announced by a CODEPAGE record so current spreadsheet programs read it.
//
// Limits of the format, handled here: an INTEGER cell holds 0..65535, so other whole numbers
// become NUMBER cells; a LABEL holds at most 255 bytes, so longer text is cut at a character
// boundary; rows and columns are 16-bit (writeXxx refuses larger ones with false).
#include <QByteArray>
#include <QString>
#include <QStringEncoder>

class QIODevice;

namespace tv {

class XlsWriter {
public:
    static constexpr int kMaxRow = 65535;
    static constexpr int kMaxLabelBytes = 255;

    // Writes to an open device; begin() writes BOF, CODEPAGE, FORMATCOUNT and the 21 formats.
    explicit XlsWriter(QIODevice *out);
    ~XlsWriter();
    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

    void begin();
    void writeFormat(const QByteArray &text);
    bool writeLabel(int row, int column, const QString &text);
    bool writeInteger(int row, int column, qint64 value);
    bool writeNumber(int row, int column, double value);
    // Appends EOF and flushes; false when the device refused a write.
    bool close();
    bool ok() const { return m_ok; }
    // How many labels were cut at kMaxLabelBytes so far.
    qint64 cutLabels() const { return m_cutLabels; }

    // The GBK bytes of a text, cut at a character boundary to at most `maxBytes` (*cut tells
    // whether it was).
    static QByteArray gbkLabelBytes(const QString &text, int maxBytes = kMaxLabelBytes, bool *cut = nullptr);

private:
    void record(quint16 opcode, const char *data, int length);
    void cellHeader(quint16 opcode, int length, int row, int column);
    void put16(quint16 v);
    void flush();
    QIODevice *m_out;
    QByteArray m_buf;
    bool m_ok = true;
    qint64 m_cutLabels = 0;
    unsigned char m_attr[3] = {0, 0, 0};
};

} // namespace tv
