#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <variant>

// The rooms a hotel knows, as the operator lists them: rooms and ranges,
// comma-separated, such as "101-120,201-220,Suite1".
namespace vantrel::standard {

// The most rooms one range may name. The largest hotels have some thousands
// of rooms; a longer range is a slip of the keys (101-12000 for 101-120) that
// would have every resync tell of thousands of rooms nobody meant.
inline constexpr qsizetype MaxRoomsInRange = 10'000;
// The most rooms the operator may make a hotel know, over all its lists: ten
// of the largest hotels, and a resync of a few megabytes.
inline constexpr qsizetype MaxKnownRooms = 100'000;

// The rooms of a list, in its order; or why it is no list of rooms. A range
// FROM-TO runs up from FROM to TO, which end in numbers after the same text
// ("A101-A120"); with leading zeros in FROM, the rooms keep its width. A room
// is not empty and holds no "|", blank or control character, as it goes into
// records as a field.
std::variant<QStringList, QString> roomsOfList(QStringView list);

// Rooms in the order of their numbers: shorter ones first, then as text.
void sortRooms(QStringList &rooms);

} // namespace vantrel::standard
