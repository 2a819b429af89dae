/*
 * Shows the print settings in five edits and saves them back. The constructor builds the form and
 * loads the values together with their row version; saveClick sends both to savePrintSettings and
 * keeps the version it returns. The order of m_edit is the contract between the two: company name,
 * telephone, address, other notes, margin.
 */
#include "dysz.h"

#include "core/data/dbhouse.h"
#include "core/base/error.h"
#include "core/ui/ui.h"
#include "core/admin/data/parameters.h"
#include "core/admin/data/refusedfields.h"
#include "core/ui/forms.h"
#include "widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace tv::admin {

TFormdysz::TFormdysz(QWidget *parent)
    : ChildScreen(QStringLiteral("Formdysz"), QStringLiteral("打印信息设置"), false, parent)
{
    placeChildScreen(this);
    auto *form = new QFormLayout(this);
    const char *captions[5] = {"公司名称：", "公司电话：", "公司地址：", "其它说明：", "打印左边距："};
    for (int i = 0; i < 5; ++i) {
        m_edit[i] = makeEdit(this, QStringLiteral("Edit%1").arg(i + 1));
        auto *label = new QLabel(QString::fromUtf8(captions[i]), this);
        form->addRow(label, m_edit[i]);
        // The margin's row is hidden, but its field is still loaded and saved with the others, so
        // it must stay in the form.
        if (i == 4) {
            label->hide();
            m_edit[i]->hide();
        }
    }
    m_edit[4]->setMaxLength(4);
    bindField(m_edit[4], fields::kPrintMargin);
    m_edit[4]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit[4]));
    auto *row = new QHBoxLayout;
    QPushButton *save = makeButton(this, QStringLiteral("spSkinButton1"), QStringLiteral("保存设置"));
    QPushButton *back = makeButton(this, QStringLiteral("spSkinButton2"), QStringLiteral("返回"));
    row->addWidget(save);
    row->addWidget(back);
    form->addRow(row);
    connect(save, &QPushButton::clicked, this, &TFormdysz::saveClick);
    connect(back, &QPushButton::clicked, this, &QWidget::close);

    tryAction(this, [&] {
        const PrintSettings s = readPrintSettings(dbhouse->adoacccon());
        // Without this version a save could not tell whether another seat has changed the settings
        // since they were shown.
        m_read = s.read;
        m_edit[0]->setText(s.gsmc);
        m_edit[1]->setText(s.gsdh);
        m_edit[2]->setText(s.gsdz);
        m_edit[3]->setText(s.gsqt);
        m_edit[4]->setText(s.zleft);
    });
}

void TFormdysz::saveClick()
{
    // Fills in the same default that savePrintSettings would use, so the field agrees with what is
    // stored.
    if (m_edit[4]->text().isEmpty())
        m_edit[4]->setText(QStringLiteral("2"));
    tryAction(this, [&] {
        // The assignment happens only when the save succeeds. After a refusal m_read keeps the old
        // version, and after a success a second save from the same screen is compared with our own
        // last write.
        m_read = savePrintSettings(dbhouse->adoacccon(), {m_edit[0]->text(), m_edit[1]->text(), m_edit[2]->text(),
                                                          m_edit[3]->text(), m_edit[4]->text(), m_read});
        ui::information(this, QStringLiteral("设置成功！"));
    });
}

} // namespace tv::admin
