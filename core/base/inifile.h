#pragma once
// A small ini reader/writer: section names compared without regard to case, values kept
// as raw text (commas and quotes survive), UTF-8 files, and older files that are not valid
// UTF-8 read as GBK. Files are written atomically with mode 0600.
#include <QString>
#include <QList>
#include <QPair>

namespace tv {

class IniFile {
public:
    bool load(const QString &path); // false when the file is missing or unreadable
    bool save(const QString &path) const;

    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    bool contains(const QString &section, const QString &key) const;
    // Sets a value; the section takes the given spelling when it is new or renamed.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Writes the section under this spelling from now on (sections are found without case).
    void renameSection(const QString &section, const QString &spelling);
    // Empties a section (keeping its place), returning what it held.
    QList<QPair<QString, QString>> takeEntries(const QString &section);
    bool wasGbk() const { return m_gbk; }

    static QString decode(const QByteArray &bytes, bool *gbk = nullptr);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    Section *find(const QString &section);
    const Section *find(const QString &section) const;
    QList<Section> m_sections;
    bool m_gbk = false;
};

} // namespace tv
