/*
 * Merges two constant row tables with the menu catalogue into one list of navigation entries,
 * built on the first request and then kept unchanged until the program ends. Menu items take their
 * captions from the catalogue, while buttons carry their own. A lookup by name scans that same
 * list and hands out pointers into it. Separators and window captions sit in separate tables, tied
 * to the entries only by item and class names. No step here compares the tables, so a renamed item
 * or class has to be changed in each of them.
 */
#include "core/shell/navigation.h"
#include "core/data/schema.h"

#include <QHash>

namespace tv {

namespace {

// Rows are filled by position, and `hidden` and `memo` are neighbouring bools: swapping them still
// compiles, but changes both what is visible and which screen receives the rights.
struct ItemRow {
    const char *name;
    const char *screenClass;
    // Not a key: s_czxzgl and s_fjczqkcx both lead to TFormftgl as Formftgl, one hidden and one
    // visible. Only `name` tells rows apart.
    const char *instance;
    bool hidden;
    bool memo;
    NavAction action;
};

// The items of the six business menus; names and captions come from the menu catalogue.
const ItemRow kItems[] = {
    {"s_fjxxgl", "TFormfjxx", "Formfjxx", false, true, NavAction::OpenScreen},
    {"s_sfmcsz", "TFormsfmcsz", "Formsfmcsz", false, true, NavAction::OpenScreen},
    {"s_fkxxdj", "TFormfkcx", "Formfkcx", false, true, NavAction::OpenScreen},
    {"N2", "TFormyzcx", "Formyzcx", false, true, NavAction::OpenScreen},
    {"N18", "TFormywycx", "Formywycx", false, true, NavAction::OpenScreen},
    {"s_qtcssz", "TFormqtcs", "Formqtcs", false, false, NavAction::OpenScreen},
    {"s_dyxxsz", "TFormdysz", "Formdysz", true, false, NavAction::OpenScreen},
    {"s_fjyd", "TFormfjyd", "Formfjyd", false, true, NavAction::OpenScreen},
    {"s_czxzgl", "TFormftgl", "Formftgl", true, false, NavAction::OpenScreen},
    {"N3", "TFormhtcx", "Formhtcx", false, true, NavAction::OpenScreen},
    {"N7", "TFormzjcx", "Formzjcx", false, true, NavAction::OpenScreen},
    {"N11", "TFormyjcx", "Formyjcx", false, true, NavAction::OpenScreen},
    {"N15", "TFormwycx", "Formwycx", false, true, NavAction::OpenScreen},
    {"N16", "TFormsdqcx", "Formsdqcx", false, true, NavAction::OpenScreen},
    {"N13", "Tformqtsfcx", "formqtsfcx", false, true, NavAction::OpenScreen},
    {"N22", "TFormcwgl", "Formcwgl", false, true, NavAction::OpenScreen},
    {"N25", "TFormxjcx", "Formxjcx", false, false, NavAction::OpenInspections},
    {"N20", "TFormzdsc", "Formzdsc", true, true, NavAction::OpenScreen},
    {"N17", "TFormhzmxcx", "Formhzmxcx", false, false, NavAction::OpenScreen},
    {"s_sfmxcx", "TFormsfmxcx", "Formsfmxcx", false, true, NavAction::OpenScreen},
    {"s_bjxx", "TFormfjbjxx", "Formfjbjxx", true, false, NavAction::RentAlarm},
    {"s_fjczqkcx", "TFormftgl", "Formftgl", false, false, NavAction::OpenScreen},
    {"s_fjczlscx", "TFormczlscx", "Formczlscx", true, false, NavAction::OpenScreen},
    {"s_sdcx", "TFormsdcx", "Formsdcx", true, false, NavAction::OpenScreen},
    {"s_sfhzcx", "TFormsfhzcx", "Formsfhzcx", true, false, NavAction::OpenScreen},
    {"N24", "TFormzcxxgl", "Formzcxxgl", false, false, NavAction::OpenScreen},
    {"s_czygl", "Tuserfm", "userfm", false, false, NavAction::OpenScreen},
    {"s_sqgl", "Tyhsqglfm", "yhsqglfm", false, false, NavAction::OpenScreen},
    {"s_sjbf", "TFormxtbf", "Formxtbf", true, false, NavAction::OpenScreen},
    {"s_xtcsh", "TFormxtcsh", "Formxtcsh", false, false, NavAction::OpenScreen},
};

// A button repeats the data of its menu item instead of pointing to it. spSkinButton1 names N24 as
// its `rightsItem`, and both rows give TFormzcxxgl, Formzcxxgl, visible, no memo, OpenScreen.
// Change such a pair together, or the button and the menu item drift apart.
struct ButtonRow {
    const char *name;
    const char *caption;
    const char *screenClass;
    const char *instance;
    // Has to be spelled like a `name` in kItems; build() copies it without looking it up.
    const char *rightsItem;
    bool hidden;
    bool memo;
    NavAction action;
};

// The navigation buttons from the top of the panel down (hidden ones in their places).
const ButtonRow kButtons[] = {
    {"spSkinButton13", "资产信息管理", "TFormfjxx", "Formfjxx", "s_fjxxgl", false, true,
     NavAction::OpenScreen},
    {"spSkinButton1", "资产实时概况", "TFormzcxxgl", "Formzcxxgl", "N24", false, false,
     NavAction::OpenScreen},
    {"spSkinButton5", "承租人信息管理", "TFormfkcx", "Formfkcx", "s_fkxxdj", false, true,
     NavAction::OpenScreen},
    {"spSkinButton6", "收费名称设置", "TFormsfmcsz", "Formsfmcsz", "s_sfmcsz", false, true,
     NavAction::OpenScreen},
    {"spSkinButton4", "租赁合同管理", "TFormhtcx", "Formhtcx", "N3", false, true, NavAction::OpenScreen},
    {"spSkinButton12", "租金收费管理", "TFormzjcx", "Formzjcx", "N7", false, true, NavAction::OpenScreen},
    {"spSkinButton14", "保证金管理", "TFormyjcx", "Formyjcx", "N11", false, true, NavAction::OpenScreen},
    {"spSkinButton2", "物业收费管理", "TFormwycx", "Formwycx", "N15", false, true, NavAction::OpenScreen},
    {"spSkinButton15", "自动生成应收款", "TFormzdsc", "Formzdsc", "N20", true, true, NavAction::OpenScreen},
    {"spSkinButton10", "水电气费管理", "TFormsdqcx", "Formsdqcx", "N16", false, true, NavAction::OpenScreen},
    {"spSkinButton18", "其他收费管理", "Tformqtsfcx", "formqtsfcx", "N13", false, true,
     NavAction::OpenScreen},
    {"spSkinButton16", "费用查询(打印)", "TFormsfmxcx", "Formsfmxcx", "s_sfmxcx", false, true,
     NavAction::OpenScreen},
    {"spSkinButton17", "资产出租情况", "TFormftgl", "Formftgl", "s_fjczqkcx", false, false,
     NavAction::OpenScreen},
    {"spSkinButton3", "房屋出租历史", "TFormczlscx", "Formczlscx", "s_fjczlscx", true, false,
     NavAction::OpenScreen},
    {"spSkinButton11", "应收款报警信息", "TFormyskts", "Formyskts", "", false, false,
     NavAction::ReceivableReminder},
    {"spSkinButton8", "合同到期信息", "TFormhtdqcx", "Formhtdqcx", "", false, false, NavAction::OpenScreen},
    {"spSkinButton7", "水电费查询", "TFormsdcx", "Formsdcx", "s_sdcx", true, false, NavAction::OpenScreen},
    {"spSkinButton9", "欠费明细查询", "TFormqfcx", "Formqfcx", "", true, false, NavAction::OpenScreen},
};

// The order of the appends is the order of the result, so a new row belongs at its place on the
// screen, not simply at the end of its table.
QList<NavEntry> build()
{
    // Indexed once, so a menu row needs one hash lookup instead of a walk through the catalogue.
    // If a name occurred twice there, the later caption would win.
    QHash<QString, QString> captions;
    for (const schema::MenuEntry &m : schema::menuCatalogue())
        captions.insert(m.name, m.caption);
    QList<NavEntry> out;
    for (const ItemRow &r : kItems) {
        NavEntry e;
        e.name = QString::fromUtf8(r.name);
        // A name the catalogue lacks gives a null string, so a mismatch shows as an entry without
        // a caption and does not stop the build.
        e.caption = captions.value(e.name);
        e.hidden = r.hidden;
        e.screenClass = QString::fromUtf8(r.screenClass);
        e.instance = QString::fromUtf8(r.instance);
        // A menu item acts only while it is enabled (s_bjxx says so itself; the others
        // cannot be chosen while disabled).
        e.rightsItem = e.name;
        e.memo = r.memo;
        e.action = r.action;
        out.append(e);
    }
    // This entry and the next two have no row in kItems and are written in the field order of
    // NavEntry: the second value is `button`, the fourth `hidden`. Empty braces leave a string
    // null; in the seventh place that means no menu item is named as a condition.
    out.append(
        {QStringLiteral("N9"), false, QStringLiteral("帮助"), false, {}, {}, {}, false, NavAction::Help});
    out.append({QStringLiteral("N4"),
                false,
                QStringLiteral("在线帮助"),
                false,
                QStringLiteral("TFormzxbz"),
                QStringLiteral("Formzxbz"),
                {},
                false,
                NavAction::OpenSupport});
    // Named through the header's constant, so code that looks the item up by kQuitItem keeps
    // matching if the text changes.
    out.append({kQuitItem, false, QStringLiteral("退出"), false, {}, {}, {}, false, NavAction::None});
    for (const ButtonRow &r : kButtons) {
        NavEntry e;
        e.name = QString::fromUtf8(r.name);
        e.button = true;
        // Comes from the row, not from the catalogue, so a button may read differently from its
        // window: spSkinButton4 says 租赁合同管理, while screenCaption() gives 合同管理 for TFormhtcx.
        e.caption = QString::fromUtf8(r.caption);
        e.hidden = r.hidden;
        e.screenClass = QString::fromUtf8(r.screenClass);
        e.instance = QString::fromUtf8(r.instance);
        e.rightsItem = QString::fromUtf8(r.rightsItem);
        e.memo = r.memo;
        e.action = r.action;
        out.append(e);
    }
    return out;
}

} // namespace

const QList<NavEntry> &navigationTable()
{
    // Built once, on the first call, even if several threads arrive together; the catalogue is
    // read only then. As the list is const, its elements stay where they are, which keeps the
    // pointers from findNavEntry() valid.
    static const QList<NavEntry> t = build();
    return t;
}

// Compares exactly, case included, and returns the first match. Separator names such as N12 are
// not in the list and yield nullptr, so test the result before using it.
const NavEntry *findNavEntry(const QString &name)
{
    for (const NavEntry &e : navigationTable())
        if (e.name == name)
            return &e;
    return nullptr;
}

const QList<MenuSeparator> &menuSeparators()
{
    // Each `after` is the name of a kItems row: N12 follows s_sfmcsz and so comes before s_fkxxdj
    // in row order. Some of these rows, such as s_bjxx, are hidden; removing one as unneeded would
    // leave its separator without a place.
    static const QList<MenuSeparator> s = {
        {QStringLiteral("N12"), QStringLiteral("s_sfmcsz")},
        {QStringLiteral("N14"), QStringLiteral("N18")},
        {QStringLiteral("N5"), QStringLiteral("N3")},
        {QStringLiteral("N21"), QStringLiteral("N13")},
        {QStringLiteral("N19"), QStringLiteral("N22")},
        {QStringLiteral("N6"), QStringLiteral("s_bjxx")},
        {QStringLiteral("N8"), QStringLiteral("s_fjczlscx")},
        {QStringLiteral("N23"), QStringLiteral("s_sfhzcx")},
        {QStringLiteral("N1"), QStringLiteral("s_sqgl")},
    };
    return s;
}

QString screenCaption(const QString &screenClass, const QString &fallback)
{
    // Keys must match the spelling in the row tables, case included: Tformqtsfcx has a small f.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("TFormfjxx"), QStringLiteral("编号/位置信息")},
        {QStringLiteral("TFormsfmcsz"), QStringLiteral("收费项目名称设置")},
        {QStringLiteral("TFormfkcx"), QStringLiteral("承租人信息管理")},
        {QStringLiteral("TFormyzcx"), QStringLiteral("业主信息管理")},
        {QStringLiteral("TFormywycx"), QStringLiteral("员工查询")},
        {QStringLiteral("TFormqtcs"), QStringLiteral("其它参数设置")},
        {QStringLiteral("TFormdysz"), QStringLiteral("打印信息设置")},
        {QStringLiteral("TFormhtcx"), QStringLiteral("合同管理")},
        {QStringLiteral("Tuserfm"), QStringLiteral("用户管理")},
        {QStringLiteral("Tyhsqglfm"), QStringLiteral("用户授权管理")},
        {QStringLiteral("TFormxtbf"), QStringLiteral("数据备份与恢复")},
        {QStringLiteral("TFormxtcsh"), QStringLiteral("系统初始化")},
        {QStringLiteral("TFormhtdqcx"), QStringLiteral("合同到期报警查询")},
        {QStringLiteral("TFormzjcx"), QStringLiteral("租金管理")},
        {QStringLiteral("TFormyjcx"), QStringLiteral("保证金管理")},
        {QStringLiteral("TFormwycx"), QStringLiteral("物业费管理(空调费、暖气费按面积来收费的)")},
        {QStringLiteral("TFormsdqcx"), QStringLiteral("水电煤气费管理")},
        {QStringLiteral("Tformqtsfcx"), QStringLiteral("其它收费管理")},
        {QStringLiteral("TFormzdsc"), QStringLiteral("自动生成应收款")},
        {QStringLiteral("TFormyskts"), QStringLiteral("应收款提示查询")},
        {QStringLiteral("TFormfjbjxx"), QStringLiteral("房屋租金到期预警/应收款报警")},
        {QStringLiteral("TFormqfcx"), QStringLiteral("欠费查询")},
        {QStringLiteral("TFormsfmxcx"), QStringLiteral("收费明细查询")},
        {QStringLiteral("TFormhzmxcx"), QStringLiteral("汇总明细查询")},
        {QStringLiteral("TFormsfhzcx"), QStringLiteral("收费汇总查询")},
        {QStringLiteral("TFormsdcx"), QStringLiteral("水电费查询")},
        {QStringLiteral("TFormzcxxgl"), QStringLiteral("资产出租实时情况查询")},
        {QStringLiteral("TFormcwgl"), QStringLiteral("财务其他收支管理")},
        {QStringLiteral("TFormxjcx"), QStringLiteral("安全巡检管理")},
        {QStringLiteral("TFormzxbz"), QStringLiteral("在线技术支持")},
    };
    // TFormfjyd, TFormftgl and TFormczlscx have no caption above, so they get the caller's
    // fallback, or a null string when none was passed.
    return captions.value(screenClass, fallback);
}

} // namespace tv
