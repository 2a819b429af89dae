#pragma once
// The notices of the working day: what is due (counted in the database, never by loading
// the lines) and the sliding notice window that shows it at the lower right of the frame.
#include "core/data/duecounts.h"

#include <QDate>
#include <QFrame>
#include <QSqlDatabase>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace tv {

inline const QString kReceivableNoticeTitle = QStringLiteral("本月应收款如下");
inline const QString kInspectionNoticeTitle = QStringLiteral("到期提示(有巡检到期)");
QString receivableNoticeText(int count);
QString inspectionNoticeText(int count);

// A frameless notice that slides up into the lower right corner of its frame window and
// stays until it is clicked (or until its time-out, when one is given).
class TNoticePopup : public QFrame {
    Q_OBJECT
public:
    TNoticePopup(const QString &objectName, QWidget *frame);

    // Shows the notice; `stackAbove` is a notice already shown that this one sits above.
    void popup(const QString &title, const QString &text, int timeoutSeconds = 0,
               const TNoticePopup *stackAbove = nullptr);
    QString title() const;
    QString text() const;
    // Puts a shown notice back into its corner (after the frame was resized).
    void place();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPoint restingPlace() const;
    QLabel *m_title;
    QLabel *m_text;
    QTimer *m_timeout;
    QPropertyAnimation *m_slide;
    const TNoticePopup *m_below = nullptr;
};

} // namespace tv
