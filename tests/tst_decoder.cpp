#include "classic/decoder.h"
#include "classic/fields.h"
#include "classic/numbers.h"
#include "classic/timestamps.h"
#include "workedrecords.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace vantrel::inbound;
namespace numbers = vantrel::numbers;

Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The ISO form ends in "Z" only for a zone-less (UTC) value: a local one would show.
QString show(const QDateTime &t)
{
    return t.toString(Qt::ISODate);
}
QString show(const QString &text)
{
    return '"' + text + '"';
}
QString show(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}
QString show(qint32 number)
{
    return QString::number(number);
}

QString show(const Dropped &e)
{
    return "Dropped(" + e.reason + ")";
}
QString show(const LinkStart &)
{
    return "LinkStart";
}
QString show(const LinkEnd &)
{
    return "LinkEnd";
}
QString show(const RoomStatus &e)
{
    return QString("RoomStatus(%1, %2)").arg(show(e.roomnumber), show(e.status));
}
QString show(const WakeupRequested &e)
{
    return QString("WakeupRequested(%1, %2)").arg(show(e.roomnumber), show(e.wakeuptime));
}
QString show(const WakeupCancelled &e)
{
    return QString("WakeupCancelled(%1, %2)").arg(show(e.roomnumber), show(e.wakeuptime));
}
QString show(const WakeupAnswered &e)
{
    return QString("WakeupAnswered(%1, %2, %3)").arg(show(e.roomnumber), show(e.wakeuptime), show(e.wksuccess));
}
QString show(const ChargeByDuration &e)
{
    return QString("ChargeByDuration(%1, %2, %3, %4)")
        .arg(show(e.roomnumber), show(e.calldate), show(e.dialedDigits), show(e.duration));
}
QString show(const ChargeByValue &e)
{
    return QString("ChargeByValue(%1, %2, %3, %4, %5)")
        .arg(show(e.roomnumber), show(e.charge), show(e.calldate), show(e.dialedDigits), show(e.postingNo));
}
QString show(const ChargeByPulses &e)
{
    return QString("ChargeByPulses(%1, %2, %3, %4, %5)")
        .arg(show(e.roomnumber), show(e.pulses), show(e.calldate), show(e.dialedDigits), show(e.postingNo));
}
QString show(const MinibarPosting &e)
{
    return QString("MinibarPosting(%1, %2, %3, %4, %5)")
        .arg(show(e.roomnumber), show(e.articleno), show(e.amount), show(e.calldate), show(e.postingNo));
}

QString describe(const Event &event)
{
    return std::visit([](const auto &e) { return show(e); }, event);
}

// One table row: the record text, framed by STX and ETX, and what it means.
void row(const char *name, const QByteArray &record, const Event &expected)
{
    QTest::newRow(name) << framed(record) << expected;
}

const Dropped UnknownType{"unknown record type"};

// The worked examples: every limit test below is one of these with one field spoiled.
const QByteArray WakeupExample = "WR|RN101|DA240315|TI063000|";
const QByteArray DurationExample = "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU000142|";
const QByteArray ValueExample = "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|";
const QByteArray PulsesExample = "PS|MP7|RN204|P#318|DA150614|TI094510|DD0612345678|";
const QByteArray MinibarExample = "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|";

} // namespace

