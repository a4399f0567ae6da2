#pragma once

#include "hotel/hotel.h"

#include <QString>

// What a hotel read from its file may hold: the run goes on from its
// values, so a value the bench would not have written itself is damage.
namespace vantrel {

// The most a G#, an MI or a row's number read from the file may be: the
// run counts on from there, and eighteen digits leave it far from where a
// count of 64 bits wraps.
inline constexpr qint64 MostStoredNumber = 999'999'999'999'999'999;

// What is wrong with the values of a hotel read from its file, or empty: a
// G# twice, a count that would wrap, a field that would break a record.
QString damageIn(const standard::Hotel &hotel);

} // namespace vantrel
