#pragma once
// The installation's settings: tenvora.ini in the home folder, section "judge".
#include <QString>

namespace tv {

// The program's home folder: $TENVORA_HOME, else the XDG data folder's "Tenvora".
QString homeFolder();
// A path inside the home folder; the folder part is created when missing.
QString homePath(const QString &relative);
// Creates the folder and any missing parent, each folder it creates readable by the owner
// only (0700). True when the folder exists afterwards.
bool makePrivateFolder(const QString &path);
// Makes an existing file readable and writable by the owner only (0600).
void makePrivateFile(const QString &path);

QString GetLocalIpAddress();

class TGlobal {
public:
    TGlobal(); // tenvora.ini in the home folder
    explicit TGlobal(const QString &iniPath);
    ~TGlobal(); // writes the file back
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    void LoadSettings();
    bool SaveSettings();
    const QString &path() const { return m_path; }

    QString LocalIpAddress;

    // Keys read and written, in the order they are written.
    QString strfd, str_pass, str_server, strmj, strfdxr, strdxgg, icom, strdxnr, strauto, strdydw, strjczy,
        straujs, strjyc, strjyjje, str_tqs, s_scxj;
    // Keys written but never read: they stay empty.
    QString server_name, strzdjf, strlab1, strlab2, strlab3, strlab4, strlab5, strjfz, stryjezjf;
    // Connection settings and the default operator password.
    QString db_user, db_password, db_catalog, local_db_password, default_password, db_driver, db_port;
    // The modem's device as an older version kept it: read only to become icom when icom is
    // not set, and no longer written. icom holds the port (a device path or a number).
    QString sms_device;

    QString &SmsSignature() { return strdxgg; }
    QString &SmsDefaultText() { return strdxnr; }

private:
    QString m_path;
};

// The one settings object of the run (set by the program at start-up, or by a test).
extern TGlobal *GlobalSettings;

} // namespace tv
