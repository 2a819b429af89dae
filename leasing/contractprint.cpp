#include "leasing/contractprint.h"

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/base/values.h"
#include "core/grid/gridexport.h"
#include "core/ui/datefield.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/ui/validators.h"
#include "leasing/contractdata.h"
#include "leasing/contracteditor.h"
#include "report/report.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tv::leasing {

namespace {

double number(const QString &text, const QString &caption)
{
    bool ok = false;
    const double v = parseAmount(text, &ok);
    if (!ok || text.trimmed().isEmpty())
        throw Error(QStringLiteral("%1不是正确的数字！").arg(caption));
    return v;
}

QDate date(const QString &text, const QString &caption)
{
    bool ok = false;
    const QDate d = parseDate(text, &ok);
    if (!ok || !d.isValid())
        throw Error(QStringLiteral("%1不是正确的日期（格式为yyyy-mm-dd）！").arg(caption));
    return d;
}

struct Item {
    QString wpmc, wpgg, dw, bzsm;
    double sl = 0, dj = 0, je = 0;
};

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
        i.je = q.toDouble(QStringLiteral("je"));
        out << i;
    }
    return out;
}

} // namespace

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

void defaultPrintFields(ContractPrint &p)
{
    if (p.yfs.trimmed().isEmpty())
        p.yfs = QStringLiteral("1");
    if (p.yzj.trimmed().isEmpty())
        p.yzj = QStringLiteral("0");
    if (p.zje.trimmed().isEmpty())
        p.zje = QStringLiteral("0");
}

double collectedDeposit(const QSqlDatabase &db, const QString &htbh)
{
    return scalar(db,
                  QStringLiteral(
                      "select coalesce(sum(ssje), 0) as expr1001 from zf_fjsfmxb where htbh = :htbh and "
                      "fylx = :fylx"),
                  {{QStringLiteral("htbh"), htbh.trimmed()}, {QStringLiteral("fylx"), kDeposit}})
        .toDouble();
}

void fillPrintTables(const QSqlDatabase &db, const QSqlDatabase &local, const ContractPrint &p,
                     ContractFormat format, bool forPrint, const PrintSettings &settings)
{
    const QString htbh = p.htbh.trimmed();
    // Everything read and converted before the tables are touched.
    const double months = number(p.yfs, QStringLiteral("租期"));
    const QDate start = date(p.ksrq, QStringLiteral("起租日期"));
    const QDate end = date(p.jsrq, QStringLiteral("止租日期"));
    const double monthly = number(p.yzj, QStringLiteral("月租金"));
    const bool two = format == ContractFormat::Two;
    const double total = two ? number(p.htzje, QStringLiteral("合同总金额")) : 0;
    const QString capitals = AmountToChineseCapitals(two ? p.htzje : p.yzj);
    double deposit = collectedDeposit(db, htbh);
    if (deposit == 0)
        deposit = number(settings.deposit, QStringLiteral("押金金额"));

    struct Unit {
        QString fjbh, fjmc;
        double fjmj = 0;
    };
    QList<Unit> staged;
    {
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
        if (items.isEmpty() && !fromMain)
            lines << Item{};
        lines += items;
    }

    Transaction tx(local);
    exec(local, QStringLiteral("delete from zf_htdyb"));
    exec(local, QStringLiteral("delete from zf_htwpbdy"));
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
          {QStringLiteral("yjje"), deposit},
          {QStringLiteral("ksrq"), start},
          {QStringLiteral("jedx"), capitals},
          {QStringLiteral("yzje"), monthly},
          {QStringLiteral("zje"), two ? QVariant(total) : QVariant(QMetaType(QMetaType::Double))},
          {QStringLiteral("fjyc"), settings.use}});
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
              {QStringLiteral("je"), i.je},
              {QStringLiteral("bzsm"), i.bzsm}});
    tx.commit();
}

QString contractTemplate(ContractFormat format)
{
    return format == ContractFormat::One ? QStringLiteral("htdy") : QStringLiteral("htdy2");
}

void loadContractReport(report::Report &r, const QSqlDatabase &local, ContractFormat format)
{
    r.load(contractTemplate(format));
    r.addDataset(QStringLiteral("qkhdb_s"), local, QStringLiteral("select * from zf_htdyb order by iid"));
    r.addDataset(QStringLiteral("qdddb_s"), local, QStringLiteral("select * from zf_htwpbdy order by iid"));
    r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
}

QString contractPicturePath(const QString &htbh, ContractFormat format)
{
    // Every character a file name cannot hold, folder separators included, becomes "_", so
    // the whole number stays one name inside the folder and two numbers never share a file.
    QString name;
    for (const QChar c : htbh.trimmed())
        name += c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    while (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("合同");
    const QString folder = QDir(homeFolder()).filePath(QStringLiteral("Exportone"));
    return QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(name).arg(int(format)));
}

// ---- TFormhttsxx ---------------------------------------------------------------------------------

