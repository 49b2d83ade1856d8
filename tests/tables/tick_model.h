#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The timer cycle seen from outside: five counted seconds to 91 ticks, at
// the 18th, 36th, 54th, 72nd and 91st tick of each cycle. With the tick
// count seeded s (0 to 6) at installation, the k-th counted second (k >= 1)
// comes on this tick after the hook. A reference for tests, written apart
// from the tick handler.
inline uint64_t TickCountingSecond(uint64_t k, unsigned seed) {
    constexpr unsigned EndsOfSeconds[5] = {18, 36, 54, 72, 91};
    return 91 * ((k - 1) / 5) + EndsOfSeconds[(k - 1) % 5] - seed;
}

// How the installer seeds the tick count from the hundredths DOS reports:
// the nearest multiple of 18 hundredths, halves up, so the boundaries are
// 9, 27, 45, ...
inline unsigned SeedFromHundredths(unsigned hundredths) {
    unsigned seed = 0;
    for (unsigned boundary = 9; boundary <= hundredths; boundary += 18) ++seed;
    return seed;
}

// A drawing: the tick after the hook that made it, and the time it showed.
struct Drawing {
    uint64_t Tick;
    std::string Shown;
    bool operator==(const Drawing& o) const { return Tick == o.Tick && Shown == o.Shown; }
};
inline std::ostream& operator<<(std::ostream& out, const Drawing& d) { return out << "tick " << d.Tick << " " << d.Shown; }

// The worked example of a 2 s interval: installed at 12:34:56.00, so the
// tick count is seeded 0, the clock draws on the ticks after the 2nd, 4th
// and 6th counted seconds.
inline const std::vector<Drawing> IntervalTwoDrawings = {{37, "12:34:58"}, {73, "12:35:00"}, {110, "12:35:02"}};
