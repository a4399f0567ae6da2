/*
 * Builds the English texts of the log lines, taking from the locale its separators and decimal
 * point while words, digits and field order stay fixed. A line function joins its parts and hands
 * date-times to dateTimeText and charges to doubleText, which both ask formsOf for the locale's
 * separators. Those come from dateSeparator and timeSeparator, which read them out of the locale's
 * short formats through separatorIn. The shared state is one cached set of separators per thread.
 * The lines about the link itself need no locale and choose their wording by counts and by what
 * the interface declared.
 */
#include "loglines.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace pmsbench {

namespace {

// The characters after the first field of a short date or time format, up to the next field.
QString separatorIn(const QString &format, const QString &fallback)
{
    // Skips the letters of the first field. "dd.MM.yyyy" gives i = 2; a format that opens with a
    // quote or a sign gives 0.
    qsizetype i = 0;
    while (i < format.size() && format[i].isLetter())
        ++i;
    // Stops at a quote as well as at a letter, because quoted text in a Qt format is literal
    // wording and not part of the separator.
    qsizetype end = i;
    while (end < format.size() && !format[end].isLetter() && format[end] != u'\'')
        ++end;
    // Empty when a letter or quote follows the first field at once or the format ends there; the
    // punctuation test then finds nothing and the fallback is used.
    QString separator = format.mid(i, end - i);
    // Right-to-left locales wrap their separators in invisible direction
    // marks; a log line keeps only what a reader sees.
    separator.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    // A format like "d MMM yyyy" names no separator of its own.
    const bool punctuation = std::any_of(separator.begin(), separator.end(), [](QChar c) { return c.isPunct(); });
    // Spaces beside the punctuation stay: "d. M. yyyy" yields a point and a space, while "M/d/yy"
    // yields "/".
    return punctuation ? separator : fallback;
}

// Appends n in decimal, with leading zeros up to the width.
void appendDigits(QString &text, int n, int width)
{
    // The sign goes in front of the zeros and does not count towards the width: -5 at width 2
    // becomes "-05".
    if (n < 0) {
        text += u'-';
        n = -n;
    }
    // Twelve places hold the ten digits of the largest 32-bit int. They are filled lowest digit
    // first, so 2024 is stored as 4, 2, 0, 2 and read backwards below.
    char16_t digits[12];
    int count = 0;
    // The body runs once even for 0, which so gets a digit of its own and not an empty text.
    do {
        digits[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    // Pads but never cuts: 7 at width 2 becomes "07", and a five-digit year at width 4 keeps its
    // five digits.
    for (int i = count; i < width; ++i)
        text += u'0';
    while (count > 0)
        text += QChar(digits[--count]);
}

// What the lines take from a locale: its separators, and nothing else of it.
struct LocaleForms
{
    // Kept so that formsOf can tell whether the separators still belong to the locale it is asked
    // for.
    QLocale locale;
    QString date;
    QString time;
    QString decimal;

    explicit LocaleForms(const QLocale &l)
        : locale(l)
        , date(dateSeparator(l))
        , time(timeSeparator(l))
        , decimal(l.decimalPoint())
    {
        // Direction marks are dropped here as in separatorIn. Should nothing remain, a point
        // stands in, since an empty decimal would make doubleText run the whole and fractional
        // digits together.
        decimal.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        if (decimal.isEmpty())
            decimal = QStringLiteral(".");
    }
};

// Reading a locale's formats costs more than the rest of a line: every line
// of a flood asks for the same locale, so keep the last answer.
const LocaleForms &formsOf(const QLocale &locale)
{
    // One object per thread, so no lock is needed. A call with another locale overwrites it in
    // place, so finish with the returned reference before asking for a different locale on the
    // same thread.
    thread_local LocaleForms cached(QLocale::c());
    if (!(cached.locale == locale))
        cached = LocaleForms(locale);
    return cached;
}

} // namespace

QString dateSeparator(const QLocale &locale)
{
    // The slash is used when the short format has no punctuation after its first field, as with "d
    // MMM yyyy".
    return separatorIn(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
}

QString timeSeparator(const QLocale &locale)
{
    return separatorIn(locale.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
}

// Year first in any locale, with zeros filled in: 15 March 2024, 6:30 with "." and ":" gives
// "2024.03.15 06:30:00". The value's own date and time are printed without converting the time
// zone.
QString dateTimeText(const QDateTime &value, const QLocale &locale)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const LocaleForms &forms = formsOf(locale);
    QString text;
    // Fourteen digits, the space and four one-character separators make 19; the rest is spare room
    // for longer separators.
    text.reserve(19 + 4 * forms.date.size());
    appendDigits(text, d.year(), 4);
    text += forms.date;
    appendDigits(text, d.month(), 2);
    text += forms.date;
    appendDigits(text, d.day(), 2);
    text += u' ';
    appendDigits(text, t.hour(), 2);
    text += forms.time;
    appendDigits(text, t.minute(), 2);
    text += forms.time;
    appendDigits(text, t.second(), 2);
    return text;
}

// The digits, sign and exponent are those of C's "%.15G", whatever the
// locale: ASCII digits, "-", "E+15". Only the decimal separator is the locale's.
QString doubleText(double value, const QLocale &locale)
{
    // The longest result at 15 significant digits, such as -1.23456789012345e-308, has 22
    // characters, so 32 are enough.
    char buffer[32];
    const std::to_chars_result result
        = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 15);
    const QString &decimal = formsOf(locale).decimal;
    QString text;
    text.reserve(result.ptr - buffer + decimal.size());
    // to_chars ignores the locale and writes a small "e", so both signs are swapped here. With a
    // decimal comma 1234.5 becomes "1234,5", without grouping, and 1e15 becomes "1E+15".
    for (const char *p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            text += decimal;
        else if (*p == 'e')
            text += u'E';
        else
            text += QLatin1Char(*p);
    }
    return text;
}

QString startRequestedLine()
{
    return QStringLiteral("Request of Emulator start, please wait for success message");
}

QString startHintLine()
{
    return QStringLiteral("Please start now Corvane");
}

QString startSucceededLine()
{
    return QStringLiteral("Success of Emulator start, please use now desired functions");
}

QString endOfCommunicationLine()
{
    return QStringLiteral("End of communication");
}

QString roomStatusLine(const QString &roomnumber, const QString &roomstatus)
{
    return QStringLiteral("New Roomstatus at room ") + roomnumber + QStringLiteral(" Status ") + roomstatus;
}

QString wakeupRequestLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale)
{
    return QStringLiteral("Wake Up Request from Room ") + roomnumber + QStringLiteral(" at ")
        + dateTimeText(wakeuptime, locale);
}

QString wakeupCancelLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale)
{
    return QStringLiteral("Cancel of Wake Up Request from Room ") + roomnumber + QStringLiteral(" at ")
        + dateTimeText(wakeuptime, locale);
}

