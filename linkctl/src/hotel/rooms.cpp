/*
 * Turns the operator's text into single room names and puts rooms in order. An item without a dash
 * is one room; an item with one is expanded by counting from the number that ends its first half
 * to the number that ends its second. The first item that fails ends the work with a problem text,
 * so a partial list is never returned.
 */
#include "hotel/rooms.h"

#include "wire/wire.h"

#include <algorithm>

namespace vantrel::standard {

namespace {

QString roomProblem(QStringView room)
{
    if (room.isEmpty())
        return QStringLiteral("a room between commas is empty");
    const bool plain = std::none_of(room.begin(), room.end(),
                                    [](QChar c) { return c == u'|' || c.isSpace() || isControl(c.unicode()); });
    if (!plain)
        return QStringLiteral("\"%1\" holds a \"|\", a blank or a control character").arg(showControls(room));
    return {};
}

// Where the number at the end of a room starts: its size when there is none.
qsizetype numberStart(QStringView room)
{
    qsizetype at = room.size();
    // isDigit also accepts digits of other scripts; the limit of 128 leaves 0 to 9. For A101 the
    // result is 1.
    while (at > 0 && room[at - 1].isDigit() && room[at - 1].unicode() < 128)
        --at;
    return at;
}

} // namespace

std::variant<QStringList, QString> roomsOfList(QStringView list)
{
    QStringList rooms;
    // Empty parts are kept and blanks are not trimmed, so both "101,,102" and "101, 102" are
    // refused.
    for (const QStringView item : list.split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        if (dash < 0) {
            if (const QString problem = roomProblem(item); !problem.isEmpty())
                return problem;
            rooms.append(item.toString());
            continue;
        }
        const QStringView from = item.first(dash);
        const QStringView to = item.sliced(dash + 1);
        for (const QStringView end : {from, to}) {
            if (const QString problem = roomProblem(end); !problem.isEmpty())
                return problem;
        }
        const qsizetype fromDigits = numberStart(from);
        const qsizetype toDigits = numberStart(to);
        const QStringView prefix = from.first(fromDigits);
        // A101-A120 passes with the prefix A, while A101-B120 and Suite-5 do not.
        if (fromDigits == from.size() || toDigits == to.size() || prefix != to.first(toDigits))
            return QStringLiteral("\"%1\" is no range: both ends end in a number after the same text").arg(item);
        const QStringView first = from.sliced(fromDigits);
        const QStringView last = to.sliced(toDigits);
        // With leading zeros the width is part of the room: 0101 is not 101.
        const qsizetype width = first.size() > 1 && first[0] == u'0' ? first.size() : 0;
        if (width > 0 && last.size() != width)
            return QStringLiteral("\"%1\" is no range: its ends have leading zeros but not as many digits").arg(item);
        bool firstRead = false;
        bool lastRead = false;
        const qint64 low = first.toLongLong(&firstRead);
        const qint64 high = last.toLongLong(&lastRead);
        // Comes before the size test, where a negative difference would pass as a small range.
        if (firstRead && lastRead && high < low)
            return QStringLiteral("\"%1\" runs backwards").arg(item);
        // A number too long for 64 bits counts as too many rooms. The difference is one less than
        // the count, so 1-10000 passes and 1-10001 does not.
        if (!firstRead || !lastRead || high - low >= MaxRoomsInRange)
            return QStringLiteral("\"%1\" names more than %2 rooms").arg(item).arg(MaxRoomsInRange);
        // Width 0 pads nothing: 98-101 gives 98, 99, 100, 101, and 0098-0101 keeps four digits
        // throughout.
        for (qint64 n = low; n <= high; ++n)
            rooms.append(prefix.toString() + QStringLiteral("%1").arg(n, int(width), 10, QLatin1Char('0')));
        if (rooms.size() > MaxKnownRooms)
            return QStringLiteral("the list names more than %1 rooms").arg(MaxKnownRooms);
    }
    return rooms;
}

void sortRooms(QStringList &rooms)
{
    // Comparing text alone would put 10 before 9; with the size first, 9 comes before 10.
    std::sort(rooms.begin(), rooms.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
}

} // namespace vantrel::standard
