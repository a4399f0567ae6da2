#pragma once

#include <QString>
#include <QStringView>

#include <variant>

namespace vantrel::serial {

// A serial line as the operator gives it: DEVICE[,BAUD][,LINE], LINE being
// data bits, parity and stop bits as 8N1, 7E1, 8O1.
struct LineSettings
{
    QString device;
    qint32 baud = 9600;
    int dataBits = 8;
    char parity = 'N'; // N, E or O
    int stopBits = 1;

    // "9600 8N1"
    QString lineText() const;
    // DEVICE,BAUD,LINE, as lineSettingsOf() reads it back.
    QString text() const;
};

// The speeds the standard names for its serial links.
inline constexpr qint32 Speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Whether text is a speed or line setting rather than the next word after it.
bool isSpeedWord(QStringView word);
bool isLineWord(QStringView word);
// A speed, or why it does not read.
std::variant<qint32, QString> speedOf(QStringView word);
// Data bits, parity and stop bits into settings, or why they do not read.
QString readLine(QStringView word, LineSettings &settings);
// DEVICE[,BAUD][,LINE], or why it does not read.
std::variant<LineSettings, QString> lineSettingsOf(QStringView text);

// Where a link of the control is when it is a serial line: "serial:" and
// the settings' text, in place of a TCP port.
inline constexpr QStringView SerialPrefix = u"serial:";

} // namespace vantrel::serial
