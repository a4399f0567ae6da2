/*
 * Reads a serial line's settings from comma-separated text and writes them back as text. The words
 * are taken from left to right: the shape of the second one decides whether it is a speed or a
 * line setting, and what is left out keeps its default. A reader that fails returns the reason in
 * place of a value, and lineSettingsOf() stops at the first such reason.
 */
#include "serial/linesettings.h"

#include <QStringList>

#include <algorithm>

namespace vantrel::serial {

QString LineSettings::lineText() const
{
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(dataBits).arg(QLatin1Char(parity)).arg(stopBits);
}

QString LineSettings::text() const
{
    return QStringLiteral("%1,%2,%3%4%5").arg(device).arg(baud).arg(dataBits).arg(QLatin1Char(parity)).arg(stopBits);
}

bool isSpeedWord(QStringView word)
{
    // The emptiness test is needed because all_of holds for an empty word.
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

bool isLineWord(QStringView word)
{
    return word.size() == 3 && word[0].isDigit() && word[1].isLetter() && word[2].isDigit();
}

std::variant<qint32, QString> speedOf(QStringView word)
{
    bool ok = false;
    // Digits too many for an int leave ok false, and get the same answer as a speed not in the
    // list.
    const qint32 baud = word.toInt(&ok);
    if (ok && std::find(std::begin(Speeds), std::end(Speeds), baud) != std::end(Speeds))
        return baud;
    return QStringLiteral("the speed %1 is none of the standard's: 1200, 2400, 4800, 9600, 19200, 38400, 57600 "
                          "or 115200 baud")
        .arg(word);
}

QString readLine(QStringView word, LineSettings &settings)
{
    const QString problem = QStringLiteral("the line setting %1 is not data bits 7 or 8, parity N, E or O and stop "
                                           "bits 1 or 2, as 8N1 or 7E1")
                                .arg(word);
    if (!isLineWord(word))
        return problem;
    const QChar parity = word[1].toUpper();
    if ((word[0] != u'7' && word[0] != u'8') || (parity != u'N' && parity != u'E' && parity != u'O')
        || (word[2] != u'1' && word[2] != u'2'))
        return problem;
    // Written only once all three characters have passed, so a refused word leaves settings
    // untouched.
    settings.dataBits = word[0].digitValue();
    settings.parity = char(parity.unicode());
    settings.stopBits = word[2].digitValue();
    return {};
}

std::variant<LineSettings, QString> lineSettingsOf(QStringView text)
{
    const QList<QStringView> words = text.split(u',');
    LineSettings settings;
    settings.device = words.at(0).toString();
    if (settings.device.isEmpty())
        return QStringLiteral("no device given");
    qsizetype next = 1;
    // In "COM3,7E1" the second word is not all digits, so the speed stays 9600 and readLine() gets
    // the word. An empty word, as in "COM3,", goes there too and is refused.
    if (next < words.size() && isSpeedWord(words[next])) {
        const auto speed = speedOf(words[next++]);
        if (const QString *problem = std::get_if<QString>(&speed))
            return *problem;
        settings.baud = std::get<qint32>(speed);
    }
    if (next < words.size()) {
        if (const QString problem = readLine(words[next++], settings); !problem.isEmpty())
            return problem;
    }
    if (next < words.size()) {
        QStringList rest;
        for (; next < words.size(); ++next)
            rest << words[next].toString();
        return QStringLiteral("\"%1\" is more than a serial line takes").arg(rest.join(u','));
    }
    return settings;
}

} // namespace vantrel::serial
