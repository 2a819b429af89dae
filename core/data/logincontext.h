#pragma once
// The login context and the rules every screen applies with it: operation rights, the
// region limit and the administrator.
#include <QString>
#include <QStringList>

namespace tv {

class Query;

inline const QString kAllRegions = QStringLiteral("管理所有区域");

struct LoginContext {
    QString CurrentUserCode;   // userk.dm
    QString CurrentUserName;   // userk.loginuser
    QString CurrentUserId;     // userk.userid, three characters
    QString CurrentUserRights; // userk.qxmc, words joined with "|"
    QString CurrentUserRegion; // userk.ssqy
    QString CurrentRegionId = QStringLiteral("0");
    QString SelectedRegionCaption;
    bool LoginSucceeded = false;
    int LoginFailureCount = 0;
    bool SmsDeviceReady = false;
    QString CurrentRowKey;
    int ChildFormTop = 0;
    int ChildFormLeft = 0;

    bool loggedIn() const { return LoginSucceeded && !CurrentUserCode.isEmpty(); }
    void clear() { *this = LoginContext(); }
};

// The one login context of the run. Until a login succeeds it holds no operator and no rights.
LoginContext &login();

// The administrator: the trimmed code equals "admin" without regard to case.
bool isAdmin(const QString &code);

// Splits at the separator; "a|" gives "a" and "".
QStringList SplitToList(const QString &text, const QString &separator = QStringLiteral("|"));

// Operation rights.
inline const QString kRightAll = QStringLiteral("所有");
inline const QString kRightAdd = QStringLiteral("新增保存");
inline const QString kRightEdit = QStringLiteral("修改删除");
inline const QString kRightEndContract = QStringLiteral("终止合同");
inline const QString kRightPaidState = QStringLiteral("收费状态修改");
inline const QString kNoRightMessage = QStringLiteral("您没有此权限！");

// True when the lines hold "所有" or exactly the word.
bool hasRight(const QStringList &rightLines, const QString &word);
// The region limit of an operator: "管理所有区域" sees everything, any other region adds
// "and ssqy = :ssqy" to the queries over business rows.
struct RegionLimit {
    QString region;

    static RegionLimit current();
    bool limited() const { return region != kAllRegions; }
    // " and <column> = :<param>" when limited, else "".
    QString condition(const QString &column = QStringLiteral("ssqy"),
                      const QString &param = QStringLiteral("ssqy")) const;
    void bind(Query &q, const QString &param = QStringLiteral("ssqy")) const;
    // Whether a row of that region may be seen or written.
    bool allows(const QString &rowRegion) const { return !limited() || rowRegion == region; }
};

inline const QString kNotYourRegionMessage = QStringLiteral("这条记录不属于您管理的区域！");

// Who acts. Every data function that writes takes one and checks it itself (require,
// requireRegion, requireAdmin), so another screen or program calling it cannot do what the
// operator may not: the screens' disabled buttons are a convenience, not the check.
struct Operator {
    QString code;   // written as czy of lines and summaries
    QString name;   // payee and czy of part payments
    QString id;     // part of every document number
    QString region = kAllRegions; // "管理所有区域" or the one region
    QStringList rights;

    // The login context's operator (no rights and no region until a login succeeds). Its
    // region is the stored one as it is: only "管理所有区域" reads as every region.
    static Operator current();
    bool can(const QString &right) const { return hasRight(rights, right); }
    RegionLimit limit() const { return RegionLimit{region}; }
    bool admin() const { return isAdmin(code); }
    // Throws tv::Error(kNoRightMessage) unless the operator holds the right.
    void require(const QString &right) const;
    // Throws tv::Error(kNotYourRegionMessage) unless a row of that region is the operator's.
    void requireRegion(const QString &rowRegion) const;
    // Throws tv::Error(message) unless the operator is the administrator.
    void requireAdmin(const QString &message) const;
};

} // namespace tv
