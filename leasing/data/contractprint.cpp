/*
 * Converts the contract fields a user typed into two local print tables and supplies the queries,
 * template names and picture path that go with them. Control runs in one direction: the fields are
 * checked, blanks are given defaults, then fillPrintTables reads both databases, converts the
 * values and replaces the tables' content. The defaults have to come before the fill, because
 * blank months or rent are refused there. The queries carry no contract condition, since the
 * tables hold one contract at a time.
 */
#include "leasing/data/contractprint.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "leasing/data/contractdata.h"

#include <QDir>

namespace tv::leasing {

namespace {

// Blank text is caught here with the same refusal that the parser is handed, so both cases can
// show one message naming the field, such as "租期不是正确的数字！".
double number(const QString &text, const QString &caption)
{
    const QString refusal = QStringLiteral("%1不是正确的数字！").arg(caption);
    if (text.trimmed().isEmpty())
        throw Error(refusal);
    return decimalOf(text, caption, refusal);
}

// A typed amount, in whole cents; empty text is refused like any other that is not a number.
Money amount(const QString &text, const QString &caption)
{
    const QString refusal = QStringLiteral("%1不是正确的数字！").arg(caption);
    if (text.trimmed().isEmpty())
        throw Error(refusal);
    return amountOf(text, caption, refusal);
}

// Both the parser's flag and the date's own validity must hold, so an invalid QDate never reaches
// the print tables.
QDate date(const QString &text, const QString &caption)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    if (!ok || !d.isValid())
        throw Error(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption));
    return d;
}

// A default Item doubles as the placeholder line: empty texts with zero quantity, price and
// amount.
struct Item {
    QString wpmc, wpgg, dw, bzsm;
    double sl = 0, dj = 0; // quantity, price
    Money je;
};

// A unit without items yields an empty list, and the caller decides whether that prints as a blank
// line or as nothing.
QList<Item> itemsOf(const QSqlDatabase &db, const QString &fjbh)
{
    QList<Item> out;
    Query q(db, QStringLiteral("select * from zf_fjwpb where fjbh = :fjbh order by iid"),
            {{QStringLiteral("fjbh"), fjbh}});
    q.exec();
    while (q.next()) {
        Item i;
        i.wpmc = q.str(QStringLiteral("wpmc"));
        i.wpgg = q.str(QStringLiteral("wpgg"));
        i.dw = q.str(QStringLiteral("dw"));
        i.bzsm = q.str(QStringLiteral("bzsm"));
        i.sl = q.toDouble(QStringLiteral("sl"));
        i.dj = q.toDouble(QStringLiteral("dj"));
        i.je = Money::fromDb(q.value(QStringLiteral("je")));
        out << i;
    }
    return out;
}

} // namespace

// The first failing check throws, so their order decides which message appears. Only presence is
// tested here; start and end are parsed later, in fillPrintTables.
void checkPrintFields(ContractPrint &p)
{
    if (p.htbh.trimmed().isEmpty())
        throw Error(QStringLiteral("合同编号不能为空！"));
    if (p.drq.trimmed().isEmpty())
        throw Error(QStringLiteral("签约日期不能为空！"));
    if (p.khxm.trimmed().isEmpty())
        throw Error(QStringLiteral("客户名称不能为空！"));
    if (p.ksrq.trimmed().isEmpty())
        throw Error(QStringLiteral("起租日期不能为空！"));
    if (p.jsrq.trimmed().isEmpty())
        throw Error(QStringLiteral("止租日期不能为空！"));
    if (p.htzt.trimmed().isEmpty())
        p.htzt = kEffective;
    if (p.ssqy.trimmed().isEmpty() || p.ssqy == kAllRegions)
        throw Error(QStringLiteral("所属区域不能为:管理所有区域"));
}

// The contract total is not among the defaults, so a format-two fill with a blank htzje is refused
// by amount().
void defaultPrintFields(ContractPrint &p)
{
    if (p.yfs.trimmed().isEmpty())
        p.yfs = QStringLiteral("1");
    if (p.yzj.trimmed().isEmpty())
        p.yzj = QStringLiteral("0");
    if (p.zje.trimmed().isEmpty())
        p.zje = QStringLiteral("0");
}

// The coalesce turns the null sum of no rows into 0, which fillPrintTables takes as its cue to use
// the dialog's amount.
Money collectedDeposit(const QSqlDatabase &db, const QString &htbh)
{
    // What was paid in: the refunds paid back since are lines of their own, left out.
    return Money::fromDb(scalar(db,
                  QStringLiteral(
                      "select coalesce(sum(ssje), 0) as expr1001 from zf_fjsfmxb where htbh = :htbh and "
                      "fylx = :fylx and ") + notARefund(),
                  {{QStringLiteral("htbh"), htbh.trimmed()}, {QStringLiteral("fylx"), kDeposit}}));
}

