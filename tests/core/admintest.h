#pragma once
// Shared by the administration tests.
#include "core/base/error.h"

#include <QString>
#include <functional>

namespace admintest {

// The message of the tv::Error the call throws, or an empty text when it throws none.
inline QString failure(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const tv::Error &e) {
        return e.message();
    }
    return QString();
}

} // namespace admintest
