/*
 * Builds the notice texts and drives a reusable popup: popup() fills it, works out its resting
 * place and slides it up from below the frame. A click only emits clicked() and leaves the notice
 * open, while a time-out closes it. Closing merely hides it, so popup() can show it again.
 */
#include "core/shell/notices.h"
#include "core/data/db.h"
#include "core/data/duecounts.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

QString receivableNoticeText(int count)
{
    return QStringLiteral("共有应收款记录:%1条记录未处理请点击进入\n\n").arg(count);
}

QString inspectionNoticeText(int count)
{
    return QStringLiteral("到期提示:有巡检到期%1条\n\n").arg(count);
}

TNoticePopup::TNoticePopup(const QString &objectName, QWidget *frame)
    : QFrame(frame), m_title(new QLabel(this)), m_text(new QLabel(this)), m_timeout(new QTimer(this)),
      m_slide(new QPropertyAnimation(this, "pos", this))
{
    setObjectName(objectName);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xf4, 0xf8, 0xff));
    setPalette(p);
    auto *l = new QVBoxLayout(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    l->addWidget(m_title);
    l->addWidget(m_text, 1);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &QWidget::close);
    m_slide->setDuration(400);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    resize(400, 300);
    // A child hidden explicitly stays hidden when its frame is shown.
    hide();
}

QString TNoticePopup::title() const
{
    return m_title->text();
}
QString TNoticePopup::text() const
{
    return m_text->text();
}

// In a frame 1280 wide whose central widget ends at 770, the notice rests at (876, 466) and one
// stacked on it at (876, 162). In a small frame both values stop at 0, where stacked notices may
// overlap.
QPoint TNoticePopup::restingPlace() const
{
    const QWidget *frame = parentWidget();
    int bottom = frame->height();
    if (const auto *mw = qobject_cast<const QMainWindow *>(frame); mw && mw->centralWidget())
        bottom = mw->centralWidget()->geometry().bottom() + 1;
    // Asks for the lower notice's target, as its current position may still be sliding.
    if (m_below && m_below->isVisible())
        bottom = m_below->restingPlace().y();
    return {qMax(0, frame->width() - width() - 4), qMax(0, bottom - height() - 4)};
}

void TNoticePopup::popup(const QString &title, const QString &text, int timeoutSeconds,
                         const TNoticePopup *stackAbove)
{
    m_title->setText(title);
    m_text->setText(text);
    m_below = stackAbove;
    resize(400, 300);
    const QPoint end = restingPlace();
    m_slide->stop();
    m_slide->setStartValue(QPoint(end.x(), parentWidget()->height()));
    m_slide->setEndValue(end);
    // Moved before show(), so the notice does not flash at its old place.
    move(m_slide->startValue().toPoint());
    show();
    raise();
    m_slide->start();
    // Without the stop(), a time-out left from an earlier popup() would close this notice.
    if (timeoutSeconds > 0)
        m_timeout->start(timeoutSeconds * 1000);
    else
        m_timeout->stop();
}

void TNoticePopup::place()
{
    if (!isVisible())
        return;
    // A running slide would override the move with an end computed for the old frame size.
    m_slide->stop();
    move(restingPlace());
}

void TNoticePopup::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing outside the notice cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(e);
}

} // namespace tv
