/*
 * Offers two destructive clean-ups: clearing old utility lines by year, and initialising the whole
 * system. Each handler asks for confirmation, runs the database work through tryAction, and
 * reports success only if that returned true. Initialising then closes the screen, while clearing
 * leaves it open so that another year can be entered.
 */
#include "xtcsh.h"

#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/ui/forms.h"
#include "core/ui/ui.h"
#include "core/admin/data/initialise.h"
#include "core/admin/data/refusedfields.h"
#include "widgets.h"

#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tv::admin {

TFormxtcsh::TFormxtcsh(QWidget *parent)
    : ChildScreen(QStringLiteral("Formxtcsh"), QStringLiteral("系统初始化"), false, parent)
{
    placeChildScreen(this);
    auto *lay = new QVBoxLayout(this);
    auto *clearBox = new QGroupBox(QStringLiteral("清除指定年份以前的水电费数据"), this);
    auto *clearRow = new QHBoxLayout(clearBox);
    m_year = makeCombo(this, QStringLiteral("ComboBox1"),
                       {QStringLiteral("2009"), QStringLiteral("2010"), QStringLiteral("2012"),
                        QStringLiteral("2013"), QStringLiteral("2014"), QStringLiteral("2015"),
                        QStringLiteral("2016"), QStringLiteral("2017"), QStringLiteral("2018"),
                        QStringLiteral("2019"), QStringLiteral("2020"), QStringLiteral("2021")},
                       true);
    // Proposes the year of the day 365 days ago: on 10 March 2023 that is 10 March 2022, so
    // "2022". The combo is editable, so the text need not be one of the listed items.
    m_year->setEditText(QDate::currentDate().addDays(-365).toString(QStringLiteral("yyyy")));
    // Works together with the minimum length of 6 set below: the width follows that length and not
    // the longest item.
    m_year->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bindField(m_year, fields::kClearingYear);
    m_year->setMinimumContentsLength(6);
    QPushButton *clear = makeButton(this, QStringLiteral("spSkinButton3"), QStringLiteral("清除"));
    clearRow->addWidget(new QLabel(QStringLiteral("年份"), this));
    clearRow->addWidget(m_year);
    clearRow->addWidget(clear);
    lay->addWidget(clearBox);

    auto *initBox = new QGroupBox(QStringLiteral("清除"), this);
    auto *initLay = new QVBoxLayout(initBox);
    for (const char *t : {"注意：", "系统如果被初始化，则原有的", "数据将被清空，且不可恢复！"})
        initLay->addWidget(new QLabel(QString::fromUtf8(t), this));
    lay->addWidget(initBox);
    auto *row = new QHBoxLayout;
    QPushButton *init = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("初始化"));
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    row->addWidget(init);
    row->addWidget(back);
    lay->addLayout(row);
    connect(clear, &QPushButton::clicked, this, &TFormxtcsh::spSkinButton3Click);
    connect(init, &QPushButton::clicked, this, &TFormxtcsh::spSkinButton1Click);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
}

void TFormxtcsh::spSkinButton1Click()
{
    if (!ui::question(this, QStringLiteral("您确定要进行初始化吗，如果是则现有数据将全部清空，且不能恢复？"),
                      QStringLiteral("询问")))
        return;
    // Initialising is handed both connections of dbhouse, whereas clearing by year needs only the
    // first.
    if (!tryAction(this, [] { initialiseSystem(dbhouse->adoacccon(), dbhouse->bdado()); },
                   {.kind = ui::Kind::Error}))
        return;
    ui::information(this, QStringLiteral("数据清除成功！"));
    close();
}

void TFormxtcsh::spSkinButton3Click()
{
    if (!ui::question(this, QStringLiteral("您确定要清除吗？"), QStringLiteral("询问")))
        return;
    const bool done = tryAction(this, [&] {
        // The year is parsed inside the action, so a text that parseClearingYear() rejects by
        // throwing goes through tryAction like a database error. Arguments are evaluated before
        // the call, so no clearing has started by then.
        clearOldUtilityLines(dbhouse->adoacccon(), parseClearingYear(m_year->currentText()));
    });
    if (!done)
        return;
    ui::information(this, QStringLiteral("清除成功！"));
}

} // namespace tv::admin
