#pragma once
// The charge summary query TFormsfhzcx with its line viewer TFormdcmx, the summary and detail
// query TFormhzmxcx and the utility query TFormsdcx. They only read; the statements are in
// queries/data/summaries.h.
#include "core/data/db.h"
#include "core/ui/childscreen.h"
#include "queries/data/summaries.h"
#include "report/report.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tv {
class DateField;
class TGrid;
} // namespace tv

namespace tv::queries {

// The list report TFormsfhzbb over the rows of the list, in its order, with the sums of the
// receivable, discount and received amounts.
std::unique_ptr<report::Report> summaryReport(const ListStatement &list);

// The lines of one summary, "收费明细查询".
class TFormdcmx : public QDialog {
    Q_OBJECT
public:
    explicit TFormdcmx(const ListStatement &lines, QWidget *parent = nullptr);

    TGrid *DBGrid2;
    QPushButton *spSkinButton2;
};

// "收费汇总查询".
class TFormsfhzcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormsfhzcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit4;
    DateField *Edit2, *Edit3;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *spSkinButton3, *spSkinButton1, *spSkinButton2, *spSkinButton4, *spSkinButton8;
    TGrid *DBGrid1;
    QLabel *sb1Label, *sb1Total;

    SummaryFilter filter() const;

public Q_SLOTS:
    void spSkinButton3Click(); // 查询
    void spSkinButton1Click(); // 收费明细
    void spSkinButton2Click(); // 导出Excel
    void spSkinButton4Click(); // 打印报表

private:
    QSqlDatabase m_db;
    std::optional<ListStatement> m_list; // the statement of the list shown
};

// "汇总明细查询".
class TFormhzmxcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormhzmxcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit4, *Edit2, *Edit3, *Edit5, *Edit6, *Edit7;
    QToolButton *BitBtn4, *BitBtn12;
    QRadioButton *rb1, *rb2;
    QComboBox *ComboBox2, *ComboBox3;
    QPushButton *spSkinButton3, *spSkinButton2, *spSkinButton1, *spSkinButton8;
    TGrid *DBGrid1, *DBGrid2;
    QLabel *sb1Label, *sb1Total;

    ContractTotalsFilter filter() const;

public Q_SLOTS:
    void spSkinButton3Click(); // 查询
    void spSkinButton2Click(); // 导出汇总
    void spSkinButton1Click(); // 导出明细
    void BitBtn4Click();       // unit picker
    void BitBtn12Click();      // contract picker
    // The lines of the contract of the upper list's current row.
    void showContractLines();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QSqlDatabase m_db;
};

// "水电费查询".
class TFormsdcx : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormsdcx(const QSqlDatabase &db, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit4, *Edit2, *Edit3;
    QComboBox *ComboBox1;
    QRadioButton *rb3, *rb4;
    QPushButton *spSkinButton3, *spSkinButton2, *spSkinButton8;
    TGrid *DBGrid4;
    QLabel *sb1Label, *sb1Total;

    MeterFilter filter() const;

public Q_SLOTS:
    void spSkinButton3Click(); // 查询 (also after a change of kind)
    void spSkinButton2Click(); // 导出Excel

private:
    void showReadings();
    QSqlDatabase m_db;
};

} // namespace tv::queries
