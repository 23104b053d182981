#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// How many floats lie between a and b, counting from one to the next (+0 and -0 are one point).
inline long long floatUlps (float a, float b)
{
    auto ordered = [] (float f) {
        std::int32_t bits = 0;
        std::memcpy (&bits, &f, sizeof bits);
        return bits < 0 ? (long long) INT32_MIN - bits : (long long) bits;
    };
    return std::llabs (ordered (a) - ordered (b));
}
