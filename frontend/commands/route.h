#pragma once

#include "commands/kinds.h"

#include <QString>

#include <optional>

namespace pmsbench {

// Where a command goes among the links of a bench.
struct Route
{
    // Which links can carry it: every link, or the standard links alone,
    // when it is about the standard mode's hotel, which is nothing to a
    // classic link.
    enum Links { EveryLink, StandardLinks } links;
    // Whether it changes or shows a hotel: then it runs once per hotel, on
    // the hotel's first link, and each of the hotel's links tells of it.
    enum Runs { OnEachLink, OncePerHotel } runs;
    // The one link it names, if it names one: then it goes there alone.
    std::optional<QString> link = {};
};

Route routeOf(const Command &command);

} // namespace pmsbench
