/*
 * Decodes the hex text of an SMS-SUBMIT PDU by moving one index from the SMSC part to the end of
 * the user data. The lambdas need() and octet() check the remaining length and throw a QString
 * when it is too short, as the format checks do. The same function catches it, so the caller gets
 * ok false and a reason in error. Fields decoded before a failure keep their values, so check ok
 * before using them.
 */
#include "fakemodempdu.h"

namespace tvtest {

namespace {

// Semi-octet digits, low nibble first; 'F' pads an odd count.
QString semiOctets(const QByteArray &bytes, int digits)
{
    static const char kDigits[] = "0123456789*#abc";
    QString out;
    for (int i = 0; i < digits; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i / 2));
        // The octets 68 31 read as 8, 6, 1, 3. The value 15 has no entry in kDigits and must end
        // the loop before the lookup.
        const int nibble = (i % 2 == 0) ? (b & 0x0f) : (b >> 4);
        if (nibble == 0x0f)
            break;
        out += QLatin1Char(kDigits[nibble]);
    }
    return out;
}

} // namespace

SubmitPdu decodeSubmitPdu(const QByteArray &hex)
{
    SubmitPdu r;
    const QByteArray b = QByteArray::fromHex(hex);
    int p = 0;
    auto need = [&](int n) {
        if (p + n > b.size())
            throw QStringLiteral("PDU ends at octet %1, %2 more needed").arg(p).arg(n);
    };
    auto octet = [&]() {
        need(1);
        return int(static_cast<unsigned char>(b.at(p++)));
    };
    try {
        const int smscLength = octet();
        if (smscLength > 0) {
            const int toa = octet();
            need(smscLength - 1);
            // The SMSC length counts octets and includes the type octet: 8 means 7 octets of
            // number, up to 14 digits, and an F ends a 13-digit one early.
            r.smsc = (toa == 0x91 ? QStringLiteral("+") : QString()) +
                     semiOctets(b.mid(p, smscLength - 1), (smscLength - 1) * 2);
            p += smscLength - 1;
        }
        const int first = octet();
        if ((first & 0x03) != 0x01)
            throw QStringLiteral("not an SMS-SUBMIT (first octet %1)").arg(first, 2, 16, QLatin1Char('0'));
        const bool udhi = first & 0x40;
        const int vpf = (first >> 3) & 0x03;
        octet(); // message reference
        const int digits = octet();
        const int toa = octet();
        // Unlike the SMSC length, this one counts digits, so 13 digits take 7 octets.
        const int addressOctets = (digits + 1) / 2;
        need(addressOctets);
        r.number =
            (toa == 0x91 ? QStringLiteral("+") : QString()) + semiOctets(b.mid(p, addressOctets), digits);
        p += addressOctets;
        octet(); // protocol identifier
        r.dcs = octet();
        // The validity period takes no octets for format 0, one for format 2 and seven for formats
        // 1 and 3.
        if (vpf == 2)
            octet();
        else if (vpf != 0) {
            need(7);
            p += 7;
        }
        r.userDataOctets = octet();
        // Coding group 00xx: bits 2-3 give the alphabet, 10 = UCS-2.
        r.ucs2 = (r.dcs & 0xc0) == 0 && (r.dcs & 0x0c) == 0x08;
        if (!r.ucs2)
            throw QStringLiteral("coding %1 is not UCS-2").arg(r.dcs, 2, 16, QLatin1Char('0'));
        need(r.userDataOctets);
        // need() has caught user data that is too short; this catches a PDU longer than its length
        // octet says.
        if (p + r.userDataOctets != b.size())
            throw QStringLiteral("%1 octets follow the user data").arg(b.size() - p - r.userDataOctets);
        const int udEnd = p + r.userDataOctets;
        if (udhi) {
            const int udhl = octet();
            // The header length does not count its own octet, which octet() has already passed.
            const int udhEnd = p + udhl;
            if (udhEnd > udEnd)
                throw QStringLiteral("user data header longer than the user data");
            while (p < udhEnd) {
                const int iei = octet();
                const int len = octet();
                need(len);
                // Element 00 has a one-octet reference and element 08 a two-octet one. The header
                // 05 00 03 2A 02 01 gives reference 42, part 1 of 2. Other elements are skipped by
                // their length.
                if (iei == 0x00 && len == 3) {
                    r.concatReference = static_cast<unsigned char>(b.at(p));
                    r.concatTotal = static_cast<unsigned char>(b.at(p + 1));
                    r.concatPart = static_cast<unsigned char>(b.at(p + 2));
                } else if (iei == 0x08 && len == 4) {
                    r.concatReference =
                        (static_cast<unsigned char>(b.at(p)) << 8) | static_cast<unsigned char>(b.at(p + 1));
                    r.concatTotal = static_cast<unsigned char>(b.at(p + 2));
                    r.concatPart = static_cast<unsigned char>(b.at(p + 3));
                }
                p += len;
            }
        }
        if ((udEnd - p) % 2 != 0)
            throw QStringLiteral("odd number of UCS-2 octets");
        // High octet first: 4F 60 becomes U+4F60. A surrogate pair takes two rounds and stays
        // intact, as QString holds UTF-16 too.
        for (; p < udEnd; p += 2)
            r.text += QChar(char16_t((static_cast<unsigned char>(b.at(p)) << 8) |
                                     static_cast<unsigned char>(b.at(p + 1))));
        r.ok = true;
    } catch (const QString &why) {
        r.error = why;
    }
    return r;
}

} // namespace tvtest