void fillPrintTables(const QSqlDatabase &db, const QSqlDatabase &local, const ContractPrint &p,
                     ContractFormat format, bool forPrint, const PrintSettings &settings)
{
    const QString htbh = p.htbh.trimmed();
    // Everything read and converted before the tables are touched.
    const double months = number(p.yfs, QStringLiteral("租期"));
    const QDate start = date(p.ksrq, QStringLiteral("起租日期"));
    const QDate end = date(p.jsrq, QStringLiteral("止租日期"));
    const Money monthly = amount(p.yzj, QStringLiteral("月租金"));
    const bool two = format == ContractFormat::Two;
    // Format one never parses the contract total, so a blank or malformed one does not stop it.
    const Money total = two ? amount(p.htzje, QStringLiteral("合同总金额")) : Money();
    // The amount spelled out depends on the format: with a rent of 1500 and a total of 18000,
    // format one spells 1500 and format two 18000.
    const QString capitals = AmountToChineseCapitals(two ? total : monthly);
    Money deposit = collectedDeposit(db, htbh);
    // The confirmed amount is parsed only when the collected sum is zero, and must then be a
    // number itself.
    if (deposit.isZero())
        deposit = amount(settings.deposit, QStringLiteral("押金金额"));

    struct Unit {
        QString fjbh, fjmc;
        double fjmj = 0;
    };
    QList<Unit> staged;
    {
        // The inner block ends this query's life before the transaction below starts on the same
        // connection.
        Query q(local, QStringLiteral("select fjbh, fjmc, fjmj from zf_fjb where djh = :djh order by iid"),
                {{QStringLiteral("djh"), p.djh.trimmed()}});
        q.exec();
        while (q.next())
            staged << Unit{q.str(0), q.str(1), q.toDouble(QStringLiteral("fjmj"))};
    }
    QString unitText;
    double area = 0;
    for (const Unit &u : staged) {
        unitText += u.fjbh + QLatin1Char(' ') + u.fjmc;
        area += u.fjmj;
    }
    // The item lines, by unit.
    const bool fromMain = two && forPrint;
    // Only a format-two fill with forPrint set lists the stored units; the header's unit text and
    // area come from the staged ones in either case.
    QStringList itemUnits;
    if (fromMain) {
        Query q(db, QStringLiteral("select fjbh from zf_htfjbr where djh = :djh order by fjbh"),
                {{QStringLiteral("djh"), p.djh.trimmed()}});
        q.exec();
        while (q.next())
            itemUnits << q.str(0);
    } else {
        for (const Unit &u : staged)
            itemUnits << u.fjbh;
    }
    QList<Item> lines;
    for (const QString &fjbh : itemUnits) {
        const QList<Item> items = itemsOf(db, fjbh);
        // Three staged units with 2, 0 and 3 items give 6 lines; the same units read from the main
        // database give 5.
        if (items.isEmpty() && !fromMain)
            lines << Item{};
        lines += items;
    }

    // The deletes and inserts share one commit, so a failed insert cannot leave a committed header
    // without its lines.
    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_htdyb"));
    exec(local, QStringLiteral("delete from zf_htwpbdy"));
    // The start date fills both htksrq and ksrq. The zje column takes the contract total in format
    // two and a typed null, not zero, in format one.
    exec(local,
         QStringLiteral(
             "insert into zf_htdyb(htbh,czfmc,fkxm,ssqyfjmc,fjmj,ys,htksrq,htjsrq,yjje,ksrq,jedx,yzje,zje,"
             "fjyc) values (:htbh,:czfmc,:fkxm,:ssqyfjmc,:fjmj,:ys,:htksrq,:htjsrq,:yjje,:ksrq,:jedx,:yzje,"
             ":zje,:fjyc)"),
         {{QStringLiteral("htbh"), htbh},
          {QStringLiteral("czfmc"), settings.lessor},
          {QStringLiteral("fkxm"), p.khxm},
          {QStringLiteral("ssqyfjmc"), p.ssqy + QLatin1Char(' ') + unitText},
          {QStringLiteral("fjmj"), area},
          {QStringLiteral("ys"), months},
          {QStringLiteral("htksrq"), start},
          {QStringLiteral("htjsrq"), end},
          {QStringLiteral("yjje"), deposit.toDb()},
          {QStringLiteral("ksrq"), start},
          {QStringLiteral("jedx"), capitals},
          {QStringLiteral("yzje"), monthly.toDb()},
          {QStringLiteral("zje"), two ? total.toDb() : QVariant(QMetaType(QMetaType::Double))},
          {QStringLiteral("fjyc"), settings.use}});
    // Insertion follows the list order; iid, which contractItemSelect sorts by, is left to the
    // database.
    for (const Item &i : lines)
        exec(local,
             QStringLiteral(
                 "insert into zf_htwpbdy(htbh,wpmc,wpgg,dw,sl,dj,je,bzsm) values (:htbh,:wpmc,:wpgg,:dw,"
                 ":sl,:dj,:je,:bzsm)"),
             {{QStringLiteral("htbh"), htbh},
              {QStringLiteral("wpmc"), i.wpmc},
              {QStringLiteral("wpgg"), i.wpgg},
              {QStringLiteral("dw"), i.dw},
              {QStringLiteral("sl"), i.sl},
              {QStringLiteral("dj"), i.dj},
              {QStringLiteral("je"), i.je.toDb()},
              {QStringLiteral("bzsm"), i.bzsm}});
    tx.commit();
}

QString contractTemplate(ContractFormat format)
{
    return format == ContractFormat::One ? QStringLiteral("htdy") : QStringLiteral("htdy2");
}

QString contractHeaderSelect()
{
    return QStringLiteral("select * from zf_htdyb order by iid");
}

QString contractItemSelect()
{
    return QStringLiteral("select * from zf_htwpbdy order by iid");
}

// Only builds the path; the folder is not created here.
QString contractPicturePath(const QString &htbh, ContractFormat format)
{
    // Every character a file name cannot hold, folder separators included, becomes "_", so
    // the whole number stays one name inside the folder and two numbers never share a file.
    QString name;
    // Control characters below 0x20 are replaced as well; "HT/7:1" becomes "HT_7_1".
    for (const QChar c : htbh.trimmed())
        name += c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    // Each pass replaces one leading dot, so the loop ends; "..a" becomes "__a" and cannot be read
    // as a parent folder.
    while (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("合同");
    const QString folder = QDir(homeFolder()).filePath(QStringLiteral("Exportone"));
    return QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(int(format)));
}

} // namespace tv::leasing
