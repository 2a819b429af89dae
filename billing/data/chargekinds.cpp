/*
 * Holds what sets the charge kinds apart as one constant description per kind and answers lookups
 * from it. Each builder starts from a default ChargeKindInfo and fills in what its kind needs, so
 * an unset flag means false and an unset text means the kind has no such thing. kindInfo keeps the
 * results in a static table, and the other lookups go through it. A fee type added to a builder's
 * list therefore also changes what isFeeOf accepts and what is left to the other charges.
 */
#include "billing/data/chargekinds.h"

namespace tv::billing {

namespace {

ChargeKindInfo rentInfo()
{
    ChargeKindInfo k;
    k.kind = ChargeKind::Rent;
    k.feeTypes = {kFeeRent};
    k.newFeeType = kFeeRent;
    k.partPaymentTable = QStringLiteral("x_hkb");
    // In a save this flag lets a collected line with a valid end date move the contract's units
    // forward, and keeps the typed invoice number.
    k.rentPeriod = true;
    k.screenName = QStringLiteral("Formzjcx");
    k.screenTitle = QStringLiteral("租金管理");
    k.listCaption = QStringLiteral("租金收费记录");
    k.subListCaption = QStringLiteral("欠租金费收费");
    k.collectCaption = QStringLiteral("收租金");
    k.collectFirstMessage = QStringLiteral("请先收租金(点击软件界面上的“收租金”按钮！)");
    k.dialogName = QStringLiteral("Formxzzlje");
    k.dialogTitle = QStringLiteral("收租金管理");
    k.partPaymentName = QStringLiteral("Formxzhzj");
    k.partPaymentTitle = QStringLiteral("新增租金还款");
    k.receiptTemplate = QStringLiteral("zjdy");
    k.partPaymentReceiptTemplate = QStringLiteral("zjdy");
    k.listOrder = QStringLiteral("fjbh, nf, yf, iid");
    return k;
}

ChargeKindInfo depositInfo()
{
    ChargeKindInfo k;
    k.kind = ChargeKind::Deposit;
    k.feeTypes = {kFeeDeposit};
    k.newFeeType = kFeeDeposit;
    // Makes receivedTyped() false, so checkForm derives the received amount: a deposit of 500
    // marked "是" is stored with ssje 500 and wsje 0, one marked "否" with 0 and 500.
    k.refunds = true;
    k.screenName = QStringLiteral("Formyjcx");
    k.screenTitle = QStringLiteral("保证金管理");
    k.listCaption = QStringLiteral("保证金记录");
    k.subListCaption = QStringLiteral("保证金明细记录");
    k.collectCaption = QStringLiteral("收保证金");
    k.noPartPaymentMessage =
        QStringLiteral("押金是全额收取的，不能还款；退还押金请用“新增退保证金”！");
    k.dialogName = QStringLiteral("Formxzyj");
    k.dialogTitle = QStringLiteral("收押金管理");
    k.receiptTemplate = QStringLiteral("yjdy");
    k.partPaymentReceiptTemplate = QStringLiteral("zjdy");
    k.listOrder = QStringLiteral("fjbh, nf, yf, iid");
    return k;
}

ChargeKindInfo propertyInfo()
{
    ChargeKindInfo k;
    k.kind = ChargeKind::Property;
    // With three types to choose from, newFeeType stays empty and planChargeSave keeps the type
    // the form carries.
    k.feeTypes = {kFeeProperty, kFeeAircon, kFeeHeating};
    k.partPaymentTable = QStringLiteral("x_hkbwy");
    // A save with a valid end date also sets the contract's next period start to the following
    // day: an end on 31 March gives 1 April.
    k.byArea = true;
    k.screenName = QStringLiteral("Formwycx");
    k.screenTitle = QStringLiteral("物业费管理(空调费、暖气费按面积来收费的)");
    k.listCaption = QStringLiteral("物业费收费记录");
    k.subListCaption = QStringLiteral("欠物业费收费");
    k.collectCaption = QStringLiteral("收物业费");
    k.collectFirstMessage = QStringLiteral("请先收租金(点击软件界面上的“收物业费”按钮！)");
    k.dialogName = QStringLiteral("Formxzwyf");
    k.dialogTitle = QStringLiteral("物业收费管理");
    k.partPaymentName = QStringLiteral("Formxzhzjwy");
    k.partPaymentTitle = QStringLiteral("新增物业费还款");
    k.partPaymentReceiptTemplate = QStringLiteral("zjdy_hwy");
    k.lineNoticeTemplate = QStringLiteral("wyfdy");
    k.contractNoticeTemplate = QStringLiteral("zhdy_wy");
    k.listOrder = QStringLiteral("fjbh, nf, yf, fylx, iid");
    return k;
}

ChargeKindInfo utilityInfo()
{
    ChargeKindInfo k;
    k.kind = ChargeKind::Utility;
    // Compared with stored lines as exact text: after a change of spelling here, lines stored
    // under the old text would count as other charges.
    k.feeTypes = {QStringLiteral("水费(生活用水)"),
                  QStringLiteral("水费(生活用水+排污费)"),
                  QStringLiteral("水费(商业用水)"),
                  QStringLiteral("水费(商业用水+排污费)"),
                  QStringLiteral("电费(生活用电)"),
                  QStringLiteral("电费(商业用电)"),
                  QStringLiteral("气费")};
    k.partPaymentTable = QStringLiteral("x_hkbsdq");
    k.metered = true;
    k.screenName = QStringLiteral("Formsdqcx");
    k.screenTitle = QStringLiteral("水电煤气费管理");
    k.listCaption = QStringLiteral("水电气收费记录");
    k.subListCaption = QStringLiteral("欠水费气收费");
    k.collectCaption = QStringLiteral("收水电气费");
    k.collectFirstMessage = QStringLiteral("请先收租金(点击软件界面上的“收水电气费”按钮！)");
    k.partPaymentName = QStringLiteral("Formxzhzjsdq");
    k.partPaymentTitle = QStringLiteral("新增水电气费还款");
    k.noticeWhat = QStringLiteral("水电气");
    k.partPaymentReceiptTemplate = QStringLiteral("zjdy_hsdq");
    k.lineNoticeTemplate = QStringLiteral("sdqdy");
    k.contractNoticeTemplate = QStringLiteral("zhdy");
    k.listOrder = QStringLiteral("fjbh, nf, yf, iid");
    return k;
}

ChargeKindInfo otherInfo()
{
    ChargeKindInfo k;
    // feeTypes stays empty on purpose, because isFeeOf takes the empty list as the sign to decide
    // by exclusion.
    k.kind = ChargeKind::Other;
    k.newFeeType = kFeeOther;
    k.wholeAmount = true;
    k.screenName = QStringLiteral("formqtsfcx");
    k.screenTitle = QStringLiteral("其它收费管理");
    k.listCaption = QStringLiteral("其它收费记录");
    k.collectCaption = QStringLiteral("收物业费");
    k.noPartPaymentMessage = QStringLiteral("其它收费收款时收取全部金额，不能还款！");
    k.noticeWhat = QStringLiteral("其它");
    k.partPaymentReceiptTemplate = QStringLiteral("zjdy");
    k.lineNoticeTemplate = QStringLiteral("qtdy");
    k.contractNoticeTemplate = QStringLiteral("zhdy_qt");
    k.listOrder = QStringLiteral("fjbh, nf, yf, iid");
    return k;
}

} // namespace

const ChargeKindInfo &kindInfo(ChargeKind kind)
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const ChargeKindInfo kinds[] = {rentInfo(), depositInfo(), propertyInfo(), utilityInfo(),
                                           otherInfo()};
    for (const ChargeKindInfo &k : kinds)
        if (k.kind == kind)
            return k;
    return kinds[0];
}

QStringList feeTypesOf(ChargeKind kind)
{
    return kindInfo(kind).feeTypes;
}

// Adds up 1 + 1 + 3 + 7 types. A new kind with named fee types must join this loop, or its lines
// would belong to the other charges as well.
QStringList feeTypesNotOther()
{
    QStringList all;
    for (ChargeKind k : {ChargeKind::Rent, ChargeKind::Deposit, ChargeKind::Property, ChargeKind::Utility})
        all += kindInfo(k).feeTypes;
    return all;
}

bool isFeeOf(ChargeKind kind, const QString &fylx)
{
    // "气费" is refused here because the utilities name it, an empty type belongs to no kind, and a
    // text no builder lists is accepted. Nothing is trimmed before comparing.
    if (kindInfo(kind).feeTypes.isEmpty()) // other charges: every type the others do not name
        return !fylx.isEmpty() && !feeTypesNotOther().contains(fylx);
    return kindInfo(kind).feeTypes.contains(fylx);
}

QString partPaymentTable(ChargeKind kind)
{
    return kindInfo(kind).partPaymentTable;
}

} // namespace tv::billing
