#include "log/linetext.h"

#include "classic/timestamps.h"
#include "wire/wire.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

namespace pmsbench {

namespace {

// The characters after the first field of a short date or time format, up to the next field.
QString separatorIn(const QString &format, const QString &fallback)
{
    qsizetype i = 0;
    while (i < format.size() && format[i].isLetter())
        ++i;
    qsizetype end = i;
    while (end < format.size() && !format[end].isLetter() && format[end] != u'\'')
        ++end;
    QString separator = format.mid(i, end - i);
    // Right-to-left locales wrap their separators in invisible direction
    // marks; a log line keeps only what a reader sees.
    separator.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    // A format like "d MMM yyyy" names no separator of its own.
    const bool punctuation = std::any_of(separator.begin(), separator.end(), [](QChar c) { return c.isPunct(); });
    return punctuation ? separator : fallback;
}

QString decimalPointOf(const QLocale &locale)
{
    QString decimal = locale.decimalPoint();
    decimal.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return decimal.isEmpty() ? QStringLiteral(".") : decimal;
}

} // namespace

LineForms::LineForms(const QLocale &l)
    : locale(l)
    , date(separatorIn(l.dateFormat(QLocale::ShortFormat), QStringLiteral("/")))
    , time(separatorIn(l.timeFormat(QLocale::ShortFormat), QStringLiteral(":")))
    , decimal(decimalPointOf(l))
    , dateUtf8(date.toUtf8())
    , timeUtf8(time.toUtf8())
    , decimalUtf8(decimal.toUtf8())
{ }

const LineForms &LineForms::of(const QLocale &locale)
{
    thread_local LineForms cached(QLocale::c());
    if (!(cached.locale == locale))
        cached = LineForms(locale);
    return cached;
}

LineText::LineText(QString &text, const LineForms &forms)
    : m_text(&text)
    , m_forms(forms)
{ }

LineText::LineText(QByteArray &utf8, const LineForms &forms)
    : m_utf8(&utf8)
    , m_forms(forms)
{
    makeRoom(256); // most lines need no more
}

LineText::~LineText()
{
    if (m_utf8)
        m_utf8->resize(m_cursor - m_utf8->data());
}

void LineText::makeRoom(qsizetype size)
{
    if (m_end - m_cursor >= size)
        return;
    const qsizetype used = m_cursor ? m_cursor - m_utf8->data() : m_utf8->size();
    m_utf8->resize(used + std::max<qsizetype>(size, 256));
    m_cursor = m_utf8->data() + used;
    m_end = m_utf8->data() + m_utf8->size();
}

void LineText::asciiAfterRoom(const char *text, qsizetype size)
{
    if (m_utf8) {
        makeRoom(size);
        std::memcpy(m_cursor, text, size_t(size));
        m_cursor += size;
    } else {
        m_text->append(QLatin1StringView(text, size));
    }
}

void LineText::separator(const QString &text, const QByteArray &utf8)
{
    if (m_utf8)
        ascii(utf8.constData(), utf8.size());
    else
        m_text->append(text);
}

LineText &LineText::operator<<(QStringView value)
{
    if (m_utf8)
        showing(value);
    else
        m_text->append(value);
    return *this;
}

// Printable ASCII, the common case, is copied straight; other characters go
// through Qt's UTF-8 encoder, control characters are spelled out.
void LineText::showing(QStringView value)
{
    const char16_t *p = value.utf16();
    const char16_t *const end = p + value.size();
    while (p < end) {
        const char16_t *run = p;
        while (p < end && *p >= 0x20 && *p < 0x7f)
            ++p;
        if (p != run) {
            makeRoom(p - run);
            m_cursor = std::transform(run, p, m_cursor, [](char16_t c) { return char(c); });
        }
        run = p;
        while (p < end && *p >= 0xa0)
            ++p;
        if (p != run) {
            const QByteArray encoded = QStringView(run, p).toUtf8();
            ascii(encoded.constData(), encoded.size());
        }
        if (p == end || !vantrel::isControl(*p))
            continue;
        const vantrel::ShownControl shown = vantrel::shownControl(*p++);
        ascii(shown.text, shown.size);
    }
}

LineText &LineText::operator<<(qint64 number)
{
    char buffer[24];
    const std::to_chars_result result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    ascii(buffer, result.ptr - buffer);
    return *this;
}

// n in decimal with leading zeros up to the width; a minus sign before them.
void LineText::digits(int value, int width)
{
    // The fields of a date and a time: pairs of digits, copied from a table
    // (the pair just made on the stack would have to wait to be read back).
    static constexpr auto pairs = [] {
        std::array<char, 200> table{};
        for (int n = 0; n < 100; ++n) {
            table[2 * n] = char('0' + n / 10);
            table[2 * n + 1] = char('0' + n % 10);
        }
        return table;
    }();
    if (width == 2 && value >= 0 && value < 100) {
        ascii(&pairs[2 * value], 2);
        return;
    }
    if (width == 4 && value >= 0 && value < 10000) {
        ascii(&pairs[2 * (value / 100)], 2);
        ascii(&pairs[2 * (value % 100)], 2);
        return;
    }
    char buffer[16];
    char *p = std::end(buffer);
    const bool negative = value < 0;
    unsigned n = negative ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (std::end(buffer) - p < width)
        *--p = '0';
    if (negative)
        *--p = '-';
    ascii(p, std::end(buffer) - p);
}

void LineText::decimal(double value)
{
    char buffer[32];
    const std::to_chars_result result
        = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 15);
    std::replace(buffer, result.ptr, 'e', 'E');
    const char *point = std::find(buffer, result.ptr, '.');
    ascii(buffer, point - buffer);
    if (point == result.ptr)
        return;
    separator(m_forms.decimal, m_forms.decimalUtf8);
    ascii(point + 1, result.ptr - point - 1);
}

void LineText::dateTime(const QDateTime &value)
{
    // A received record's time has no zone: its fields come straight from
    // the milliseconds. Any other goes through its own date and time.
    vantrel::timestamps::CalendarTime t;
    if (const auto calendar = vantrel::timestamps::calendarTimeOf(value)) {
        t = *calendar;
    } else {
        value.date().getDate(&t.year, &t.month, &t.day);
        const QTime time = value.time();
        t.hour = time.hour();
        t.minute = time.minute();
        t.second = time.second();
    }
    digits(t.year, 4);
    separator(m_forms.date, m_forms.dateUtf8);
    digits(t.month, 2);
    separator(m_forms.date, m_forms.dateUtf8);
    digits(t.day, 2);
    ascii(" ", 1);
    digits(t.hour, 2);
    separator(m_forms.time, m_forms.timeUtf8);
    digits(t.minute, 2);
    separator(m_forms.time, m_forms.timeUtf8);
    digits(t.second, 2);
}

void LineText::dayAndMinute(const QDate &date, const QTime &time)
{
    *this << date.toString(QStringLiteral("yyyy-MM-dd")) << " " << time.toString(QStringLiteral("HH"));
    separator(m_forms.time, m_forms.timeUtf8);
    *this << time.toString(QStringLiteral("mm"));
}

} // namespace pmsbench
