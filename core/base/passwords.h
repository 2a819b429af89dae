#pragma once
// Operator passwords: stored as libsodium password hashes, never in the clear.
#include <QString>

namespace tv {

QString hashPassword(const QString &password);
// True when `typed` matches `stored`. A stored value without the hash prefix (imported data)
// is compared as it stands; *rehash is then set so the caller replaces it by its hash.
bool verifyPassword(const QString &stored, const QString &typed, bool *rehash = nullptr);
bool isPasswordHash(const QString &stored);
// The rule for a password typed by an operator: digits only, 1 to 7 of them.
bool isValidPasswordText(const QString &typed);

} // namespace tv