class TestDecoder : public QObject
{
    Q_OBJECT

private slots:
    void workedRecords_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Event>("expected");
        for (const WorkedRecord &worked : ::workedRecords())
            QTest::newRow(worked.name) << framed(worked.record) << worked.event;
    }

    void workedRecords() { checkDecoded(); }

    void dispatch_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Event>("expected");
        row("link start", "LS|DA240315|TI063000|", LinkStart{});
        row("link start without fields", "LS", LinkStart{});
        row("link start, anything after the type", "LSX|garbage", LinkStart{});
        row("link end", "LE|DA240315|TI070000|", LinkEnd{});
        row("link alive from the peer", "LA|DA240315|TI063000|", UnknownType);
        row("lower-case link start", "ls|DA240315|TI063000|", UnknownType);
        row("lower-case wake-up", "wr|RN101|DA240315|TI063000|", UnknownType);
        row("empty frame", "", UnknownType);
        row("one letter", "L", UnknownType);
        row("lower-case posting", "ps|ptt|RN204|DA150614|TI093005|", UnknownType);
        row("posting, first field not PT or MP", "PS|RN101|PTC|DA150614|TI093005|", UnknownType);
        row("posting, PT of another letter", "PS|PTX|RN101|DA150614|TI093005|", UnknownType);
        row("posting, lower-case minibar letter", "PS|PTm|RN204|DA150614|TI211500|M#2|", UnknownType);
        row("posting, lower-case mp", "PS|mp7|RN204|DA150614|TI094510|", UnknownType);
        row("posting, PT with no value", "PS|PT", UnknownType);
        row("posting, no field", "PS|", UnknownType);
        QTest::newRow("without stx") << QByteArray("LS|DA240315|TI063000|\x03") << Event(UnknownType);
        QTest::newRow("nothing") << QByteArray() << Event(UnknownType);
        QTest::newRow("stx alone") << QByteArray("\x02") << Event(UnknownType);
    }

    void dispatch() { checkDecoded(); }

    void roomStatus_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Event>("expected");
        row("worked example", "RE|RN101|CS2|", RoomStatus{"101", "2"});
        row("do not disturb", "RE|RN205|DNY|", RoomStatus{"205", "Y"});
        row("one status character only", "RE|RN101|CS12|", RoomStatus{"101", "1"});
        row("positions count, not identifiers", "RE|XX7|RN101|CS2|", RoomStatus{"7", "1"});
        row("identifier too short", "RE|R|CS2|", RoomStatus{"CS2", ""});
        row("no second field", "RE|RN101|", RoomStatus{"101", ""});
        row("second field cut short", "RE|RN101|C", RoomStatus{"101", ""});
        row("status is a bar", "RE|RN101|CS|", RoomStatus{"101", "|"});
        // The closing ETX frames the record; it is no status.
        row("identifier then the end", "RE|RN101|CS", RoomStatus{"101", ""});
        row("empty room number", "RE|RN|CS2|", RoomStatus{"", "2"});
        row("values unchanged", "RE|RN 1a\xe9|CS \xe9|", RoomStatus{" 1a\u00e9", " "});
        row("no bar ends the room number", "RE|RN101", Dropped{"no \"|\" ends the room number"});
        row("type and bar alone", "RE|", Dropped{"no \"|\" ends the room number"});
        row("type alone", "RE", Dropped{"no \"|\" ends the room number"});
    }

    void roomStatus() { checkDecoded(); }

    void wakeupRecords_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Event>("expected");
        const QDateTime march15 = at(2024, 3, 15, 6, 30, 0);
        row("request", WakeupExample, WakeupRequested{"101", march15});
        row("cancel", "WC|RN101|DA240315|TI063000|", WakeupCancelled{"101", march15});
        row("answer", "WA|RN101|DA240315|TI063000|ASOK|", WakeupAnswered{"101", march15, "OK"});
        row("answer, no reply", "WA|RN101|DA240315|TI063000|ASNR|", WakeupAnswered{"101", march15, "NR"});
        row("answer without AS", "WA|RN101|DA240315|TI063000|", WakeupAnswered{"101", march15, ""});
        row("fields in any order", "WR|TI063000|DA240315|RN101|", WakeupRequested{"101", march15});
        row("repeated field joins", "WR|RN101|RN102|DA240315|TI063000|", WakeupRequested{"101102", march15});
        row("unknown field runs on", "WR|RN101|XX9|DA240315|TI063000|", WakeupRequested{"101XX9", march15});
        row("unknown field runs on, cancel", "WC|RN101|GNX|DA240315|TI063000|", WakeupCancelled{"101GNX", march15});
        row("identifier inside a value", "WR|RN12TI|DA240315|TI063000|", WakeupRequested{"12", march15});
        row("identifier right at the start of a value", "WR|RNDA1|DA240315|TI063000|", WakeupRequested{"DA1", march15});
        row("characters before any identifier", "WR|ab|RN101|DA240315|TI063000|", WakeupRequested{"101", march15});
        row("lower-case identifier", "WR|rn101|DA240315|TI063000|", WakeupRequested{"", march15});
        row("no room number", "WR|DA240315|TI063000|", WakeupRequested{"", march15});
        row("2099", "WR|RN101|DA991231|TI235959|", WakeupRequested{"101", at(2099, 12, 31, 23, 59, 59)});
        row("seventh characters ignored", "WR|RN101|DA2403150|TI0630001|", WakeupRequested{"101", march15});
        // Never comes from the framer, but shows that STX and ETX are skipped like "|".
        row("two records in one text", WakeupExample + "\x03\x02WR|RN102|DA240315|TI070000|",
            WakeupRequested{"101102", march15});
        row("no field", "WR|", Dropped{"no valid timestamp in DA \"\" TI \"\""});
        row("no time", "WC|RN101|DA240315|", Dropped{"no valid timestamp in DA \"240315\" TI \"\""});
        row("answer with a short date", "WA|RN101|DA2403|TI063000|ASOK|",
            Dropped{"no valid timestamp in DA \"2403\" TI \"063000\""});
        row("control characters in the trace",
            "WR|RN101|DA24\x1b"
            "0315|",
            Dropped{"no valid timestamp in DA \"24<0x1b>0315\" TI \"\""});
    }

    void wakeupRecords() { checkDecoded(); }

    void postings_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Event>("expected");
        const QDateTime call = at(2015, 6, 14, 9, 30, 5);
        const QDateTime pulsed = at(2015, 6, 14, 9, 45, 10);
        const QDateTime minibar = at(2015, 6, 14, 21, 15, 0);

        row("duration", DurationExample, ChargeByDuration{"204", call, "0612345678", 142});
        row("duration missing", "PS|PTT|RN204|DA150614|TI093005|DD0612345678|",
            ChargeByDuration{"204", call, "0612345678", 0});
        row("duration, unknown field runs on", "PS|PTT|RN204|P#5|DA150614|TI093005|DD0612345678|DU000142|",
            ChargeByDuration{"204P#5", call, "0612345678", 142});
        row("duration beyond 32 bits", "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU2147483648|",
            Dropped{"DU \"2147483648\" is outside the 32-bit range"});

        row("value", ValueExample, ChargeByValue{"204", 12.5, call, "0612345678", 317});
        row("value, unknown field dropped", "PS|PTC|RN204|XY9|P#317|DA150614|TI093005|DD0612345678|TA1250|",
            ChargeByValue{"204", 12.5, call, "0612345678", 317});
        row("value, repeated field joins", "PS|PTC|RN204|RN205|DA150614|TI093005|TA1250|",
            ChargeByValue{"204205", 12.5, call, "", 0});
        row("value, identifier inside a value", "PS|PTC|RN1TA2|P#317|DA150614|TI093005|DD0612345678|TA1250|",
            ChargeByValue{"1", 212.5, call, "0612345678", 317});
        row("value, identifier at the start of a value", "PS|PTC|RNTA1|DA150614|TI093005|TA1250|",
            ChargeByValue{"TA1", 12.5, call, "", 0});
        row("posting number with leading zeros", "PS|PTC|P#00317|DA150614|TI093005|TA1250|",
            ChargeByValue{"", 12.5, call, "", 317});
        row("posting number with a letter after", "PS|PTC|P#317A|DA150614|TI093005|TA1250|",
            ChargeByValue{"", 12.5, call, "", 317});
        row("posting number with a letter first", "PS|PTC|P#A317|DA150614|TI093005|TA1250|",
            ChargeByValue{"", 12.5, call, "", 0});
        row("amount with leading zeros", "PS|PTC|DA150614|TI093005|TA000350|", ChargeByValue{"", 3.5, call, "", 0});
        row("amount of hundredths only", "PS|PTC|DA150614|TI093005|TA07|", ChargeByValue{"", 0.07, call, "", 0});
        row("negative amount", "PS|PTC|DA150614|TI093005|TA-150|", ChargeByValue{"", -0.5, call, "", 0});
        row("amount of one character", "PS|PTC|DA150614|TI093005|TA5|", Dropped{"no amount in TA \"5\""});
        row("amount missing", "PS|PTC|RN204|DA150614|TI093005|", Dropped{"no amount in TA \"\""});
        row("posting number beyond 32 bits", "PS|PTC|P#-2147483649|DA150614|TI093005|TA1250|",
            Dropped{"P# \"-2147483649\" is outside the 32-bit range"});
        row("value without timestamp", "PS|PTC|RN204|TA1250|", Dropped{"no valid timestamp in DA \"\" TI \"\""});

        row("pulses", PulsesExample, ChargeByPulses{"204", 7, pulsed, "0612345678", 318});
        row("pulses with blanks", "PS|MP 7 |DA150614|TI094510|", ChargeByPulses{"", 7, pulsed, "", 0});
        row("pulses, half to even", "PS|MP2.5|DA150614|TI094510|", ChargeByPulses{"", 2, pulsed, "", 0});
        row("pulses with a letter", "PS|MP7A|DA150614|TI094510|", Dropped{"MP \"7A\" is not a whole number"});
        row("pulses empty", "PS|MP|DA150614|TI094510|", Dropped{"MP \"\" is not a whole number"});
        row("pulses beyond 32 bits", "PS|MP9999999999|DA150614|TI094510|",
            Dropped{"MP \"9999999999\" is outside the 32-bit range"});
        // A duration has its own field in every posting: it never joins the digits.
        row("pulses, duration kept apart", "PS|MP3|DD0612|DU000142|DA150614|TI094510|",
            ChargeByPulses{"", 3, pulsed, "0612", 0});

        row("minibar", MinibarExample, MinibarPosting{"204", "0012", 2, minibar, "0319"});
        row("minibar, fields in any order", "PS|PTM|M#2|MA0012|RN204|DA150614|TI211500|P#0319|",
            MinibarPosting{"204", "0012", 2, minibar, "0319"});
        row("minibar, blanks around the amount", "PS|PTM|DA150614|TI211500|M# 3 |",
            MinibarPosting{"", "", 3, minibar, ""});
        row("minibar, half down to even", "PS|PTM|DA150614|TI211500|M#2.5|", MinibarPosting{"", "", 2, minibar, ""});
        row("minibar, half up to even", "PS|PTM|DA150614|TI211500|M#3.5|", MinibarPosting{"", "", 4, minibar, ""});
        row("minibar, unknown field after the article dropped", "PS|PTM|MA0012|XY9|M#2|DA150614|TI211500|",
            MinibarPosting{"", "0012", 2, minibar, ""});
        row("minibar, money amount dropped", "PS|PTM|TA1250|M#2|DA150614|TI211500|",
            MinibarPosting{"", "", 2, minibar, ""});
        row("minibar, repeated article joins", "PS|PTM|MA12|MA13|M#2|DA150614|TI211500|",
            MinibarPosting{"", "1213", 2, minibar, ""});
        row("minibar, posting number as text", "PS|PTM|P# 07x|M#1|DA150614|TI211500|",
            MinibarPosting{"", "", 1, minibar, " 07x"});
        row("minibar, amount with a letter", "PS|PTM|DA150614|TI211500|M#2A|",
            Dropped{"M# \"2A\" is not a whole number"});
        row("minibar, amount empty", "PS|PTM|DA150614|TI211500|M#|", Dropped{"M# \"\" is not a whole number"});
        row("minibar, amount missing", "PS|PTM|DA150614|TI211500|", Dropped{"M# \"\" is not a whole number"});
        row("minibar, amount beyond 32 bits", "PS|PTM|DA150614|TI211500|M#2147483648|",
            Dropped{"M# \"2147483648\" is outside the 32-bit range"});
        row("minibar without timestamp", "PS|PTM|RN204|M#2|", Dropped{"no valid timestamp in DA \"\" TI \"\""});
    }

    void postings() { checkDecoded(); }

    void timestamp_data()
    {
        QTest::addColumn<QByteArray>("da");
        QTest::addColumn<QByteArray>("ti");
        QTest::addColumn<QDateTime>("expected"); // invalid: no timestamp
        QTest::newRow("worked example") << QByteArray("240315") << QByteArray("063000") << at(2024, 3, 15, 6, 30, 0);
        QTest::newRow("first day of 2000") << QByteArray("000101") << QByteArray("000000") << at(2000, 1, 1, 0, 0, 0);
        QTest::newRow("2099") << QByteArray("991231") << QByteArray("235959") << at(2099, 12, 31, 23, 59, 59);
        QTest::newRow("leap day") << QByteArray("240229") << QByteArray("120000") << at(2024, 2, 29, 12, 0, 0);
        // 31 March 2024 02:30 does not exist in central Europe: a calendar value has no such gap.
        QTest::newRow("in a daylight-saving gap")
            << QByteArray("240331") << QByteArray("023000") << at(2024, 3, 31, 2, 30, 0);
        QTest::newRow("characters after the sixth")
            << QByteArray("240315xyz") << QByteArray("063000!") << at(2024, 3, 15, 6, 30, 0);
        QTest::newRow("no leap day") << QByteArray("230229") << QByteArray("120000") << QDateTime();
        QTest::newRow("month 13") << QByteArray("241315") << QByteArray("063000") << QDateTime();
        QTest::newRow("day 0") << QByteArray("240300") << QByteArray("063000") << QDateTime();
        QTest::newRow("hour 24") << QByteArray("240315") << QByteArray("240000") << QDateTime();
        QTest::newRow("minute 60") << QByteArray("240315") << QByteArray("066000") << QDateTime();
        QTest::newRow("second 60") << QByteArray("240315") << QByteArray("063060") << QDateTime();
        QTest::newRow("time of four digits") << QByteArray("240315") << QByteArray("0630") << QDateTime();
        QTest::newRow("date of five digits") << QByteArray("24031") << QByteArray("063000") << QDateTime();
        QTest::newRow("four-digit year") << QByteArray("20240315") << QByteArray("063000") << QDateTime();
        QTest::newRow("letter for a digit") << QByteArray("24O315") << QByteArray("063000") << QDateTime();
        QTest::newRow("sign for a digit") << QByteArray("240315") << QByteArray("+63000") << QDateTime();
        QTest::newRow("blank for a digit") << QByteArray("240315") << QByteArray(" 63000") << QDateTime();
        QTest::newRow("neither") << QByteArray() << QByteArray() << QDateTime();
    }

    void timestamp()
    {
        QFETCH(QByteArray, da);
        QFETCH(QByteArray, ti);
        QFETCH(QDateTime, expected);
        const auto stamp = vantrel::timestamps::readDateTimeFields(da, ti);
        QCOMPARE(stamp.has_value(), expected.isValid());
        if (stamp) {
            QCOMPARE(*stamp, expected);
            QCOMPARE(stamp->timeSpec(), Qt::UTC);
        }
    }

    void numberOfText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("leading zeros") << QByteArray("00317") << 317.0;
        QTest::newRow("letter after") << QByteArray("317A") << 317.0;
        QTest::newRow("letter first") << QByteArray("A317") << 0.0;
        QTest::newRow("blanks anywhere") << QByteArray(" 3 1\t7\n") << 317.0;
        QTest::newRow("blank between sign and digits") << QByteArray("- 5") << -5.0;
        QTest::newRow("plus") << QByteArray("+5") << 5.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("two signs") << QByteArray("--5") << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << 0.0;
        QTest::newRow("fraction only") << QByteArray("-.5") << -0.5;
        QTest::newRow("point at the end") << QByteArray("5.") << 5.0;
        QTest::newRow("second point ends it") << QByteArray("1.2.3") << 1.2;
        QTest::newRow("comma is no point") << QByteArray("1,5") << 1.0;
        QTest::newRow("exponent E") << QByteArray("1.5E3") << 1500.0;
        QTest::newRow("exponent D") << QByteArray("1D2") << 100.0;
        QTest::newRow("exponent lower case") << QByteArray("1e2") << 100.0;
        QTest::newRow("negative exponent") << QByteArray("25E-2") << 0.25;
        QTest::newRow("exponent without digits") << QByteArray("7E+x") << 7.0;
        QTest::newRow("hexadecimal") << QByteArray("&H1F") << 31.0;
        QTest::newRow("hexadecimal, lower case") << QByteArray("&hff") << 255.0;
        QTest::newRow("hexadecimal stops at a non-digit") << QByteArray("&H1G") << 1.0;
        QTest::newRow("octal") << QByteArray("&O17") << 15.0;
        QTest::newRow("octal has no 8") << QByteArray("&O8") << 0.0;
        QTest::newRow("ampersand alone") << QByteArray("&") << 0.0;
        QTest::newRow("sign before ampersand") << QByteArray("-&H1") << 0.0;
        QTest::newRow("beyond a double") << QByteArray("1E400") << infinity;
        QTest::newRow("beyond a double, negative") << QByteArray("-1E400") << -infinity;
        QTest::newRow("below a double") << QByteArray("1E-400") << 0.0;
        QTest::newRow("four hundred digits") << QByteArray(400, '9') << infinity;
        QTest::newRow("tiny with many zeros") << "0." + QByteArray(400, '0') + "1" << 0.0;
        QTest::newRow("many zeros, huge exponent") << "0." + QByteArray(400, '0') + "1E500" << 1e99;
    }

    void numberOfText()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        QCOMPARE(numbers::numberOfText(text), expected);
    }

    void wholeNumberOfText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<double>>("expected");
        using Whole = std::optional<double>;
        QTest::newRow("digit") << QByteArray("7") << Whole(7);
        QTest::newRow("blanks around") << QByteArray(" 7 ") << Whole(7);
        QTest::newRow("fraction") << QByteArray("2.5") << Whole(2.5);
        QTest::newRow("plus") << QByteArray("+3") << Whole(3);
        QTest::newRow("minus") << QByteArray("-3") << Whole(-3);
        QTest::newRow("letter after") << QByteArray("7A") << Whole();
        QTest::newRow("empty") << QByteArray() << Whole();
        QTest::newRow("blanks only") << QByteArray("  ") << Whole();
        QTest::newRow("tab is no blank") << QByteArray("\t7") << Whole();
        QTest::newRow("blank inside") << QByteArray("1 2") << Whole();
        QTest::newRow("blank after the sign") << QByteArray("- 3") << Whole();
        QTest::newRow("point without fraction") << QByteArray("3.") << Whole();
        QTest::newRow("fraction without digits before") << QByteArray(".5") << Whole();
        QTest::newRow("two points") << QByteArray("1.2.3") << Whole();
        QTest::newRow("comma") << QByteArray("2,5") << Whole();
        QTest::newRow("exponent") << QByteArray("1E2") << Whole();
        QTest::newRow("hexadecimal") << QByteArray("&H7") << Whole();
    }

    void wholeNumberOfText()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(numbers::wholeNumberOfText(text), expected);
    }

    void toInt32_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<std::optional<qint32>>("expected");
        using Int = std::optional<qint32>;
        QTest::newRow("half down to even") << 2.5 << Int(2);
        QTest::newRow("half up to even") << 3.5 << Int(4);
        QTest::newRow("half to zero") << 0.5 << Int(0);
        QTest::newRow("negative half to even") << -2.5 << Int(-2);
        QTest::newRow("below half") << 2.49 << Int(2);
        QTest::newRow("above half") << 2.51 << Int(3);
        QTest::newRow("largest") << 2147483647.0 << Int(2147483647);
        QTest::newRow("rounds down to the largest") << 2147483647.4 << Int(2147483647);
        QTest::newRow("rounds up past the largest") << 2147483647.5 << Int();
        QTest::newRow("one past the largest") << 2147483648.0 << Int();
        QTest::newRow("smallest") << -2147483648.0 << Int(-2147483648);
        QTest::newRow("half below the smallest goes to it") << -2147483648.5 << Int(-2147483648);
        QTest::newRow("one below the smallest") << -2147483649.0 << Int();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << Int();
    }

    void toInt32()
    {
        QFETCH(double, number);
        QFETCH(std::optional<qint32>, expected);
        QCOMPARE(numbers::toInt32(number), expected);
    }

    void amountOfText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<double>>("expected");
        using Amount = std::optional<double>;
        QTest::newRow("twelve fifty") << QByteArray("1250") << Amount(12.5);
        QTest::newRow("leading zeros") << QByteArray("000350") << Amount(3.5);
        QTest::newRow("hundredths only") << QByteArray("07") << Amount(0.07);
        QTest::newRow("sign stays with the integer part") << QByteArray("-150") << Amount(-0.5);
        QTest::newRow("sign alone before hundredths") << QByteArray("-05") << Amount(0.05);
        QTest::newRow("joined value") << QByteArray("21250") << Amount(212.5);
        QTest::newRow("letters in the hundredths") << QByteArray("12AB") << Amount(12);
        QTest::newRow("one character") << QByteArray("5") << Amount();
        QTest::newRow("empty") << QByteArray() << Amount();
        QTest::newRow("integer part beyond a double") << QByteArray("1E40000") << Amount();
    }

    void amountOfText()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(numbers::amountOfText(text), expected);
    }

    // A peer may send anything: cut and spoiled records, random bytes. Nothing
    // may crash, and no value of a frame as the framer delivers it (STX only
    // first, ETX only last) may carry a framing character.
    void anyBytesAreSafe()
    {
        const QList<QByteArray> examples{framed(WakeupExample),   framed("WA|RN101|DA240315|TI063000|ASOK|"),
                                         framed("RE|RN101|CS2|"), framed(DurationExample),
                                         framed(ValueExample),    framed(PulsesExample),
                                         framed(MinibarExample)};
        const char spoilerBytes[] = "\x00\x02\x03|RNTAP#M&E. -9\xff";
        const QByteArray spoilers(spoilerBytes, sizeof spoilerBytes - 1);
        QList<QByteArray> frames;
        for (const QByteArray &example : examples) {
            // Cut anywhere, and framed again as the framer would deliver it.
            const QByteArray record = example.mid(1, example.size() - 2);
            for (qsizetype size = 0; size <= record.size(); ++size)
                frames.append(framed(record.first(size)));
            for (qsizetype i = 0; i < example.size(); ++i) {
                for (char spoiler : spoilers) {
                    QByteArray spoiled = example;
                    spoiled[i] = spoiler;
                    frames.append(spoiled);
                }
            }
        }
        QRandomGenerator random(20240315);
        for (int n = 0; n < 2000; ++n) {
            QByteArray record = examples[random.bounded(examples.size())].mid(1, 6);
            const int extra = random.bounded(60);
            for (int k = 0; k < extra; ++k)
                record.append(spoilers[random.bounded(spoilers.size())]);
            frames.append(framed(record));
        }
        for (const QByteArray &frame : frames) {
            const QString meaning = describe(decodeRecord(frame));
            const QByteArray inside = frame.mid(1, frame.size() - 2);
            const bool deliverable = frame.size() >= 2 && frame.startsWith('\x02') && frame.endsWith('\x03')
                && !inside.contains('\x02') && !inside.contains('\x03');
            if (!deliverable)
                continue;
            QVERIFY2(!meaning.contains(QChar(0x02)) && !meaning.contains(QChar(0x03)), qPrintable(meaning));
        }
    }

private:
    void checkDecoded()
    {
        QFETCH(QByteArray, frame);
        QFETCH(Event, expected);
        const Event decoded = decodeRecord(frame);
        QVERIFY2(decoded == expected, qPrintable(describe(decoded) + " instead of " + describe(expected)));
    }
};

QTEST_APPLESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
