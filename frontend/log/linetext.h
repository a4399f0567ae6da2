#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstring>

namespace pmsbench {

// What a log line takes from a locale: its date, time and decimal
// separators, and nothing else of it; as text and as UTF-8.
struct LineForms
{
    explicit LineForms(const QLocale &locale);

    // Reading a locale's formats costs more than a whole line, and every line
    // of a flood asks for the same locale: the last answer is kept.
    static const LineForms &of(const QLocale &locale);

    QLocale locale;
    QString date, time, decimal;
    QByteArray dateUtf8, timeUtf8, decimalUtf8;
};

// Where the pieces of one log line go as they are made: onto a text, as the
// window shows it, or onto UTF-8 bytes, as the text output writes it, where
// the control characters of values are spelled out as the wire trace shows
// them (<STX>, <0x1b>) so that a value can neither break the line nor steer
// a terminal. Numbers and dates are written from their integers.
class LineText
{
public:
    LineText(QString &text, const LineForms &forms);
    LineText(QByteArray &utf8, const LineForms &forms);
    // The bytes end where the line ends.
    ~LineText();
    LineText(const LineText &) = delete;
    LineText &operator=(const LineText &) = delete;

    // A fixed part of the line: ASCII.
    template <qsizetype N>
    LineText &operator<<(const char (&fixed)[N])
    {
        ascii(fixed, N - 1);
        return *this;
    }
    LineText &operator<<(QLatin1StringView fixed)
    {
        ascii(fixed.data(), fixed.size());
        return *this;
    }
    // A value from the peer or the operator.
    LineText &operator<<(QStringView value);
    LineText &operator<<(qint64 number);
    LineText &operator<<(int number) { return *this << qint64(number); }

    // At most 15 significant digits, no trailing zeros, no grouping, the
    // exponent from 1E+15 up as C's "%.15G" writes it; ASCII digits and "-",
    // with only the decimal separator the locale's.
    void decimal(double value);
    // "yyyy/mm/dd hh:mm:ss" with the locale's date and time separators.
    void dateTime(const QDateTime &value);
    // "yyyy-mm-dd hh:mm", the hyphens fixed, the time separator the locale's.
    void dayAndMinute(const QDate &date, const QTime &time);

private:
    // Bytes as they are, or Latin-1 onto a text.
    void ascii(const char *text, qsizetype size)
    {
        if (size == 0)
            return; // an empty text may come without any characters at all
        if (m_end - m_cursor >= size) { // only ever true for bytes
            std::memcpy(m_cursor, text, size_t(size));
            m_cursor += size;
        } else {
            asciiAfterRoom(text, size);
        }
    }
    void asciiAfterRoom(const char *text, qsizetype size);
    void separator(const QString &text, const QByteArray &utf8);
    void digits(int value, int width);
    void showing(QStringView value);
    // Room for at least `size` more bytes at m_cursor.
    void makeRoom(qsizetype size);

    QString *m_text = nullptr;
    // The bytes are written in place: the array is made longer ahead of the
    // line and cut back to its end when the line is done, as appending piece
    // by piece costs more than the pieces themselves.
    QByteArray *m_utf8 = nullptr;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
    const LineForms &m_forms;
};

} // namespace pmsbench