QString wakeupAnswerLine(const QString &roomnumber, const QDateTime &wakeuptime, const QString &wksuccess,
                         const QLocale &locale)
{
    // The comparison is exact and case-sensitive: any answer other than "OK", an empty one
    // included, reads as no success.
    const QString opening = wksuccess == QStringLiteral("OK") ? QStringLiteral("Success Wake Up Answer from Room ")
                                                              : QStringLiteral("No Success Wake Up Answer from Room ");
    return opening + roomnumber + QStringLiteral(" at ") + dateTimeText(wakeuptime, locale);
}

QString phoneChargeLine(const QString &roomnumber, double charge, const QDateTime &calldate,
                        const QString &dialedDigits, qint32 postingNo, const QLocale &locale)
{
    // The charge follows the locale's decimal separator, while the posting number is written in
    // plain digits without grouping.
    return QStringLiteral("New Phone Charge on room ") + roomnumber + QStringLiteral(" Charge :")
        + doubleText(charge, locale) + QStringLiteral(" Date: ") + dateTimeText(calldate, locale)
        + QStringLiteral(" Dialed Number :") + dialedDigits + QStringLiteral(" Posting No :")
        + QString::number(postingNo);
}

QString minibarChargeLine(const QString &roomnumber, const QString &articleno, qint32 amount, const QDateTime &calldate,
                          const QString &postingNo, const QLocale &locale)
{
    // The article and posting numbers are texts here and go out as they came, so leading zeros
    // survive.
    return QStringLiteral("New Minibar Charge on room ") + roomnumber + QStringLiteral(" Article No: ") + articleno
        + QStringLiteral(" Amount: ") + QString::number(amount) + QStringLiteral(" Date:")
        + dateTimeText(calldate, locale) + QStringLiteral(" Posting No: ") + postingNo;
}

namespace {

// Unlike dateTimeText, this keeps hyphens in the date for any locale and leaves out the seconds.
// With "." as time separator it gives "2024-03-15 06.30".
QString wakeupText(const QDate &date, const QTime &time, const QLocale &locale)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH"))
        + timeSeparator(locale) + time.toString(QStringLiteral("mm"));
}

} // namespace

