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

// The initials of a person's name: as GetPinyinInitials, except that a surname at the start
// that is read otherwise as a surname takes its surname reading ("曾小明" gives "zxm", not
// "cxm"; the compound "尉迟恭" gives "ycg"). Only for names of people, never for places.
QString GetNameInitials(const QString &name);

} // namespace tv::registry
