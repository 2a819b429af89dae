#pragma once
// The rights screen "用户授权管理": which menu functions each operator may open.
#include "core/ui/childscreen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tv::admin {

class Tyhsqglfm : public ChildScreen {
    Q_OBJECT
public:
    explicit Tyhsqglfm(QWidget *parent = nullptr);
    ~Tyhsqglfm() override;

    void SB1Click(); // grant the selection
    void sb2Click(); // grant everything
    void SB3Click(); // revoke the selected grant
    void SB4Click(); // revoke every grant

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    enum class Active { None, TopMenus, Functions, Grants };
    void chooseOperator();
    void fillFunctions();
    void fillGrants();
    void activate(Active a);
    void grant(Active which);
    QString user() const;

    Active m_active = Active::None;
    QComboBox *m_user;
    QLineEdit *m_name;
    QListWidget *m_top, *m_functions, *m_grants;
    QLabel *m_topLabel, *m_functionsLabel, *m_grantsLabel;
    QPushButton *m_sb1, *m_sb2, *m_sb3, *m_sb4;
};

} // namespace tv::admin
