#pragma once
// The generated pinyin initials table (see registry/pinyingen): runs of code points, one
// letter per code point, a blank where a code point has no reading.

namespace tv::registry::pinyintable {

struct Segment {
    char32_t first;
    char32_t last;
    const char *letters; // last - first + 1 characters
};

extern const Segment kSegments[];
extern const int kSegmentCount;

} // namespace tv::registry::pinyintable
