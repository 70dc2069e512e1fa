// A C library's object owned like any other: freed by the library's own
// function on every way out.
#pragma once

#include <memory>

namespace fv {

template <auto release>
struct ReleasedBy {
    template <class T>
    void operator()(T* object) const noexcept
    {
        release(object);
    }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, ReleasedBy<release>>;

}  // namespace fv
