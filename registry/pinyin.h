#pragma once
// Pinyin initials of Chinese names, for the tenants' search code (pyzjh).
#include <QString>

namespace tv::registry {

// The first letter (lower case) of the Mandarin reading of a CJK ideograph, or 0 when it has
// none.
char pinyinInitial(char32_t codePoint);

// For each Chinese character the first letter of its pinyin in lower case, for each
// printable ASCII character the character itself; anything else contributes nothing.
// "张三 Li" gives "zs Li".
QString GetPinyinInitials(const QString &text);

} // namespace tv::registry
