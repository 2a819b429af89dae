#pragma once
// The unit dialogs: new unit, edit unit (sharing one set of fields) and the fitting dialog.
#include "registry/data/unitdata.h"
#include "unittree.h"

#include <QDialog>
#include <QImage>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace tv {

// The fields of a unit as both unit dialogs show them.
class UnitForm : public QDialog {
    Q_OBJECT
public:
    UnitForm(const QSqlDatabase &db, const QString &objectName, const QString &caption, QWidget *parent);
    UnitFields fields() const;
    void setFields(const UnitFields &f);
    void setNode(const NodeLabels &node);
    NodeLabels node() const;
    void loadLists();
    void pickOwner();

protected:
    QLineEdit *edit(const char *name) const;
    QComboBox *combo(const char *name) const;
    void clearFields(const QStringList &names);
    void setPicture(const QImage &image);
    // The region field: the operator's region, locked for a region-limited operator.
    void resetRegionField();
    int nodeIdOrWarn();

    QSqlDatabase m_db;
    QGridLayout *m_form;
    QLabel *m_picture;
    QLabel *m_nodeCaption, *m_nodeIndex, *m_parentCaption, *m_parentIndex;
};

class TFormxzfjxx : public UnitForm {
    Q_OBJECT
public:
    explicit TFormxzfjxx(const QSqlDatabase &db, QWidget *parent = nullptr);
    bool save();
    void copyLast();
    void refill();
    void choosePicture();
    void removePicture();

Q_SIGNALS:
    void saved(qint64 iid);
};

class TFormxgfjxx : public UnitForm {
    Q_OBJECT
public:
    explicit TFormxgfjxx(const QSqlDatabase &db, QWidget *parent = nullptr);
    // Shows the unit of the list's row as it is stored now (the row itself when it cannot be read).
    void load(const QSqlRecord &unit);
    bool save();
    void managePictures();

private:
    RowVersion m_read; // the unit as this editor read it
};

class TFormxzwp : public QDialog {
    Q_OBJECT
public:
    TFormxzwp(const QSqlDatabase &db, bool editMode, QWidget *parent = nullptr);
    void reset(); // ini
    void setUnit(const QString &number, const QString &name);
    // Shows the fitting of the list's row as it is stored now (the row itself when it cannot be read).
    void fillFrom(const QSqlRecord &fitting);
    void computeAmount(); // comje
    bool save();

Q_SIGNALS:
    void saved(const QString &unitNumber);

private:
    QSqlDatabase m_db;
    bool m_edit;
    RowVersion m_read; // an edit: the fitting as this dialog read it
    QLineEdit *m_unit, *m_unitName, *m_spec, *m_qty, *m_price, *m_amount, *m_remark;
    QComboBox *m_item, *m_measure;
};

} // namespace tv
