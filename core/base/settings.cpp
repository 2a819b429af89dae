/*
 * Finds the program's home folder, creates folders for their owner alone, and loads and writes
 * back the settings kept in an ini file. One table, kKeys, ties each key to its default and its
 * TGlobal field, and both loading and saving walk it. A TGlobal loads in its constructor and saves
 * in its destructor, so a field changed in between reaches the file without a separate call to
 * SaveSettings.
 */
#include "core/base/settings.h"
#include "core/base/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QStandardPaths>

namespace tv {

TGlobal *GlobalSettings = nullptr;

QString homeFolder()
{
    QString dir = qEnvironmentVariable("TENVORA_HOME");
    if (dir.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
        dir = base + QStringLiteral("/Tenvora");
    }
    makePrivateFolder(dir);
    return QDir(dir).absolutePath();
}

QString homePath(const QString &relative)
{
    const QString p = homeFolder() + QLatin1Char('/') + relative;
    // Only the folder part is made; the last name is left for the caller to create. For "a/b.txt"
    // this makes a.
    makePrivateFolder(QFileInfo(p).absolutePath());
    return p;
}

bool makePrivateFolder(const QString &path)
{
    // Walked part by part as typed, not cleaned: "a/b/../c" needs b, as the system resolves it.
    const QString full = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const QStringList parts = full.split(QLatin1Char('/'));
    QString at;
    for (const QString &part : parts) {
        at += part;
        // The slash at the start gives an empty first part, which is skipped. For "/x/y" the
        // folders tested are "/x" and then "/x/y"; one that exists already keeps its permissions.
        if (!at.isEmpty() && !QFileInfo(at).isDir()) {
            // A mkdir that fails is accepted when the folder is there by now, as when another
            // process made it in the meantime.
            if (!QDir().mkdir(at) && !QFileInfo(at).isDir())
                return false;
            // The home folder and what is made in it hold password hashes, ID numbers, photos.
            QFile::setPermissions(at, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        at += QLatin1Char('/');
    }
    return QFileInfo(full).isDir();
}

void makePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString GetLocalIpAddress()
{
    // The lookup of the computer's own name blocks until it is answered. The last IPv4 address in
    // the answer wins; without one the result is empty.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QString last;
    for (const QHostAddress &a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    return last;
}

namespace {
const QString kSection = QStringLiteral("judge");
const QString kWriteSection = QStringLiteral("Judge");

// One key of the file with its default and its field. The pointer to member lets a single loop
// read or write any field of a TGlobal.
struct Key {
    const char *name;
    const char *def;
    QString TGlobal::*field;
    bool read; // false: written but never read
};

// The order in which the file is written.
const Key kKeys[] = {
    {"server_name", "", &TGlobal::server_name, false},
    {"strfd", "01", &TGlobal::strfd, true},
    {"strzdjf", "", &TGlobal::strzdjf, false},
    {"strlab1", "", &TGlobal::strlab1, false},
    {"strlab2", "", &TGlobal::strlab2, false},
    {"strlab3", "", &TGlobal::strlab3, false},
    {"strlab4", "", &TGlobal::strlab4, false},
    {"strlab5", "", &TGlobal::strlab5, false},
    {"strjfz", "", &TGlobal::strjfz, false},
    {"stryjezjf", "", &TGlobal::stryjezjf, false},
    {"str_pass", "580764", &TGlobal::str_pass, true},
    {"str_server", "127.0.0.1", &TGlobal::str_server, true},
    {"strmj", "是", &TGlobal::strmj, true},
    {"strfdxr", "N", &TGlobal::strfdxr, true},
    {"strdxgg", "Dovrel软件公司 0571-86912345", &TGlobal::strdxgg, true},
    {"icom", "1", &TGlobal::icom, true},
    {"strdxnr", "", &TGlobal::strdxnr, true},
    {"strauto", "否", &TGlobal::strauto, true},
    {"strdydw", "Dovrel", &TGlobal::strdydw, true},
    {"strjczy", "admin", &TGlobal::strjczy, true},
    {"straujs", "是", &TGlobal::straujs, true},
    {"strjyc", "", &TGlobal::strjyc, true},
    {"strjyjje", "0", &TGlobal::strjyjje, true},
    {"str_tqs", "10", &TGlobal::str_tqs, true},
    {"s_scxj", "否", &TGlobal::s_scxj, true},
    {"db_user", "sa", &TGlobal::db_user, true},
    {"db_password", "908172Kvplex", &TGlobal::db_password, true},
    {"db_catalog", "pelvun", &TGlobal::db_catalog, true},
    {"local_db_password", "k7m2p9r4t6w8", &TGlobal::local_db_password, true},
    {"default_password", "8", &TGlobal::default_password, true},
    {"db_driver", "sqlite", &TGlobal::db_driver, true},
    {"db_port", "10074", &TGlobal::db_port, true},
};
// The SMS device key of an older version, folded into icom.
constexpr char kOldSmsDevice[] = "sms_device";
} // namespace

TGlobal::TGlobal() : TGlobal(homeFolder() + QStringLiteral("/tenvora.ini")) {}

TGlobal::TGlobal(const QString &iniPath) : m_path(iniPath)
{
    LocalIpAddress = GetLocalIpAddress();
    LoadSettings();
}

TGlobal::~TGlobal()
{
    SaveSettings();
    // Cleared only when it points at this object, so the end of a second TGlobal leaves the global
    // one in place.
    if (GlobalSettings == this)
        GlobalSettings = nullptr;
}

void TGlobal::LoadSettings()
{
    IniFile ini;
    ini.load(m_path);
    // A field with read = false is emptied, whatever the file holds, and the next save writes it
    // so.
    for (const Key &k : kKeys)
        this->*k.field =
            k.read ? ini.value(kSection, QString::fromUtf8(k.name), QString::fromUtf8(k.def)) : QString();
    // The SMS port is icom alone; a device an older version kept apart takes its place when
    // icom is not set.
    sms_device = ini.value(kSection, QString::fromLatin1(kOldSmsDevice)).trimmed();
    // icom has a default, so the field cannot tell whether the file set it; the entry is asked for
    // again without the default.
    if (!sms_device.isEmpty() && ini.value(kSection, QStringLiteral("icom")).trimmed().isEmpty())
        icom = sms_device;
}

bool TGlobal::SaveSettings()
{
    // Other sections and keys of the file are kept as they are.
    IniFile ini;
    ini.load(m_path);
    ini.setValue(kSection, QStringLiteral("server_name"), server_name);
    ini.renameSection(kSection, kWriteSection);
    // The entries are taken out and put back in two passes: the table's keys in table order, then
    // the remaining old entries. An old entry whose key the table has just written is skipped, so
    // the field wins over the file. The old device key is left out because LoadSettings has
    // already considered it for icom.
    const auto old = ini.takeEntries(kWriteSection);
    for (const Key &k : kKeys)
        ini.setValue(kWriteSection, QString::fromUtf8(k.name), this->*k.field);
    for (const auto &e : old)
        if (!ini.contains(kWriteSection, e.first) &&
            e.first.compare(QLatin1String(kOldSmsDevice), Qt::CaseInsensitive) != 0)
            ini.setValue(kWriteSection, e.first, e.second);
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    return ini.save(m_path);
}

} // namespace tv
