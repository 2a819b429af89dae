#pragma once
// The tenant dialogs: TFormfkxx registers new tenants (typed or read from an ID card),
// Tformxgfk edits one. Both carry the same personal fields (Edit1..Edit8, ComboBox1..3).
#include "idcard.h"
#include "registry/data/tenant.h"

#include "core/ui/forms.h"

#include <QDialog>
#include <QImage>
#include <QSqlDatabase>
#include <functional>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tv {
class TGrid;
}

namespace tv::registry {

// The key of the list's selected row when the operator holds the right (else the refusal is
// shown); invalid when there is no right or no row.
QVariant keyForAction(QWidget *screen, TGrid *grid, const QString &right);

// The personal fields both dialogs share, with Enter moving along them.
class TenantFields : public QObject {
    Q_OBJECT
public:
    // Creates the fields on `owner`, laid out in two columns from `row` of `grid`.
    TenantFields(QWidget *owner, QGridLayout *grid, int &row);
    void fill(const Tenant &t);
    void gather(Tenant &t) const;
    void clear();
    // Where Enter in the last field (the remark) moves the focus.
    void setAfterLast(QWidget *w) { m_afterLast = w; }

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QList<QWidget *> m_chain;
    QWidget *m_afterLast = nullptr;
};

// An editable combo box with the list.
QComboBox *makeCombo(QWidget *owner, const QString &name, const QStringList &items);
// Shows a picture in a label (scaled to it), or clears it.
void showPicture(QLabel *label, const QImage &image);

class TFormfkxx : public QDialog {
    Q_OBJECT
public:
    explicit TFormfkxx(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TFormfkxx() override;

    QImage picture() const { return m_picture; }
    qint64 lastSavedIid() const { return m_lastIid; }

    TenantFields *fields;
    QComboBox *ComboBox4; // unit number, hidden
    QComboBox *ComboBox5; // region
    QLineEdit *Edit9, *Edit10, *Edit11;
    QPlainTextEdit *Memo1;
    QFrame *Panel1;
    QLabel *Image1;
    QLabel *lbl_Con;
    QPushButton *spSkinButton1, *spSkinButton2, *spSkinButton4;

Q_SIGNALS:
    void tenantSaved(qint64 iid);

public Q_SLOTS:
    void spSkinButton1Click(); // 保存
    void spSkinButton2Click(); // 读卡

private:
    void setPicture(const QImage &image);
    QSqlDatabase m_db;
    QImage m_picture;
    idcard::ProbeResult m_probe;
    qint64 m_lastIid = 0;
};

class Tformxgfk : public QDialog {
    Q_OBJECT
public:
    Tformxgfk(const QSqlDatabase &db, const Tenant &t, QWidget *parent = nullptr);

    TenantFields *fields;
    QComboBox *ComboBox4; // 是否入住
    QComboBox *ComboBox5; // unit number
    QComboBox *ComboBox6; // region
    QLineEdit *Edit9, *Edit10, *Edit11, *Edit12;
    QPlainTextEdit *Memo1;
    QLineEdit *editiid;
    QPushButton *spSkinButton1, *spSkinButton4;

public Q_SLOTS:
    void spSkinButton1Click(); // 修改保存

private:
    QSqlDatabase m_db;
    Tenant m_tenant;
};

} // namespace tv::registry
