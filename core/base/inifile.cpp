/*
 * Holds an ini file in memory as an ordered list of sections, each with an ordered list of key and
 * value pairs. load decodes the bytes and parses them line by line, the accessors search the lists
 * without regard to case, and save writes everything back in the same order. Comments, blank lines
 * and lines that do not parse are not kept, so a load followed by a save drops them.
 */
#include "core/base/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

namespace tv {

QString IniFile::decode(const QByteArray &bytes, bool *gbk)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // further call. hasError is meaningful only after the conversion, which happens when the
    // result is assigned to text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) {
        if (gbk)
            *gbk = false;
        return text;
    }
    // GB18030 extends GBK, so it is tried first. Which of these codecs exist depends on the Qt
    // build; with neither, Latin-1 maps each byte to one character, and gbk is still set to true.
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        gb = QStringDecoder("GBK");
    if (gbk)
        *gbk = true;
    if (gb.isValid())
        return gb.decode(data);
    return QString::fromLatin1(data);
}

bool IniFile::load(const QString &path)
{
    // Cleared before opening, so a failed load leaves no sections from an earlier file.
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = decode(f.readAll(), &m_gbk);
    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header continues the first one, so its entries are merged. The
            // pointer is taken anew after an append, which may move the list's elements.
            current = find(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign, with an empty key, or before the first section. Only
        // the first sign splits: "a=b=c" gives key "a" and value "b=c".
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // For a repeated key the last value wins, in the place and spelling of the first.
        bool replaced = false;
        for (auto &e : current->entries) {
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
                e.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->entries.append({key, value});
    }
    return true;
}

bool IniFile::save(const QString &path) const
{
    QString out;
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const auto &e : s.entries)
            out += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    // QSaveFile writes to a temporary file and puts it in place at commit. A failed write makes
    // commit fail, so the result of write needs no check of its own.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

IniFile::Section *IniFile::find(const QString &section)
{
    for (Section &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    return const_cast<IniFile *>(this)->find(section);
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = find(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return def;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *s = find(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    // Values are stored on one line.
    QString v = value;
    // load splits at line feeds, so one left inside a value would turn its remainder into a
    // separate line.
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (auto &e : s->entries) {
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = v;
            return;
        }
    }
    s->entries.append({key, v});
}

void IniFile::renameSection(const QString &section, const QString &spelling)
{
    if (Section *s = find(section))
        s->name = spelling;
}

QList<QPair<QString, QString>> IniFile::takeEntries(const QString &section)
{
    Section *s = find(section);
    if (!s)
        return {};
    // The section itself stays in the list, so later setValue calls refill it at its old position.
    return std::exchange(s->entries, {});
}

} // namespace tv
