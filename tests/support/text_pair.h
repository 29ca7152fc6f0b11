#pragma once

// One row of a rule's table: what goes in and the text that comes out.

#include <ostream>

struct Pair {
    const char* in;
    const char* out;
};

// Names each row after its input in test listings.
inline void PrintTo(const Pair& pair, std::ostream* out) {
    *out << '"' << pair.in << '"';
}
