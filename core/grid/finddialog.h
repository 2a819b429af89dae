#pragma once
// The grid's find dialog: the text to look for and the column to look in ("所有列" for every
// shown column); "查找下一个" moves the grid to the next row that holds the text.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv {

class TGrid;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(TGrid *grid);

    // Looks for the next row; false (after telling the operator) when there is none.
    bool findNext();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillColumns();
    TGrid *m_grid;
    QLineEdit *m_text;    // Edit1
    QComboBox *m_column;  // ComboBox1
    QPushButton *m_next;  // BitBtn1
    QPushButton *m_close; // BitBtn2
};

} // namespace tv
