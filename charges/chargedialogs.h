#pragma once
// The collect dialogs of metered utilities (TFormxzsdq) and other charges (TFormxzqtsf), members
// of the collect-dialog family: they lay out their own fields and save through the charge store
// (one transaction, every field checked before the first write).
#include "billing/collectdialogs.h"

class QLineEdit;

namespace tv::charges {

class TFormxzsdq : public billing::CollectDialog {
    Q_OBJECT
public:
    TFormxzsdq(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    void iniClick() override;
    void openStored(const QSqlRecord &line, billing::SaveMode mode) override;
    void BitBtn5Click() override; // contract picker with the meter lookup
    billing::ChargeForm form() const override;
    void comjeClick(); // meter calculation

    // The meter row (Edit8 previous reading, Edit16 usage and Edit14 price are the frame's).
    QLineEdit *Edit15r = nullptr; // 止读数, object name "Edit15"
    QLineEdit *ebl = nullptr;     // 倍率
    DateField *Edit17 = nullptr;  // 收费日期
    QLineEdit *Edit18 = nullptr;  // 摘要说明

protected:
    void applyMode() override;

private:
    void build();
};

class TFormxzqtsf : public billing::CollectDialog {
    Q_OBJECT
public:
    TFormxzqtsf(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);

    void iniClick() override;
    void openStored(const QSqlRecord &line, billing::SaveMode mode) override;
    void BitBtn5Click() override;
    billing::ChargeForm form() const override;

protected:
    void applyMode() override;

private:
    void build();
};

} // namespace tv::charges
