#pragma once
// SMS to tenants: the text dialog TFormdxts, and sending one text to tenants (the signature
// appended, tenants without a number skipped, failures listed as "name;number").
#include "registry/data/tenant.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tv::registry {

class TFormdxts : public QDialog {
    Q_OBJECT
public:
    // "发送全部" sends to at most this many rows.
    static constexpr int kSendAllLimit = 90000;

    explicit TFormdxts(QWidget *parent = nullptr);

    struct Request {
        QString text;
        int limit = 1; // rows to reach (batch runs only)
    };
    // Shows the dialog modally with the recipient line, the default text and, for batch
    // runs, the count group. Nothing when the operator cancels or leaves the text empty.
    static std::optional<Request> ask(QWidget *parent, const QString &recipientLine,
                                      const QString &defaultText, bool withCount);

    Request request() const;

    QLabel *lts;
    QLabel *Label2;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QGroupBox *gb1;
    QRadioButton *rbb1;
    QLineEdit *Edit1;
    QLabel *Label1;
    QRadioButton *rbb2;
};

struct SmsRunResult {
    int sent = 0;         // not counted when a batch was cancelled
    QStringList failures; // "name;number"
    bool cancelled = false;
};

// Sends the text with the signature to each recipient that has a number (the others are
// skipped), on a worker thread behind a progress dialog with cancel. A number the device
// refuses, or one that is not a mobile number, is a failure.
SmsRunResult sendToTenants(QWidget *parent, const QList<SmsRecipient> &recipients, const QString &text);
// The same for one tenant, on the calling thread.
SmsRunResult sendToTenant(const SmsRecipient &recipient, const QString &text);

// The first line of a failure list.
inline const QString kSmsFailureHeader = QStringLiteral("以下客户短息没有发送成功：");

} // namespace tv::registry
