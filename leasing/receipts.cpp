/*
 * Fills the fixed receipt layouts for printing. Both public functions go through load(), which
 * reads a layout by name, hands it one row of header values and sets the left margin; the itemised
 * receipt then adds a second row set for its charge lines. The caller owns the returned report,
 * and nothing here shows or prints it.
 */
#include "leasing/receipts.h"

#include <QMarginsF>

namespace tv::leasing {

namespace {

QVariantMap header(const Receipt &r, const QDateTime &printed)
{
    return {{QStringLiteral("QRLabel18"), r.company},
            {QStringLiteral("qfjbh"), r.fjbh},
            {QStringLiteral("qfjmc"), r.fjmc},
            {QStringLiteral("qfkxm"), r.fkxm},
            {QStringLiteral("qzlrq"), r.period},
            {QStringLiteral("qysje"), r.due},
            {QStringLiteral("qzkje"), r.discount},
            {QStringLiteral("qssje"), r.received},
            {QStringLiteral("qsgdh"), r.sgdh},
            {QStringLiteral("qsflx"), QStringLiteral("房屋租金")},
            {QStringLiteral("jz"), r.operatorCode},
            {QStringLiteral("qrbz"), r.remark},
            {QStringLiteral("qlab1"), r.phone},
            {QStringLiteral("qlab2"), r.address},
            {QStringLiteral("qlab3"), r.notes},
            {QStringLiteral("dysj"), printed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
}

// The header row goes in under the name qdjdy whichever layout is loaded, so both receipts share
// header(). The margin is changed on a copy of the page layout and takes effect only through
// setPageLayout().
std::unique_ptr<report::Report> load(const QString &name, const Receipt &r, const QDateTime &printed)
{
    auto rep = std::make_unique<report::Report>();
    rep->load(name);
    rep->addRows(QStringLiteral("qdjdy"), QList<QVariantMap>{header(r, printed)});
    // The left margin of the print settings, in millimetres.
    QPageLayout layout = rep->pageLayout();
    QMarginsF m = layout.margins(QPageLayout::Millimeter);
    m.setLeft(qMax(0, r.leftMargin));
    // QPageLayout refuses margins below its minimum, so the minimum drops to zero first; otherwise
    // a small left margin, such as the 0 that a setting of -3 becomes, could be rejected and the
    // old margins kept.
    layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    layout.setMargins(m);
    rep->setPageLayout(layout);
    return rep;
}

} // namespace

std::unique_ptr<report::Report> itemisedReceipt(const Receipt &r, const QDateTime &printed)
{
    auto rep = load(QStringLiteral("TFormdjdy"), r, printed);
    QList<QVariantMap> rows;
    for (const ReceiptLine &l : r.lines)
        rows << QVariantMap{{QStringLiteral("fymc"), l.fymc},     {QStringLiteral("dj"), l.dj},
                            {QStringLiteral("sl"), l.sl},         {QStringLiteral("ssje"), l.ssje.toDb()},
                            {QStringLiteral("scsbsl"), l.scsbsl}, {QStringLiteral("bcsbsl"), l.bcsbsl},
                            {QStringLiteral("scdbsl"), l.scdbsl}, {QStringLiteral("bcdbsl"), l.bcdbsl}};
    rep->addRows(QStringLiteral("qsfmxlsb"), rows);
    return rep;
}

std::unique_ptr<report::Report> lettingReceipt(const Receipt &r, const QDateTime &printed)
{
    return load(QStringLiteral("TFormzjdjdy"), r, printed);
}

} // namespace tv::leasing
