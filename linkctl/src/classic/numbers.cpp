#include "classic/numbers.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace vantrel::numbers {

namespace {

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The value of c as a digit in radix 8 or 16, or -1.
int digitValue(int c, int radix)
{
    if (isDigit(c))
        return c - '0' < radix ? c - '0' : -1;
    c = upper(c);
    return radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads a text one character at a time, passing over blanks, tabs and line
// feeds wherever they stand.
class LenientReader
{
public:
    static constexpr int End = -1;

    explicit LenientReader(QByteArrayView text)
        : m_text(text)
    { }

    int peek()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n'))
            ++m_pos;
        return m_pos < m_text.size() ? uchar(m_text[m_pos]) : End;
    }

    void skip() { ++m_pos; }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// from_chars leaves the value alone when it lies beyond a double: tell an
// overflow (an infinity) from an underflow (zero) by the decimal order of the
// first significant digit.
double beyondDouble(std::string_view decimal)
{
    const bool negative = decimal.starts_with('-');
    long long order = 0;
    bool significant = false;
    bool fraction = false;
    std::size_t i = negative ? 1 : 0;
    for (; i < decimal.size() && decimal[i] != 'e'; ++i) {
        if (decimal[i] == '.') {
            fraction = true;
            continue;
        }
        significant = significant || decimal[i] != '0';
        if (significant && !fraction)
            ++order;
        else if (!significant && fraction)
            --order;
    }
    long long exponent = 0;
    if (i < decimal.size()) {
        const bool negativeExponent = i + 1 < decimal.size() && decimal[i + 1] == '-';
        for (i += negativeExponent ? 2 : 1; i < decimal.size(); ++i)
            exponent = std::min(exponent * 10 + (decimal[i] - '0'), 1'000'000LL); // far past any double
        if (negativeExponent)
            exponent = -exponent;
    }
    const double magnitude = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// A decimal number as from_chars takes it: an optional "-", digits with an
// optional ".", an optional exponent "e".
double decimalValue(std::string_view decimal)
{
    // A whole number of up to 15 digits, the usual case, is exact in a
    // double: its digits are added up directly.
    const bool negative = decimal.starts_with('-');
    const std::string_view digits = decimal.substr(negative ? 1 : 0);
    if (!digits.empty() && digits.size() <= 15 && std::all_of(digits.begin(), digits.end(), isDigit)) {
        qint64 whole = 0;
        for (const char c : digits)
            whole = whole * 10 + (c - '0');
        return negative ? -double(whole) : double(whole);
    }
    double value = 0;
    const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    return result.ec == std::errc::result_out_of_range ? beyondDouble(decimal) : value;
}

double radixValue(LenientReader &reader, int radix)
{
    double value = 0;
    for (int digit; (digit = digitValue(reader.peek(), radix)) >= 0; reader.skip())
        value = value * radix + digit;
    return value;
}

} // namespace

double numberOfText(QByteArrayView text)
{
    LenientReader reader(text);
    if (reader.peek() == '&') {
        reader.skip();
        const int prefix = upper(reader.peek());
        const int radix = prefix == 'H' ? 16 : prefix == 'O' ? 8 : 0;
        if (radix == 0)
            return 0;
        reader.skip();
        return radixValue(reader, radix);
    }

    // The number's characters without what is ignored, as from_chars reads them.
    QVarLengthArray<char, 64> decimal;
    if (reader.peek() == '+' || reader.peek() == '-') {
        if (reader.peek() == '-')
            decimal.append('-');
        reader.skip();
    }
    qsizetype digits = 0;
    auto takeDigits = [&] {
        qsizetype taken = 0;
        for (; isDigit(reader.peek()); reader.skip(), ++taken)
            decimal.append(char(reader.peek()));
        return taken;
    };
    digits += takeDigits();
    if (reader.peek() == '.') {
        decimal.append('.');
        reader.skip();
        digits += takeDigits();
    }
    if (digits == 0)
        return 0;
    // An exponent belongs to the number only when it has digits.
    const int marker = upper(reader.peek());
    if (marker == 'E' || marker == 'D') {
        const qsizetype mantissaEnd = decimal.size();
        decimal.append('e');
        reader.skip();
        if (reader.peek() == '+' || reader.peek() == '-') {
            if (reader.peek() == '-')
                decimal.append('-');
            reader.skip();
        }
        if (takeDigits() == 0)
            decimal.resize(mantissaEnd);
    }
    return decimalValue(std::string_view(decimal.data(), std::size_t(decimal.size())));
}

std::optional<double> wholeNumberOfText(QByteArrayView text)
{
    while (text.startsWith(' '))
        text = text.sliced(1);
    while (text.endsWith(' '))
        text.chop(1);
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == '+' || text[0] == '-'))
        ++i;
    const qsizetype numberStart = text.startsWith('+') ? 1 : 0; // from_chars takes no "+"
    auto skipDigits = [&] {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (skipDigits() == 0)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (skipDigits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    return decimalValue(std::string_view(text.data() + numberStart, std::size_t(text.size() - numberStart)));
}

std::optional<qint32> toInt32(double number)
{
    // The default rounding mode takes a half to the even neighbour.
    const double rounded = std::nearbyint(number);
    if (!(rounded >= std::numeric_limits<qint32>::min() && rounded <= std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(rounded);
}

std::optional<double> amountOfText(QByteArrayView text)
{
    if (text.size() < 2)
        return std::nullopt;
    const double hundredths = numberOfText(text.last(2)) / 100;
    const double amount = numberOfText(text.first(text.size() - 2)) + hundredths;
    if (!std::isfinite(amount))
        return std::nullopt;
    return amount;
}

} // namespace vantrel::numbers
