#pragma once
// "数据备份与恢复": backs the main database up into a folder and, for the administrator,
// restores it from a backup file.
#include "core/ui/childscreen.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv::admin {

// The folder chooser "确定路径": a folder dialog that will not hand out the working folder.
class Tqdljfm {
public:
    // The chosen folder, or an empty text when the operator cancelled.
    static QString choose(QWidget *parent, const QString &start);
};

class TFormxtbf : public ChildScreen {
    Q_OBJECT
public:
    explicit TFormxtbf(QWidget *parent = nullptr);
    void spb1Click(); // 备份
    void spb2Click(); // 恢复

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void setMode(QRadioButton *mode);
    bool m_admin;
    QRadioButton *m_default, *m_chosen, *m_restore;
    QLineEdit *m_folder, *m_file;
    QPushButton *m_chooseFolder, *m_chooseFile, *m_restoreButton;
};

} // namespace tv::admin
