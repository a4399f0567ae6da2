#include "linetexts.h"
#include "log/linelocale.h"
#include "log/logline.h"
#include "wire/wire.h"

#include <QTest>
#include <QTimeZone>

using namespace pmsbench;

class TestLogLines : public QObject
{
    Q_OBJECT

private slots:
    void separatorsFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("charge");
        QTest::newRow("C") << QLocale::c() << "2024/03/15 06:30:00"
                           << "1234567.5";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "2024.03.15 06:30:00"
                                << "1234567,5";
        QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "2024.03.15 06.30.00"
                                 << "1234567,5";
        // Only the separators come from the locale: never its digits, its
        // minus sign or the invisible direction marks around its separators.
        QTest::newRow("sv_SE") << QLocale("sv_SE") << "2024-03-15 06:30:00"
                               << "1234567,5";
        QTest::newRow("fa_IR") << QLocale("fa_IR") << "2024/03/15 06:30:00"
                               << "1234567\u066b5";
        QTest::newRow("ar_EG") << QLocale("ar_EG") << "2024/03/15 06:30:00"
                               << "1234567\u066b5";
    }

    void negativeChargesInEveryLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("charge");
        QTest::newRow("C") << QLocale::c() << "-12.5";
        QTest::newRow("sv_SE") << QLocale("sv_SE") << "-12,5";
        QTest::newRow("fi_FI") << QLocale("fi_FI") << "-12,5";
        QTest::newRow("fa_IR") << QLocale("fa_IR") << "-12\u066b5";
        QTest::newRow("ar_EG") << QLocale("ar_EG") << "-12\u066b5";
        QTest::newRow("he_IL") << QLocale("he_IL") << "-12.5";
    }

    void negativeChargesInEveryLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, charge);
        QCOMPARE(doubleText(-12.5, locale), charge);
        QCOMPARE(doubleText(-1e15, locale), QStringLiteral("-1E+15"));
    }

    // A name is taken only for the locale it names; QLocale alone would take
    // the C locale for a name it does not know, or another territory.
    void localeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale"); // empty: refused
        QTest::newRow("C") << "C"
                           << "C";
        QTest::newRow("POSIX") << "POSIX"
                               << "C";
        QTest::newRow("C with a codeset") << "C.UTF-8"
                                          << "C";
        QTest::newRow("language and territory") << "de_DE"
                                                << "de_DE";
        QTest::newRow("as LANG writes it") << "de_DE.UTF-8"
                                           << "de_DE";
        QTest::newRow("language alone") << "de"
                                        << "de_DE";
        QTest::newRow("with a hyphen") << "en-GB"
                                       << "en_GB";
        QTest::newRow("with a script") << "sr_Latn_RS"
                                       << "sr_RS";
        QTest::newRow("a region") << "es_419"
                                  << "es_419";
        QTest::newRow("unknown language") << "xx"
                                          << "";
        QTest::newRow("unknown territory") << "de_XX"
                                           << "";
        QTest::newRow("a territory of another language") << "de_JP"
                                                         << "";
        QTest::newRow("a word") << "german"
                                << "";
        QTest::newRow("lower-case c") << "c"
                                      << "";
        QTest::newRow("a modifier") << "sr_RS@latin"
                                    << "";
        QTest::newRow("an empty part") << "de__DE"
                                       << "";
        QTest::newRow("a variant") << "en_US_POSIX"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void localeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, locale);
        const auto named = localeNamed(name);
        QCOMPARE(named ? named->name() : QString(), locale);
    }

    void separatorsFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, dateTime);
        QFETCH(QString, charge);
        QCOMPARE(dateTimeText(QDateTime(QDate(2024, 3, 15), QTime(6, 30), Qt::UTC), locale), dateTime);
        QCOMPARE(doubleText(1234567.5, locale), charge);
    }

    void doubles_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("hundredths") << 0.07 << "0.07";
        QTest::newRow("negative") << -0.5 << "-0.5";
        QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
        QTest::newRow("largest without exponent") << 999999999999999.0 << "999999999999999";
        QTest::newRow("exponent from 1E+15") << 1e15 << "1E+15";
        QTest::newRow("exponent, rounded to fifteen digits") << 1234567890123456.0 << "1.23456789012346E+15";
        QTest::newRow("three-digit exponent") << -2.5e100 << "-2.5E+100";
        QTest::newRow("smallest without exponent") << 0.0001 << "0.0001";
        QTest::newRow("small exponent") << 0.00001 << "1E-05";
    }

    void doubles()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(doubleText(value, QLocale::c()), text);
    }

    void lines_data()
    {
        const QDateTime morning(QDate(2024, 3, 15), QTime(6, 30), Qt::UTC);
        const QDateTime midnight(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC);
        const QLocale c = QLocale::c();
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("room status") << roomStatusLine("101", "2") << "New Roomstatus at room 101 Status 2";
        QTest::newRow("room status, no room") << roomStatusLine("", "2") << "New Roomstatus at room  Status 2";
        QTest::newRow("wakeup request at midnight")
            << wakeupRequestLine("101", midnight, c) << "Wake Up Request from Room 101 at 2024/03/15 00:00:00";
        QTest::newRow("wakeup cancel") << wakeupCancelLine("101", morning, c)
                                       << "Cancel of Wake Up Request from Room 101 at 2024/03/15 06:30:00";
        QTest::newRow("answer OK") << wakeupAnswerLine("101", morning, "OK", c)
                                   << "Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00";
        for (const char *other : {"ok", "NR", "", "OK "})
            QTest::addRow("answer '%s'", other) << wakeupAnswerLine("101", morning, other, c)
                                                << "No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00";
        QTest::newRow("phone charge") << phoneChargeLine("204", 12.5, morning, "0612345678", 317, c)
                                      << "New Phone Charge on room 204 Charge :12.5 Date: 2024/03/15 06:30:00 "
                                         "Dialed Number :0612345678 Posting No :317";
        QTest::newRow("phone charge zero, negative posting")
            << phoneChargeLine("204", 0, morning, "", -7, c)
            << "New Phone Charge on room 204 Charge :0 Date: 2024/03/15 06:30:00 Dialed Number : Posting No :-7";
        QTest::newRow("minibar") << minibarChargeLine("204", "0012", 2, morning, "0319", c)
                                 << "New Minibar Charge on room 204 Article No: 0012 Amount: 2 "
                                    "Date:2024/03/15 06:30:00 Posting No: 0319";

        // The operator's commands: the date's hyphens are fixed, the time
        // separator is the locale's.
        const QLocale finnish(QLocale::Finnish, QLocale::Finland);
        const QDate date = morning.date();
        const QTime time = morning.time();
        QTest::newRow("wake-up call") << wakeupCallLine("101", date, time, c)
                                      << "New wakeup call on room 101 2024-03-15 06:30";
        QTest::newRow("wake-up call, Finnish")
            << wakeupCallLine("101", date, time, finnish) << "New wakeup call on room 101 2024-03-15 06.30";
        QTest::newRow("wake-up call cancel, Finnish") << wakeupCallCancelLine("7", date, QTime(23, 5), finnish)
                                                      << "cancel wakeup call on room 7 2024-03-15 23.05";
        QTest::newRow("barring") << phoneBarringLine("101", true) << "Phone barring on room 101";
        QTest::newRow("unbarring") << phoneBarringLine("101", false) << "Phone unbarring on room 101";
        QTest::newRow("DND on") << doNotDisturbLine("205", true) << "Phone DND= True on room 205";
        QTest::newRow("DND off") << doNotDisturbLine("205", false) << "Phone DND= False on room 205";
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(line, expected);
    }

    // The text output writes a line's UTF-8 straight into its batch, with
    // its own digits, dates and decimals: each row's bytes are written out
    // here, and are the window's text with its control characters shown.
    void textOutputIsTheShownText_data()
    {
        QTest::addColumn<LogLine>("line");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("expected");
        const QDateTime morning(QDate(2024, 3, 15), QTime(6, 30, 5), Qt::UTC);
        // A lone surrogate cannot be written in UTF-8: it becomes "?".
        const QString hostile = QStringLiteral("a\x02"
                                               "b\x03"
                                               "c\x1b[2J\x7f\u0085\u00e9\u20ac\U0001F600\xd800z");
        const QByteArray shown = "a<STX>b<ETX>c<0x1b>[2J<0x7f><0x85>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80?z";
        const QLocale c = QLocale::c();
        const QLocale persian("fa_IR");
        const QLocale finnish("fi_FI");
        QTest::newRow("room status") << logline::roomStatus(hostile, hostile) << c
                                     << "New Roomstatus at room " + shown + " Status " + shown;
        QTest::newRow("phone charge, C") << logline::phoneCharge(hostile, -1234.5, morning, hostile, -7) << c
                                         << "New Phone Charge on room " + shown
                + " Charge :-1234.5 Date: 2024/03/15 06:30:05 Dialed Number :" + shown + " Posting No :-7";
        QTest::newRow("phone charge, fa_IR") << logline::phoneCharge("204", -1234.5, morning, "0612", 317) << persian
                                             << QByteArray("New Phone Charge on room 204 Charge :-1234\xd9\xab"
                                                           "5 Date: 2024/03/15 06:30:05 Dialed "
                                                           "Number :0612 Posting No :317");
        QTest::newRow("phone charge, fi_FI, exponent")
            << logline::phoneCharge("204", 1234567890123456.0, morning, "0612", 2147483647) << finnish
            << QByteArray("New Phone Charge on room 204 Charge :1,23456789012346E+15 Date: 2024.03.15 06.30.05 "
                          "Dialed Number :0612 Posting No :2147483647");
        QTest::newRow("minibar, fi_FI") << logline::minibarCharge("204", hostile, 2, morning, hostile) << finnish
                                        << "New Minibar Charge on room 204 Article No: " + shown
                + " Amount: 2 Date:2024.03.15 06.30.05 Posting No: " + shown;
        QTest::newRow("wake-up answer") << logline::wakeupAnswer("1", morning, "OK") << c
                                        << QByteArray("Success Wake Up Answer from Room 1 at 2024/03/15 06:30:05");
        QTest::newRow("a time with a zone, fi_FI")
            << logline::wakeupRequest("1", QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone(3600))) << finnish
            << QByteArray("Wake Up Request from Room 1 at 2024.03.31 02.30.00");
        QTest::newRow("before 1970") << logline::wakeupCancel(
            "1", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC))
                                     << c << QByteArray("Cancel of Wake Up Request from Room 1 at 1969/12/31 23:59:59");
        QTest::newRow("year 10000") << logline::wakeupCancel("1", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC))
                                    << c << QByteArray("Cancel of Wake Up Request from Room 1 at 10000/01/01 00:00:00");
        QTest::newRow("declared") << logline::linkDeclared(hostile, "2", {"GI", hostile}) << c
                                  << "Interface " + shown + " 2 declared: GI, " + shown;
        // Far more than the room reserved ahead for a line: the batch grows as the value needs.
        const QString longValue = QString(60'000, u'x') + hostile + QString(20'000, QChar(0xe9));
        QTest::newRow("a value of 100 KB") << logline::roomStatus(longValue, "2") << c
                                           << "New Roomstatus at room " + QByteArray(60'000, 'x') + shown
                + QByteArray("\xc3\xa9").repeated(20'000) + " Status 2";
    }

    void textOutputIsTheShownText()
    {
        QFETCH(LogLine, line);
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, expected);
        QByteArray written = "before\n";
        line.appendTo(written, LineForms(locale));
        QCOMPARE(written, "before\n" + expected);
        QCOMPARE(written, "before\n" + vantrel::showControls(line.text(locale)).toUtf8());
    }

    // A line of one of several links names it before its text, which the
    // window and the scripts' expectations see as it is.
    void lineOfOneLinkNamesIt()
    {
        LogLine line = logline::linkEnded();
        line.link = "vm";
        QByteArray written;
        line.appendTo(written, LineForms(QLocale::c()));
        QCOMPARE(written, QByteArray("[vm] End of communication"));
        QCOMPARE(line.text(QLocale::c()), QStringLiteral("End of communication"));
    }

    // A record is text, not a pattern: its "%2" stays as it came.
    void recordsAreNotPatterns()
    {
        QCOMPARE(recordHeldLine("XL|%2|%1|", 1), QStringLiteral("Waiting for the link: XL|%2|%1| (1 held)"));
        QCOMPARE(recordRefusedLine("XL|%1|", "%2"), QStringLiteral("Not sent: XL|%1| - %2"));
    }
};

QTEST_APPLESS_MAIN(TestLogLines)
#include "tst_loglines.moc"
