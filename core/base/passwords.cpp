/*
 * Turns operator passwords into libsodium hash strings and checks typed passwords against what is
 * stored. A stored value is told apart by its prefix: a hash goes to libsodium, other text is
 * compared directly and the caller is told to replace it. Both hashing and checking a hash start
 * the library first.
 */
#include "core/base/passwords.h"
#include "core/base/error.h"

#include <QRegularExpression>
#include <sodium.h>

namespace tv {

namespace {
void initSodium()
{
    // sodium_init gives 1 when the library was already started, so a negative result alone is a
    // failure; the static keeps the answer for later calls.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw Error(QStringLiteral("密码库初始化失败"));
}
} // namespace

QString hashPassword(const QString &password)
{
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("密码处理失败（内存不足）"));
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool verifyPassword(const QString &stored, const QString &typed, bool *rehash)
{
    if (rehash)
        *rehash = false;
    if (!isPasswordHash(stored)) {
        const bool ok = !stored.isEmpty() && stored == typed;
        if (ok && rehash)
            *rehash = true;
        return ok;
    }
    initSodium();
    const QByteArray h = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    // The verifier reads a zero-terminated string, so a text that leaves no room for the
    // terminator in the buffer cannot match.
    if (h.size() >= crypto_pwhash_STRBYTES)
        return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    memcpy(buf, h.constData(), static_cast<size_t>(h.size()));
    return crypto_pwhash_str_verify(buf, pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

bool isValidPasswordText(const QString &typed)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,7}$"));
    return re.match(typed).hasMatch();
}

} // namespace tv
