/*
 * Takes year, month and paid state from the operator, starts the generation of that month's
 * receivables and shows its progress; a second button clears what was generated today. Both slots
 * check the operator's right and collect what they need before they ask for confirmation, and both
 * hand the operator on to the data functions. The clear also hands on the figures its question
 * stated, so that the deletion can be compared with what was confirmed.
 */
#include "charges/generationscreen.h"
#include "core/grid/batch.h"

#include "charges/data/generation.h"
#include "core/base/error.h"
#include "core/ui/forms.h"
#include "core/ui/rights.h"
#include "core/ui/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::charges {

namespace {
const QString kAsk = QStringLiteral("询问");
} // namespace

TFormzdsc::TFormzdsc(const QSqlDatabase &db, QWidget *parent)
    : ChildScreen(QStringLiteral("Formzdsc"), QStringLiteral("自动生成应收款"), true, parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Edit5 = makeEdit(this, QStringLiteral("Edit5"), 4);
    // This only restrains typing. The slot reads the text as it stands, even when empty, and
    // leaves the verdict to checkGenerationForm().
    Edit5->setValidator(new QIntValidator(0, 9999, Edit5));
    Edit5->setMaximumWidth(120);
    form->addRow(QStringLiteral("费用所在年份"), Edit5);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The month can be typed as well as picked, so its text may lie outside 1 to 12; NoInsert
    // keeps typed text from joining the list.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m)
        ComboBox1->addItem(QString::number(m));
    ComboBox1->setMaxVisibleItems(13);
    ComboBox1->setMaximumWidth(120);
    form->addRow(QStringLiteral("费用所在月份"), ComboBox1);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("是"), QStringLiteral("否")});
    // Starts without a choice, so the text stays empty until the operator picks one.
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setMaximumWidth(120);
    form->addRow(QStringLiteral("是否已收费"), ComboBox2);
    // These names must stay the same as those checkGenerationForm() puts into its FieldError.
    bindFields({{Edit5, QStringLiteral("nf")}, {ComboBox1, QStringLiteral("yf")}, {ComboBox2, QStringLiteral("sfsk")}});
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"), buttons);
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"), buttons);
    BitBtn3 =
        makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("清除今天自动生成的应收款"), buttons);
    buttons->addStretch();
    layout->addLayout(buttons);
    pg1 = new QProgressBar(this);
    pg1->setObjectName(QStringLiteral("pg1"));
    pg1->setValue(0);
    layout->addWidget(pg1);
    layout->addStretch();

    const QDate today = QDate::currentDate();
    Edit5->setText(QString::number(today.year()));
    ComboBox1->setCurrentText(QString::number(today.month()));

    connect(BitBtn1, &QPushButton::clicked, this, &TFormzdsc::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormzdsc::BitBtn3Click);
}

void TFormzdsc::BitBtn1Click()
{
    tryAction(this, [&] {
        const Generator op = screenOperator(this);
        op.require(kRightAdd);
        const GenerationForm form{Edit5->text(), ComboBox1->currentText(), ComboBox2->currentText()};
        // Called for its refusals alone, so that a bad form is turned down before the question;
        // the converted period is dropped and generateReceivables() gets the form itself.
        checkGenerationForm(form);
        if (!ui::question(this, QStringLiteral("您确定执行此操作吗？"), kAsk))
            return;
        pg1->setValue(0);
        try {
            generateReceivables(m_db, form, op, QDate::currentDate(), [&](int done, int total) {
                // With a maximum of 0 the bar would show a busy indicator, so a run without fee
                // lines uses 1.
                pg1->setMaximum(qMax(total, 1));
                pg1->setValue(done);
                // Lets the bar repaint during the run but holds back clicks and keys, so a second
                // click cannot start another run inside this one.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
        } catch (...) {
            pg1->setValue(0);
            throw;
        }
        pg1->setValue(0);
        ui::information(this, kGenerationDone);
    });
}

void TFormzdsc::BitBtn3Click()
{
    // Both live outside the action because the callbacks below use them. Those callbacks hold
    // references to locals of this slot, so runBatch() has to be done with them before the slot
    // returns.
    Generator op;
    GenerationRun run;
    if (!tryAction(this, [&] {
            op = screenOperator(this);
            op.require(kRightEdit);
            run = generatedRun(m_db, QDate::currentDate(), op.limit());
        }))
        return;
    ClearResult r;
    Batch b;
    // All lines of the day count here, not just the clearable ones: 5 lines with none clearable
    // gives 5, not 0.
    b.lines = run.lines;
    b.nothing = QStringLiteral("今天没有自动生成的应收款！");
    b.ask = [&] { return ui::question(this, clearQuestion(run), kAsk); };
    b.write = [&](const QSqlDatabase &db) {
        // Works on the connection it is handed rather than on m_db, and keeps the whole result in
        // `r` because the closing text also needs the kept count.
        r = clearGeneratedOn(db, run, op);
        return qint64(r.cleared);
    };
    b.doneText = [&](qint64 cleared) {
        if (r.kept == 0)
            return QStringLiteral("删除成功！共删除%1条。").arg(cleared);
        return QStringLiteral("删除成功！共删除%1条；另有%2条已收费、有还款或退款、或已修改过，没有删除。")
            .arg(cleared)
            .arg(r.kept);
    };
    b.working = QStringLiteral("正在删除今天自动生成的应收款，请稍候…");
    runBatch(this, m_db, b);
}

} // namespace tv::charges
