#pragma once
// Reads back an SMS-SUBMIT PDU as a modem receives it after AT+CMGS (hex text, SMSC part
// first): the recipient, the coding, the concatenation header and the text.
#include <QByteArray>
#include <QString>

namespace tvtest {

struct SubmitPdu {
    bool ok = false;
    QString error;  // why ok is false
    QString smsc;   // "+8613800100500", "" when the PDU leaves it to the modem
    QString number; // "+8613912345678" for an international number
    int dcs = 0;
    bool ucs2 = false;
    int userDataOctets = 0;
    // Concatenation: reference, part count and part number; total 1 for a single message.
    int concatReference = -1;
    int concatTotal = 1;
    int concatPart = 1;
    QString text;
};

SubmitPdu decodeSubmitPdu(const QByteArray &hex);

} // namespace tvtest
