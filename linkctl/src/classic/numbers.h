#pragma once

#include <QByteArrayView>

#include <optional>

// How the numbers of a received record are read. The decimal point is "."
// whatever the locale; bytes are ISO 8859-1.
namespace vantrel::numbers {

// The lenient reading: blanks, tabs and line feeds are ignored wherever they
// stand; the number is the longest beginning that reads as a decimal number
// (sign, digits, one ".", an exponent with E or D), or hexadecimal after "&H"
// and octal after "&O". A text that begins with no number gives 0; a number
// beyond the range of a double gives an infinity.
double numberOfText(QByteArrayView text);

// The strict reading: apart from leading and trailing blanks the whole text
// must be an optionally signed decimal number, digits with an optional
// fraction after ".". Anything else, the empty text included, gives nothing.
std::optional<double> wholeNumberOfText(QByteArrayView text);

// The nearest 32-bit integer, a half going to the even neighbour; nothing
// when that lies outside the signed 32-bit range.
std::optional<qint32> toInt32(double number);

// A money amount whose last two characters are the hundredths: the number of
// the rest plus the number of those two divided by 100, so the sign of the
// rest does not reach the hundredths ("-150" is -0.5). Nothing when the text
// is shorter than two characters or the amount is beyond a double.
std::optional<double> amountOfText(QByteArrayView text);

} // namespace vantrel::numbers