TFormhttsxx::TFormhttsxx(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formhttsxx"));
    setWindowTitle(QStringLiteral("打印合同时辅助信息输入"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Edit1 = makeEdit(this, QStringLiteral("Edit1"));
    Edit2 = makeEdit(this, QStringLiteral("Edit2"));
    installNumericFilter(Edit2);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("出租房屋用途"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("押金金额"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("（此处填写的押金仅为打印合同时要用）"), this), 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), buttons);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TFormhttsxx::ask(QWidget *parent, const QString &contractDeposit)
{
    TFormhttsxx dlg(parent);
    if (GlobalSettings)
        dlg.Edit1->setText(GlobalSettings->strjyc);
    // The deposit of this contract only: an amount typed for an earlier print never carries
    // over to a contract without one.
    dlg.Edit2->setText(contractDeposit.trimmed().isEmpty() ? QStringLiteral("0") : contractDeposit.trimmed());
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    if (GlobalSettings) {
        GlobalSettings->strjyc = dlg.Edit1->text();
        GlobalSettings->strjyjje = dlg.Edit2->text();
        if (!GlobalSettings->SaveSettings())
            ui::error(parent, QStringLiteral("设置文件不能保存：%1").arg(GlobalSettings->path()));
    }
    return dlg.Edit2->text();
}

// ---- The editor's print menu ---------------------------------------------------------------------

void TFormxzht::buildPrintMenu()
{
    pop1 = new QMenu(this);
    pop1->setObjectName(QStringLiteral("pop1"));
    auto item = [this](const char *name, const char *caption, bool shown) {
        QAction *a = pop1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(shown);
        return a;
    };
    QAction *n1 = item("N1", "打印(合同格式一)", false);
    QAction *n6 = item("N6", "导出合同(格式一)", false);
    QAction *n2 = item("N2", "报表设计(合同格式一)", false);
    QAction *n3 = pop1->addSeparator();
    n3->setObjectName(QStringLiteral("N3"));
    n3->setVisible(false);
    QAction *n4 = item("N4", "打印合同", true);
    QAction *n7 = item("N7", "导出合同", true);
    QAction *n5 = item("N5", "合同报表设计", true);
    BitBtn14 = makeButton(this, QStringLiteral("BitBtn14"), QStringLiteral("导出合同(格式一)"));
    BitBtn15 = makeButton(this, QStringLiteral("BitBtn15"), QStringLiteral("导出合同"));
    BitBtn14->hide();
    BitBtn15->hide();
    connect(n1, &QAction::triggered, this, [this] { printContract(ContractFormat::One, false); });
    connect(n4, &QAction::triggered, this, [this] { printContract(ContractFormat::Two, false); });
    connect(n6, &QAction::triggered, BitBtn14, &QPushButton::click);
    connect(n7, &QAction::triggered, BitBtn15, &QPushButton::click);
    connect(BitBtn14, &QPushButton::clicked, this, [this] { printContract(ContractFormat::One, true); });
    connect(BitBtn15, &QPushButton::clicked, this, [this] { printContract(ContractFormat::Two, true); });
    connect(n2, &QAction::triggered, this, [this] { designContract(ContractFormat::One); });
    connect(n5, &QAction::triggered, this, [this] { designContract(ContractFormat::Two); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { pop1->popup(QCursor::pos()); });
}

QString TFormxzht::printContract(ContractFormat format, bool exportPicture)
{
    ContractPrint p;
    p.htbh = Edit1->text();
    p.djh = Edit3->text();
    p.drq = Edit2->text();
    p.khxm = Edit5->text();
    p.ksrq = Edit11->text();
    p.jsrq = Edit12->text();
    p.htzt = ComboBox3->currentText();
    p.ssqy = ComboBox2->currentText();
    p.yfs = Edit6->text();
    p.yzj = Edit7->text();
    p.zje = Edit8->text();
    p.htzje = Edit20->text();
    QString written;
    tryAction(this, [&] {
        checkPrintFields(p);
        if (ComboBox3->currentText().isEmpty())
            selectStatus(p.htzt);
        QString deposit = QStringLiteral("0");
        if (collectedDeposit(m_db, p.htbh) == 0) {
            const std::optional<QString> typed = TFormhttsxx::ask(this, Edit27->text());
            if (!typed)
                return;
            deposit = *typed;
        }
        defaultPrintFields(p);
        // The defaults show in the editor too.
        m_filling = true;
        for (auto [edit, text] : {std::pair{Edit6, p.yfs}, std::pair{Edit7, p.yzj}, std::pair{Edit8, p.zje}})
            if (edit->text() != text)
                edit->setText(text);
        m_filling = false;
        PrintSettings s;
        if (GlobalSettings) {
            s.lessor = GlobalSettings->strdydw;
            s.use = GlobalSettings->strjyc;
        }
        s.deposit = deposit;
        fillPrintTables(m_db, m_local, p, format, !exportPicture, s);
        report::Report r;
        loadContractReport(r, m_local, format);
        if (!exportPicture) {
            r.preview(this);
            return;
        }
        const QString target = contractPicturePath(p.htbh, format);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw Error(QStringLiteral("无法建立文件夹：%1").arg(QFileInfo(target).absolutePath()));
        r.exportJpeg(target);
        written = target;
        openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
    });
    return written;
}

void TFormxzht::designContract(ContractFormat format)
{
    tryAction(this, [&] {
        report::Report r;
        r.addDataset(QStringLiteral("qkhdb_s"), m_local,
                     QStringLiteral("select * from zf_htdyb order by iid"));
        r.addDataset(QStringLiteral("qdddb_s"), m_local,
                     QStringLiteral("select * from zf_htwpbdy order by iid"));
        r.setMasterDetail(QStringLiteral("qkhdb_s"), QStringLiteral("qdddb_s"), QStringLiteral("htbh"));
        r.design(this, contractTemplate(format));
    });
}

void TFormxzht::selectStatus(const QString &status)
{
    int i = ComboBox3->findText(status);
    if (i < 0) {
        ComboBox3->addItem(status);
        i = ComboBox3->count() - 1;
    }
    ComboBox3->setCurrentIndex(i);
}

} // namespace tv::leasing
