#pragma once
// TFormqfcx ("欠费查询"): the per-unit cashier's lines as arrears, electricity and water by
// year and month on the first page, every other kind by entry date on the second, with their
// totals, export, and deletion of a unit's document by the operator "admin". The work on data
// is in arrears.h.
#include "charges/data/arrears.h"
#include "core/ui/childscreen.h"

#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

namespace tv {
class DateField;
class TGrid;
class ValueBar;
} // namespace tv

namespace tv::charges {

class TFormqfcx : public ChildScreen {
    Q_OBJECT
public:
    TFormqfcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    QString panelText(QStatusBar *bar, int panel) const;

    QTabWidget *pg1;
    // 水电费欠费查询
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox7, *ComboBox9;
    QRadioButton *rb1, *rb2;
    QPushButton *spSkinButton1, *spSkinButton2, *spSkinButton7, *spSkinButton3;
    TGrid *DBGrid3;
    ValueBar *sb1;
    // 其它欠费查询
    QComboBox *ComboBox6, *ComboBox8, *ComboBox10;
    DateField *Edit1, *Edit2;
    QPushButton *spSkinButton4, *spSkinButton5, *spSkinButton6, *spSkinButton8;
    TGrid *DBGrid2;
    ValueBar *sb2;

public Q_SLOTS:
    void spSkinButton1Click();
    void spSkinButton4Click();
    void deleteClick();
    void rbClick();
    void pg1Change();

private:
    TGrid *currentGrid() const;
    void query(int page);
    void showList(int page, const ListStatement &q);
    QSqlDatabase m_db, m_local;
    ListStatement m_query[2];
};

} // namespace tv::charges
