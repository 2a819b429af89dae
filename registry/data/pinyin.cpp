#include "registry/data/pinyin.h"
#include "registry/data/pinyintable.h"

#include <algorithm>

namespace tv::registry {

char pinyinInitial(char32_t codePoint)
{
    using pinyintable::kSegmentCount;
    using pinyintable::kSegments;
    const auto *end = kSegments + kSegmentCount;
    // The first segment that ends at or after the code point.
    const auto *s =
        std::lower_bound(kSegments, end, codePoint,
                         [](const pinyintable::Segment &seg, char32_t cp) { return seg.last < cp; });
    if (s == end || codePoint < s->first)
        return 0;
    const char c = s->letters[codePoint - s->first];
    return c == ' ' ? 0 : c;
}

QString GetPinyinInitials(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), text.at(i + 1).unicode());
            ++i;
        }
        if (cp >= 0x20 && cp <= 0x7e)
            out.append(QChar(char16_t(cp)));
        else if (const char c = pinyinInitial(cp))
            out.append(QLatin1Char(c));
    }
    return out;
}

namespace {
// Common surnames whose surname reading begins with another letter than the character's
// most common reading (or whose most common reading is not listed first), with the
// initials of the surname reading. Compound surnames come first so that they win.
struct Surname {
    const char16_t *text;
    const char *initials;
};
constexpr Surname kSurnames[] = {
    {u"尉迟", "yc"}, {u"万俟", "mq"}, {u"长孙", "zs"}, {u"令狐", "lh"}, {u"曾", "z"}, {u"单", "s"},
    {u"仇", "q"},    {u"区", "o"},    {u"查", "z"},    {u"翟", "z"},    {u"覃", "q"}, {u"解", "x"},
    {u"朴", "p"},    {u"乐", "y"},    {u"盖", "g"},    {u"缪", "m"},    {u"重", "c"}, {u"种", "c"},
    {u"秘", "b"},    {u"折", "s"},    {u"员", "y"},    {u"隗", "w"},    {u"繁", "p"}, {u"召", "s"},
    {u"句", "g"},    {u"那", "n"},
};
} // namespace

QString GetNameInitials(const QString &name)
{
    for (const Surname &s : kSurnames) {
        const QString surname = QString::fromUtf16(s.text);
        if (name.startsWith(surname))
            return QLatin1String(s.initials) + GetPinyinInitials(name.mid(surname.size()));
    }
    return GetPinyinInitials(name);
}

} // namespace tv::registry