QString wakeupCallLine(const QString &room, const QDate &date, const QTime &time, const QLocale &locale)
{
    return QStringLiteral("New wakeup call on room ") + room + QLatin1Char(' ') + wakeupText(date, time, locale);
}

QString wakeupCallCancelLine(const QString &room, const QDate &date, const QTime &time, const QLocale &locale)
{
    return QStringLiteral("cancel wakeup call on room ") + room + QLatin1Char(' ') + wakeupText(date, time, locale);
}

QString phoneBarringLine(const QString &room, bool bar)
{
    return (bar ? QStringLiteral("Phone barring on room ") : QStringLiteral("Phone unbarring on room ")) + room;
}

QString doNotDisturbLine(const QString &room, bool on)
{
    return (on ? QStringLiteral("Phone DND= True on room ") : QStringLiteral("Phone DND= False on room ")) + room;
}

namespace {

// "Interface <IF> <V#>", leaving out what the interface did not say.
QString interfaceText(const QString &interfaceName, const QString &version)
{
    // Joining a list puts spaces just between words that exist: with neither name nor version the
    // result is "Interface" with no trailing space.
    QStringList words{QStringLiteral("Interface")};
    if (!interfaceName.isEmpty())
        words.append(interfaceName);
    if (!version.isEmpty())
        words.append(version);
    return words.join(u' ');
}

QString recordsText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

} // namespace

QString linkDeclaredLine(const QString &interfaceName, const QString &version, const QStringList &recordTypes)
{
    // An empty declaration means no restriction, so it gets its own wording and not an empty list
    // after "declared:".
    if (recordTypes.isEmpty())
        return interfaceText(interfaceName, version)
            + QStringLiteral(" declared no records; every record type goes out");
    return interfaceText(interfaceName, version) + QStringLiteral(" declared: ")
        + recordTypes.join(QStringLiteral(", "));
}

QString recordHeldLine(const QString &record, qsizetype heldCount)
{
    return QStringLiteral("Waiting for the link: %1 (%2 held)").arg(record).arg(heldCount);
}

QString recordRefusedLine(const QString &record, const QString &reason)
{
    // Both values go in with one arg call, so a "%2" inside the record is kept as text and not
    // taken for the place of the reason.
    return QStringLiteral("Not sent: %1 - %2").arg(record, reason);
}

QString heldReleasedLine(qsizetype count)
{
    return QStringLiteral("The link is up: %1 held for it leave now").arg(recordsText(count));
}

QString interfaceGoneLine(qsizetype heldCount)
{
    const QString line = QStringLiteral("The interface has gone; listening again on the same port");
    // The count is added just when something is held, as in "(2 records held)"; with 0 the plain
    // line is returned.
    return heldCount > 0 ? line + QStringLiteral(" (%1 held)").arg(recordsText(heldCount)) : line;
}

QString handshakeTimedOutLine()
{
    return QStringLiteral("The interface did not complete the link start in time; the connection is closed");
}

QString resyncSentLine(qsizetype guests)
{
    return QStringLiteral("Database resync sent: %1")
        .arg(guests == 1 ? QStringLiteral("1 guest") : QStringLiteral("%1 guests").arg(guests));
}

QStringList linkDeclarationLines(bool up, const QString &interfaceName, const QString &version,
                                 const QList<DeclaredRecordText> &records)
{
    // While the link is down the other arguments are ignored and the answer is this single line.
    if (!up)
        return {QStringLiteral("The link is not up")};
    QStringList lines{QStringLiteral("The link is up: ") + interfaceText(interfaceName, version)};
    if (records.isEmpty())
        lines.append(QStringLiteral("No records declared; every record type goes out"));
    // One line per declared type with its field ids parted by spaces. An empty list adds nothing
    // here, since the line above has already spoken for it.
    for (const DeclaredRecordText &record : records)
        lines.append(QStringLiteral("%1: %2").arg(record.type, record.fieldIds.join(u' ')));
    return lines;
}

QString standardModeOnlyLine(const QString &command)
{
    return QStringLiteral("%1 belongs to the standard link mode (--link-mode standard)").arg(command);
}

QString heldRecordsLostText(qsizetype count)
{
    // The verb follows the count: "1 record held for the link is lost", "3 records held for the
    // link are lost".
    return QStringLiteral("Pmsbench: %1 held for the link %2 lost")
        .arg(recordsText(count), count == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

} // namespace pmsbench
