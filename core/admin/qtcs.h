#pragma once
// "其它参数设置": value lists, SMS settings and test message, the unit name printed on
// contracts, the advance-warning days and the inspection switch.
#include "core/ui/childscreen.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

namespace tv {
class TGrid;
}

namespace tv::admin {

class TFormqtcs : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormqtcs(QWidget *parent = nullptr);

    void spSkinButton4Click(); // add a value
    void spSkinButton1Click(); // delete a value
    void BitBtn41Click();      // save the port
    void BitBtn44Click();      // save the advertisement
    void BitBtn26Click();      // test message
    void spSkinButton5Click(); // unit name
    void spSkinButton6Click(); // advance-warning days

private:
    void reloadLists();
    TGrid *m_grid;
    QComboBox *m_list;
    QLineEdit *m_value, *m_port, *m_advert, *m_phone, *m_unitName, *m_days;
    QCheckBox *m_sms, *m_inspection;
    QProgressBar *m_progress;
};

} // namespace tv::admin
