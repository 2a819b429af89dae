#pragma once
// What the actions of the charge store share: a stored line as they read it, the contract a
// line is charged to, the lock of documents and the converters that name the field they
// refuse. Only the charge store's own files use it.
#include "billing/data/chargestore.h"

namespace tv::billing {

inline const QString kRefundLineOnly = QStringLiteral("退押金记录只能在保证金明细记录中删除！");

// A stored line as far as the actions need it.
struct StoredLine {
    bool found = false;
    QString zdlsh, htbh, fylx, sfsk, ssqy, fkxm, sjhm, zqyf, sgdh, bzsm;
    int nf = 0, yf = 0;
    QDate ksrq, jsrq, jzrq;
    Money ysfje, ssje, wsje, wtyjje, ytyjje;
    double syfs = 0, sl = 0, dj = 0, scdbsl = 0, bcdbsl = 0, bl = 1;
    qint64 fkiid = 0;
    LineVersion version;
};

StoredLine readLine(const QSqlDatabase &db, const QString &zdlsh);
bool isRefundLine(const QSqlDatabase &db, const QString &zdlsh);
// A stored line of the kind, or the refusal that the list is out of date.
StoredLine requireLine(const QSqlDatabase &db, ChargeKind kind, const QString &zdlsh);
// Locks the lines of the document numbers and then their summaries (the one lock order: lines
// before summaries), inside the caller's transaction.
void lockDocuments(const QSqlDatabase &db, const QStringList &numbers);

// The operator's answer to a question; no answerer says no.
bool ask(const Confirm &confirm, const QString &question);

// Converters that name the field in their refusal.
double amountOf(const QString &text, const QString &caption, const QString &field);
// An amount of money as it will be stored: every amount a save writes passes here and is taken
// to the cent (a price, an area, a reading or a multiplier is not money and keeps its decimals).
Money moneyOf(const QString &text, const QString &caption, const QString &field);
QDate dateOf(const QString &text, const QString &caption, const QString &field);
qint64 integerOf(const QString &text, const QString &caption, const QString &field);

// The contract a line is charged to: its units as text, region and tenant, and its first unit.
struct Contract {
    QString dgfjbh, ssqy, fjbh, fjmc;
    qint64 khbh = 0;
};
Contract readContract(const QSqlDatabase &db, const QString &htbh);

} // namespace tv::billing
