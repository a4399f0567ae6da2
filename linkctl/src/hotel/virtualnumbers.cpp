/*
 * Reads a FROM-TO range of telephone numbers and writes its numbers back in the width they were
 * given in.
 */
#include "hotel/virtualnumbers.h"

#include <algorithm>

namespace vantrel::standard {

// With width 4 the number 7 becomes 0007; width 0 adds no zeros.
QString VirtualNumberRange::text(qint64 number) const
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString VirtualNumberRange::text() const
{
    return text(first) + u'-' + text(last);
}

std::variant<VirtualNumberRange, QString> virtualNumberRangeOf(QStringView text)
{
    const qsizetype dash = text.indexOf(u'-');
    const QStringView from = dash < 0 ? text : text.first(dash);
    const QStringView to = dash < 0 ? QStringView() : text.sliced(dash + 1);
    // Checked by hand because toLongLong would also accept a sign. At most 15 digits fit a qint64,
    // so the conversions below cannot fail.
    const auto digits = [](QStringView end) {
        return !end.isEmpty() && end.size() <= MaxVirtualNumberDigits
            && std::all_of(end.begin(), end.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (dash < 0 || !digits(from) || !digits(to))
        return QStringLiteral("\"%1\" is no range of numbers FROM-TO, each of 1 to %2 digits, such as 4500-4599")
            .arg(text)
            .arg(MaxVirtualNumberDigits);
    // A lone 0 is not a leading zero and sets no width.
    VirtualNumberRange range{from.toLongLong(), to.toLongLong(),
                             from.size() > 1 && from[0] == u'0' ? int(from.size()) : 0};
    // Must come before the size test, since a backwards range has a size of zero or less and would
    // pass it.
    if (range.last < range.first)
        return QStringLiteral("\"%1\" runs backwards").arg(text);
    if (range.size() > MaxVirtualNumbers)
        return QStringLiteral("\"%1\" holds %2 numbers, more than %3")
            .arg(text)
            .arg(range.size())
            .arg(MaxVirtualNumbers);
    return range;
}

} // namespace vantrel::standard
