// Every refusal about a field in the administration's data code (core/admin/data/refusedfields.h),
// refused through each screen that calls the refusing function: the operators screen (a new
// operator, an operator changed, a name changed), the other parameters, the print settings and
// the initialisation. The message shows and the cursor is in the control of that field. A field
// of the table that no screen refuses, or a refusal whose field the table lacks, fails the walk.
#include "support/modal.h"
#include "support/refusalwalk.h"
#include "support/testdb.h"

#include "core/admin/data/operators.h"
#include "core/admin/data/refusedfields.h"
#include "core/admin/dysz.h"
#include "core/admin/qtcs.h"
#include "core/admin/userfm.h"
#include "core/admin/xtcsh.h"
#include "core/data/db.h"
#include "core/data/logincontext.h"
#include "core/grid/grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tv;
using namespace tv::admin;
using namespace tv::admin::fields;
using tvtest::RefusalOutcome;

namespace {

// The office with a second operator, bob.
struct Office {
    tvtest::TestDataModule dm;
    Office()
    {
        OperatorFields bob{QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("002"), {}, kAllRegions};
        bob.rights.add = true;
        addOperator(dm.db(), bob, QStringLiteral("1"));
        tvtest::answerPrompts();
    }
};

using Case = tvtest::RefusalCase<Office>;

QPushButton *button(QWidget *screen, const char *name)
{
    return screen->findChild<QPushButton *>(QLatin1String(name));
}

// A new operator carl (user id 003), one control then set to `value`.
RefusalOutcome newOperator(Office &, const QString &field, const char *control, const QString &value)
{
    Tuserfm s;
    button(&s, "spSkinButton1")->click();
    tvtest::setControl(&s, QStringLiteral("DBEdit1"), QStringLiteral("carl"));
    tvtest::setControl(&s, QStringLiteral("DBEdit2"), QStringLiteral("Carl"));
    tvtest::setControl(&s, QStringLiteral("DBEdit3"), QStringLiteral("003"));
    s.findChild<QCheckBox *>(QStringLiteral("cqx1"))->setChecked(true);
    tvtest::setControl(&s, QString::fromLatin1(control), value);
    return tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton5")->click(); });
}

// bob changed: one control set to `value`.
RefusalOutcome changedOperator(Office &o, const QString &field, const char *control, const QString &value)
{
    Tuserfm s;
    s.findChild<TGrid *>(QStringLiteral("DBGrid1"))
        ->locateKey(scalar(o.dm.db(), QStringLiteral("select iid from userk where dm = 'bob'")));
    button(&s, "spSkinButton2")->click();
    tvtest::setControl(&s, QString::fromLatin1(control), value);
    return tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton5")->click(); });
}

// bob's name changed in its dialog to `name`.
RefusalOutcome renamedOperator(Office &o, const QString &field, const QString &name)
{
    Tuserfm s;
    s.findChild<TGrid *>(QStringLiteral("DBGrid1"))
        ->locateKey(scalar(o.dm.db(), QStringLiteral("select iid from userk where dm = 'bob'")));
    tvtest::onModal<TFormxgyhm>([name](TFormxgyhm *d) {
        d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(name);
        d->accept();
    });
    return tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton8")->click(); });
}

RefusalOutcome warningDays(Office &, const QString &field, const QString &days)
{
    TFormqtcs s;
    tvtest::setControl(&s, QStringLiteral("Edit5"), days);
    return tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton6")->click(); });
}

RefusalOutcome printMargin(Office &, const QString &field, const QString &margin)
{
    TFormdysz s;
    tvtest::setControl(&s, QStringLiteral("Edit5"), margin);
    return tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton1")->click(); });
}

RefusalOutcome clearingYear(Office &, const QString &field, const QString &year)
{
    TFormxtcsh s;
    tvtest::setControl(&s, QStringLiteral("ComboBox1"), year);
    RefusalOutcome seen = tvtest::refusalOutcome(&s, field, [&] { button(&s, "spSkinButton3")->click(); });
    // The question asked first ("yes"), then the refusal.
    if (seen.messages.value(0) == QStringLiteral("您确定要清除吗？"))
        seen.messages.removeFirst();
    return seen;
}

const QList<Case> &cases()
{
    static const QList<Case> list = [] {
        const QString add = QStringLiteral("checkNewOperator"), update = QStringLiteral("updateOperator");
        QList<Case> c;
        // The fields of an operator, as a new one and as bob changed.
        struct OperatorField {
            const char *name;
            QString field;
            const char *control;
            QString value, message;
        };
        const QList<OperatorField> operatorFields{
            {"no code", kCode, "DBEdit1", QString(), QStringLiteral("请输入用户代号!")},
            {"code of the administrator", kCode, "DBEdit1", QStringLiteral("Admin"),
             QStringLiteral("用户重复，请重新输入!")},
            {"no name", kName, "DBEdit2", QString(), QStringLiteral("请输入用户姓名!")},
            {"no user id", kUserId, "DBEdit3", QString(), QStringLiteral("请输入用户ID号!")},
            {"user id of two digits", kUserId, "DBEdit3", QStringLiteral("02"),
             QStringLiteral("输入用户ID号长度应为3位!")},
            {"user id taken", kUserId, "DBEdit3", QStringLiteral("001"), QStringLiteral("用户ID不能重复！")},
            {"no region", kRegion, "ComboBox1", QString(), QStringLiteral("请选择所属区域!")},
        };
        for (const OperatorField &f : operatorFields) {
            c.append({QByteArray("new operator: ") + f.name, add, f.field, f.message,
                      [f](Office &o, const QString &key) { return newOperator(o, key, f.control, f.value); }});
            c.append({QByteArray("operator changed: ") + f.name, update, f.field, f.message,
                      [f](Office &o, const QString &key) { return changedOperator(o, key, f.control, f.value); }});
        }
        c.append({"new operator: code taken", add, kCode, QStringLiteral("用户重复，请重新输入!"),
                  [](Office &o, const QString &key) { return newOperator(o, key, "DBEdit1", QStringLiteral("BOB")); }});
        c.append({"name changed: no name", QStringLiteral("renameOperator"), kName, QStringLiteral("请输入用户姓名!"),
                  [](Office &o, const QString &key) { return renamedOperator(o, key, QStringLiteral(" ")); }});
        c.append({"other parameters: warning days no number", QStringLiteral("parseAdvanceWarningDays"),
                  kWarningDays, QStringLiteral("提前天数必须是0或正整数！"),
                  [](Office &o, const QString &key) { return warningDays(o, key, QStringLiteral("五")); }});
        c.append({"print settings: margin no number", QStringLiteral("savePrintSettings"), kPrintMargin,
                  QStringLiteral("打印左边距必须是整数！"),
                  [](Office &o, const QString &key) { return printMargin(o, key, QStringLiteral("-1")); }});
        c.append({"initialisation: no year", QStringLiteral("parseClearingYear"), kClearingYear,
                  QStringLiteral("年份不能为空！"),
                  [](Office &o, const QString &key) { return clearingYear(o, key, QString()); }});
        c.append({"initialisation: year no number", QStringLiteral("parseClearingYear"), kClearingYear,
                  QStringLiteral("年份必须是数字！"),
                  [](Office &o, const QString &key) { return clearingYear(o, key, QStringLiteral("去年")); }});
        return c;
    }();
    return list;
}

} // namespace

class TestAdminRefusals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { tvtest::addEngineRows(); }
    void cleanup() { ui::setResponder({}); }

    // Every field the table declares is refused through a screen of each function that names
    // it, and every refusal walked below names a field of the table.
    void everyRefusedFieldHasAScreen() { QCOMPARE(tvtest::coverageGaps(refusedFields(), cases()), QStringList()); }

    void refusalPutsTheCursorInTheField_data() { tvtest::addCaseRows(cases()); }
    void refusalPutsTheCursorInTheField()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        Office o;
        const RefusalOutcome seen = c.run(o, c.field);
        tvtest::verifyOutcome(seen, c.message);
    }
};

QTEST_MAIN(TestAdminRefusals)
#include "tst_admin_refusals.moc"
