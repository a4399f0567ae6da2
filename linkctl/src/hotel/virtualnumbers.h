#pragma once

#include <QString>
#include <QStringView>

#include <variant>

// The hotel's virtual (DID) numbers: a range of telephone numbers the hotel
// hands its guests, one each, from check-in to check-out.
namespace vantrel::standard {

// The most numbers one range holds. A carrier hands a hotel its numbers in
// blocks of a hundred or a thousand, and the largest hotels have some
// thousands of rooms; a longer range is a slip of the keys (4500-45990 for
// 4500-4599), and every check-in looks through the range for a free number.
inline constexpr qint64 MaxVirtualNumbers = 100'000;
// A number has at most as many digits as a whole international telephone
// number.
inline constexpr qsizetype MaxVirtualNumberDigits = 15;
// The pool the numbers belong to (EP): the hotel has one.
inline constexpr QStringView VirtualNumberPool = u"1";

struct VirtualNumberRange
{
    qint64 first = 0;
    qint64 last = -1; // below first: no numbers
    int width = 0; // with leading zeros in FROM, its numbers keep its width

    qint64 size() const { return last - first + 1; }
    QString text(qint64 number) const;
    QString text() const; // FROM-TO
    friend bool operator==(const VirtualNumberRange &, const VirtualNumberRange &) = default;
};

// The range of --did-range FROM-TO, or why it is none: both ends digits,
// FROM not above TO, at most MaxVirtualNumbers numbers.
std::variant<VirtualNumberRange, QString> virtualNumberRangeOf(QStringView text);

} // namespace vantrel::standard
