/*
 * Reduces a text to the letters a search can match, reading it as UTF-16 and joining surrogate
 * pairs into one code point. Printable ASCII is copied, and the rest goes through a binary search
 * over table segments that hold one letter per code point.
 */
#include "pinyin.h"
#include "pinyintable.h"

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
    // Segments can leave gaps: the one found may start after the code point, and the subtraction
    // below would then index before its letters.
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

} // namespace tv::registry
