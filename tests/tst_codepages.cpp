/*
 * Checks a character codec in both directions: text to bytes, bytes to text, and the lookup of a
 * codec by its name. Qt Test runs each slot ending in _data first and then calls the slot of the
 * same stem once per row, so a row carries its input and its expected result. The column names in
 * the data slot must match the QFETCH names in the test slot, and the values must be streamed in
 * column order. The tests share no state; each call obtains its own codec, and the last test uses
 * a default-constructed one instead of a lookup.
 */
#include "wire/wirecodec.h"

#include <QTest>

using namespace vantrel;

// The code pages of the wire.
class TestCodePages : public QObject
{
    Q_OBJECT

private slots:
    void codecEncode_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QString umlauts = "Müller Köln Straße";
        // The middle character lies above U+FFFF, so this string holds four UTF-16 units for three
        // characters. The rows using it expect "a?b": one question mark for the surrogate pair,
        // not one for each half.
        const QString rocket = QString::fromUcs4(U"a\U0001F680b");
        // The literal is split before the final "e" because a hex escape takes every hex digit
        // that follows; "\xdfe" would be read as one oversized escape. The other split literals
        // here are divided for the same reason.
        QTest::newRow("latin1 umlauts") << "ISO-8859-1" << umlauts
                                        << QByteArray("M\xfcller K\xf6ln Stra\xdf"
                                                      "e");
        QTest::newRow("cp850 umlauts") << "CP850" << umlauts
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e");
        QTest::newRow("cp437 umlauts") << "cp437" << umlauts
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e");
        QTest::newRow("cp1252 euro") << "windows-1252" << QString("5 €") << QByteArray("5 \x80");
        QTest::newRow("utf-8") << "UTF-8" << QString("Kö €") << QByteArray("K\xc3\xb6 \xe2\x82\xac");
        QTest::newRow("latin1 cannot hold the euro") << "latin1" << QString("5 € ü") << QByteArray("5 ? \xfc");
        // Two characters that don't fit give two question marks, so replacements are counted per
        // character and a run of them isn't merged.
        QTest::newRow("cp850 cannot hold the euro") << "CP850" << QString("5 €€") << QByteArray("5 ??");
        QTest::newRow("latin1, outside the BMP") << "ISO8859-1" << rocket << QByteArray("a?b");
        QTest::newRow("cp850, outside the BMP") << "CP850" << rocket << QByteArray("a?b");
        QTest::newRow("utf-8, outside the BMP") << "UTF-8" << rocket
                                                << QByteArray("a\xf0\x9f\x9a\x80"
                                                              "b");
        // A high surrogate with no partner becomes one question mark, and the "x" after it must
        // survive: the encoder may not swallow the next unit as the missing half. The row after
        // this one does the same with a low surrogate that comes first.
        QTest::newRow("latin1, lone surrogate") << "latin1" << QString(QChar(0xd800)) + "x" << QByteArray("?x");
        QTest::newRow("cp850, lone surrogate") << "CP850" << QString(QChar(0xdc00)) + "x" << QByteArray("?x");
        QTest::newRow("control characters pass") << "CP850" << QString("\x02LS|\x03") << QByteArray("\x02LS|\x03");
    }

    void codecEncode()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto codec = WireCodec::forName(codePage);
        // QVERIFY leaves the test function on failure, so a name that finds no codec is reported
        // here and never dereferenced below.
        QVERIFY(codec);
        QCOMPARE(codec->encode(text), bytes);
    }

    void codecDecode_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString replacement(QChar::ReplacementCharacter);
        QTest::newRow("latin1") << "ISO-8859-1" << QByteArray("M\xfcller") << QString("Müller");
        QTest::newRow("cp850 umlauts") << "CP850"
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e")
                                       << QString("Müller Köln Straße");
        QTest::newRow("cp437 box") << "CP437" << QByteArray("\xc9\xcd") << QString("╔═");
        QTest::newRow("cp1252 euro") << "CP1252" << QByteArray("5 \x80") << QString("5 €");
        // An undefined byte turns into one U+FFFD and decoding goes on, so the "z" behind it is
        // still read.
        QTest::newRow("cp1252, a byte it leaves undefined")
            << "CP1252" << QByteArray("a\x81z") << "a" + replacement + "z";
        QTest::newRow("utf-8") << "utf8" << QByteArray("K\xc3\xb6") << QString("Kö");
        QTest::newRow("utf-8, stray byte shown") << "UTF-8" << QByteArray("a\xffz") << "a" + replacement + "z";
        // The lead byte 0xc3 waits for a second byte that never comes. The input of one call
        // counts as complete, so the unfinished character shows up as U+FFFD instead of being
        // dropped.
        QTest::newRow("utf-8, cut at the end") << "UTF-8" << QByteArray("a\xc3") << "a" + replacement;
        // Multi-byte code pages through iconv: whole, and cut at the end.
        QTest::newRow("cp932, trail byte 0x7c") << "CP932" << QByteArray("RN\x83\x7c|") << QString("RNポ|");
        QTest::newRow("cp932, cut at the end") << "CP932" << QByteArray("a\x83") << "a" + replacement;
        QTest::newRow("gb18030, four bytes") << "GB18030" << QByteArray("\x81\x30\x81\x30") << QString("\u0080");
        // Three bytes of an unfinished four-byte character give one replacement character, not
        // three.
        QTest::newRow("gb18030, cut after three") << "GB18030" << QByteArray("a\x81\x30\x81") << "a" + replacement;
        QTest::newRow("nothing") << "CP850" << QByteArray() << QString();
    }

    void codecDecode()
    {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const auto codec = WireCodec::forName(codePage);
        QVERIFY(codec);
        QCOMPARE(codec->decode(bytes), text);
    }

    // Names are matched without regard to case or surrounding blanks, and the codec reports one
    // settled spelling: both "latin1" and " iso-8859-1 " come back as "ISO-8859-1".
    void codecNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // empty: not taken
        QTest::addColumn<bool>("asciiApart"); // no ASCII byte inside a character
        QTest::newRow("latin1") << "latin1"
                                << "ISO-8859-1" << true;
        QTest::newRow("iso with blanks") << " iso-8859-1 "
                                         << "ISO-8859-1" << true;
        QTest::newRow("utf8") << "Utf8"
                              << "UTF-8" << true;
        QTest::newRow("cp850") << "cp850"
                               << "CP850" << true;
        QTest::newRow("cp437, its controls as pictures") << "CP437"
                                                         << "CP437" << true;
        QTest::newRow("windows-1252") << "Windows-1252"
                                      << "WINDOWS-1252" << true;
        // Since the bytes of a multi-byte character are all 0x80 or above, a search for an ASCII
        // byte such as "|" can't hit the middle of one. That is why a multi-byte code page can
        // still expect true here.
        QTest::newRow("euc-jp: every byte of a character high") << "EUC-JP"
                                                                << "EUC-JP" << true;
        QTest::newRow("cp932: 0x7c as a trail byte") << "CP932"
                                                     << "CP932" << false;
        QTest::newRow("big5") << "BIG5"
                              << "BIG5" << false;
        QTest::newRow("gbk") << "GBK"
                             << "GBK" << false;
        QTest::newRow("gb18030") << "GB18030"
                                 << "GB18030" << false;
        // After an escape sequence, this encoding writes two-byte characters with values from the
        // ASCII range, so a byte that looks like ASCII may be half a character.
        QTest::newRow("iso-2022-jp: ESC shifts") << "ISO-2022-JP"
                                                 << "ISO-2022-JP" << false;
        // From this row on the name is refused. The true in the last column is a mere filler, as
        // the test doesn't compare it without a codec.
        QTest::newRow("unknown") << "CP9999"
                                 << "" << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        // With iconv, such a suffix changes how characters that don't fit are converted, which
        // would compete with the rule of one "?" each.
        QTest::newRow("iconv options") << "CP850//TRANSLIT"
                                       << "" << true;
        // UTF-16 spends two bytes on an ASCII character, and EBCDIC in the next row gives letters
        // other values ("A" is 0xc1), so neither keeps ASCII text byte for byte.
        QTest::newRow("ASCII changed") << "UTF-16"
                                       << "" << true;
        QTest::newRow("EBCDIC") << "IBM037"
                                << "" << true;
        QTest::newRow("not ASCII") << "CP85ö"
                                   << "" << true;
    }

    void codecNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, asciiApart);
        const auto codec = WireCodec::forName(name);
        // A refused name is mapped to a null QString, which compares equal to the empty "shown"
        // value, so one comparison covers both accepted and refused names.
        QCOMPARE(codec ? codec->name() : QString(), shown);
        if (codec)
            QCOMPARE(codec->keepsAsciiApart(), asciiApart);
    }

    // The wire's code page when none is chosen: every byte is the character
    // of its number, and what ISO 8859-1 cannot hold is one "?".
    void defaultCodecIsLatin1()
    {
        QByteArray everyByte;
        QString everyCharacter;
        // The counter is an int because a char could never reach 256. Where char is signed, values
        // from 128 up become negative bytes, so this also checks that 0xfc decodes to U+00FC
        // without sign extension. Byte 0 is included and must not end the data early.
        for (int b = 0; b < 256; ++b) {
            everyByte.append(char(b));
            everyCharacter.append(QChar(b));
        }
        const WireCodec codec;
        QCOMPARE(codec.decode(everyByte), everyCharacter);
        // Going back must restore all 256 bytes, including 0x80 to 0x9f: here 0x80 pairs with
        // U+0080, whereas windows-1252 puts the euro there.
        QCOMPARE(codec.encode(everyCharacter), everyByte);
        QCOMPARE(codec.encode(u"ü€"), QByteArray("\xfc?"));
        QVERIFY(codec.keepsAsciiApart());
    }
};

// This main creates no application object, so the codecs are exercised without one. The moc output
// is included after it because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestCodePages)
#include "tst_codepages.moc"
