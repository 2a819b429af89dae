#pragma once
// The charge detail query TFormsfmxcx ("收费明细查询"): receivable lines under its filters with
// the footer sums of the result, ticks held by the screen, its own export, the paid-state
// menu, the remark column, deleting a line, payment slips and dunning notices, and the list
// report TFormsfmxbb.
#include "core/grid/gridmodel.h"
#include "core/ui/childscreen.h"
#include "queries/data/chargequery.h"
#include "queries/chargeslips.h"

#include <QSqlDatabase>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::queries {

class TFormsfmxcx : public ChildScreen {
    Q_OBJECT
public:
    TFormsfmxcx(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);
    ~TFormsfmxcx() override;

    // The filter the boxes describe (throws tv::FieldError); empty year and month boxes
    // become "0".
    DetailFilter filter();
    // The filter of the last query that worked: the result the grid shows.
    const DetailFilter &lastFilter() const { return m_filter; }
    const TickSet &ticks() const { return m_ticks; }
    void setTicked(qint64 iid, bool on);
    bool hasResult() const;

    // The grid's columns and its list of the filter, as the query shows them (ticks drawn from
    // the tick set).
    static QList<GridColumn> gridColumns();
    static void applyQuery(TGrid *grid, const QSqlDatabase &db, const DetailFilter &f,
                           const RegionLimit &limit, const TickSet &ticks);

    void BitBtn5Click();       // the query
    void spSkinButton2Click(); // 导出Excel
    void spSkinButton1Click(); // 打印报表 (list report)
    void BitBtn4Click();       // unit picker
    void BitBtn12Click();      // contract picker
    void cb1Click();           // 全选
    // Paid state: 0 the current line, 1 every listed line, 2 the ticked lines.
    void markPaid(int scope);
    void markUnpaid(int scope);
    void qmwn1Click(); // 删除一条记录
    // Slips and notices: builds the print tables and shows the report.
    void printSlips(SlipDoc doc, SlipScope scope);
    void designSlips(SlipDoc doc);
    // The last report a printer built and showed.
    report::Report *lastReport() const { return m_lastReport.get(); }

    // Filters.
    QLineEdit *Edit1 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr;
    DateField *Edit2, *Edit3;
    QRadioButton *rb1, *rb2;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *cbskfs;
    QPushButton *BitBtn4 = nullptr, *BitBtn12 = nullptr;
    QCheckBox *cb1;
    // Buttons and menus.
    QPushButton *spSkinButton3, *BitBtn5, *spSkinButton2, *spSkinButton8, *BitBtn10, *BitBtn11, *BitBtn3,
        *spSkinButton1;
    QMenu *PopupMenu1, *pop1, *pop3, *gridMenu;
    QAction *N8, *N9, *N14, *N10, *N11;                  // notices
    QAction *N1, *N2, *N13, *N7, *N6;                    // slips
    QAction *MenuItem1, *MenuItem2, *N3, *N5, *N4, *N12; // paid state
    QAction *qmwn1;
    TGrid *dbgrid3;
    QStatusBar *sb1;
    QLabel *sumLabel;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    void fillLists();
    void showResult(const QVariant &keepKey = QVariant());
    void showSum();
    Operator op() const;
    qint64 currentIid() const;
    void afterChange(bool locateDocument);

    QSqlDatabase m_db, m_local;
    DetailFilter m_filter;
    bool m_queried = false;
    TickSet m_ticks;
    std::unique_ptr<report::Report> m_lastReport;
};

} // namespace tv::queries
