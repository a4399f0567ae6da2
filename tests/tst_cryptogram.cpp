/*
 * Checks the authentication of a link in three steps that share the same vectors.
 * authenticationProblem judges an LD record against a key and the time of the last LS, and returns
 * an empty string or the reason for refusing it. cryptogramOf makes the CG text from a key, an IV
 * and that time. authKeyOf reads a key from its hand-over text and returns either the key's bytes
 * or a problem.
 */
#include "standard/cryptogram.h"

#include <QTest>

using namespace vantrel::standard;

namespace {

// The two known-answer vectors: the standard's own sample, and one of ours
// checked with two AES implementations.
const QByteArray SampleKey = QByteArray::fromHex("1950e956797aa989534174096715dd6f");
// After the prefix come two Base64 texts run together, the IV and then the ciphertext. Each has
// its own padding, so == also appears in the middle.
const QString SampleCryptogram = "FidCryptAB;3k57hsoHm04fGEyaA3+UVw==oNTebC0J36LY8GV9azyhzw==";
const QByteArray OurKey = QByteArray::fromHex("8c2f4a9e13d07b65e1f04a3c9d2b7e58");
// The IV is fixed so that the result of cryptogramOf can be compared exactly. Its Base64 form is
// the first part of OurCryptogram.
const QByteArray OurIv = QByteArray::fromHex("5a1e93c07d4b28f6a0c3e715b94d6228");
const QString OurCryptogram = "FidCryptAB;Wh6TwH1LKPagw+cVuU1iKA==sF0mFLb6riuwpstWBBOa8A==";

} // namespace

// The cryptogram of connection authentication: the key's hand-over text,
// and the check of an LD's RT and CG against the key and the last LS.
class TestCryptogram : public QObject
{
    Q_OBJECT

private slots:
    void check_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("ld");
        QTest::addColumn<QString>("lastStart");
        QTest::addColumn<QString>("problem"); // empty: authentic

        // The LD's own time, 102203, is two seconds after the LS. It is the time of the LS that
        // the cryptogram has to hold.
        QTest::newRow("the standard's sample")
            << SampleKey << "LD|DA170831|TI102203|IFPB|V#1.0|RT4|CG" + SampleCryptogram + "|"
            << "170831102201"
            << "";
        QTest::newRow("our vector, the LD as an interface sends it")
            << OurKey << "LD|DA250314|TI091502|V#3.1|IFPB|RT4|CG" + OurCryptogram + "|"
            << "250314091500"
            << "";
        // RT need not be 4: a number of 1 or more passes, here 183.
        QTest::newRow("RT of several bits") << OurKey << "LD|IFPB|RT183|CG" + OurCryptogram + "|"
                                            << "250314091500"
                                            << "";
        // Decryption cannot tell a wrong key directly. It shows in the padding of the decrypted
        // text, which is why the message speaks of both.
        QTest::newRow("a wrong key") << SampleKey << "LD|IFPB|RT4|CG" + OurCryptogram + "|"
                                     << "250314091500"
                                     << "bad padding: CG was not made with the key set for this link";
        // The standard's failing sample: the padding does not read with its key.
        QTest::newRow("bad padding") << SampleKey
                                     << "LD|IFPB|RT4|CGFidCryptAB;wrs43icYcDOz0+7U+hsoug==8fLwUEOfzfhDv9yg4z0lhw==|"
                                     << "170719134041"
                                     << "bad padding: CG was not made with the key set for this link";
        // Key and padding are right, but the decrypted time is one second off. Equality is
        // required, with no tolerance.
        QTest::newRow("a cryptogram for another LS")
            << OurKey << "LD|IFPB|RT4|CG" + OurCryptogram + "|"
            << "250314091501"
            << "another date and time: CG holds 250314091500, the bench's last LS was 250314091501";
        QTest::newRow("no CG") << OurKey << "LD|IFPB|V#3.1|RT4|"
                               << "250314091500"
                               << "no CG in the LD";
        // A PMS with a key stops at an LD without RT, even with a CG in it.
        QTest::newRow("no RT") << OurKey << "LD|IFPB|CG" + OurCryptogram + "|"
                               << "250314091500"
                               << "no RT in the LD";
        QTest::newRow("RT0") << OurKey << "LD|IFPB|RT0|CG" + OurCryptogram + "|"
                             << "250314091500"
                             << "RT \"0\" is not a number of 1 or more";
        QTest::newRow("not FidCryptAB") << OurKey << "LD|IFPB|RT4|CGFidCrypt0S;Wh6TwH1LKPagw+cVuU1iKA==|"
                                        << "250314091500"
                                        << "CG does not start with FidCryptAB;";
        // The * is outside the Base64 alphabet and spoils the second part, while the IV before it
        // is good.
        QTest::newRow("not Base64") << OurKey
                                    << "LD|IFPB|RT4|CGFidCryptAB;Wh6TwH1LKPagw+cVuU1iKA==sF0mFLb6riuw*stWBBOa8A==|"
                                    << "250314091500"
                                    << "CG is not Base64 (FidCryptAB;, the IV and the ciphertext, each in Base64)";
        QTest::newRow("the IV alone") << OurKey << "LD|IFPB|RT4|CGFidCryptAB;Wh6TwH1LKPagw+cVuU1iKA==|"
                                      << "250314091500"
                                      << "CG is not Base64 (FidCryptAB;, the IV and the ciphertext, each in Base64)";
        // Twelve characters of valid Base64 give 9 bytes, which is not a multiple of the 16-byte
        // block, so this gets another message than text that cannot be decoded.
        QTest::newRow("a ciphertext of no whole block")
            << OurKey << "LD|IFPB|RT4|CGFidCryptAB;Wh6TwH1LKPagw+cVuU1iKA==sF0mFLb6riuw|"
            << "250314091500"
            << "CG is not Base64 of a 16-byte IV and whole 16-byte blocks";
    }
    // An accepted LD and a refused one go through the same comparison, since success is the empty
    // string.
    void check()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, ld);
        QFETCH(QString, lastStart);
        QFETCH(QString, problem);
        QCOMPARE(authenticationProblem(key, RecordFields::of(ld), lastStart), problem);
    }

    // What a test peer sends is what the standard's vector holds, so the
    // bench is tested against the vector and not against itself.
    void cryptogramOfTheVector() { QCOMPARE(cryptogramOf(OurKey, OurIv, u"250314091500"), OurCryptogram); }

    // A row gives either a key or a problem; an empty key marks a row that expects a refusal.
    void keyText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key"); // empty: refused with problem
        QTest::addColumn<QString>("problem");
        QTest::newRow("hand-over text") << QByteArray("FidCrypt0S|jC9KnhPQe2Xh8Eo8nSt+WA==") << OurKey << "";
        // Both | and ; are accepted between the prefix and the Base64.
        QTest::newRow("hand-over text with ;") << QByteArray("FidCrypt0S;jC9KnhPQe2Xh8Eo8nSt+WA==") << OurKey << "";
        QTest::newRow("the Base64 alone") << QByteArray("GVDpVnl6qYlTQXQJZxXdbw==") << SampleKey << "";
        QTest::newRow("a line end is not part of it")
            << QByteArray("FidCrypt0S|GVDpVnl6qYlTQXQJZxXdbw==\r\n") << SampleKey << "";
        // Twenty Base64 characters without padding decode to 15 bytes, so the text is readable and
        // the length is what gets refused.
        QTest::newRow("15 bytes") << QByteArray("FidCrypt0S|GVDpVnl6qYlTQXQJZxXd") << QByteArray()
                                  << "the key is 15 bytes, not the 16 of an AES-128 key";
        QTest::newRow("an AES-256 key") << QByteArray(32, 'k').toBase64() << QByteArray()
                                        << "the key is 32 bytes, not the 16 of an AES-128 key";
        QTest::newRow("not Base64") << QByteArray("FidCrypt0S|not a key!") << QByteArray()
                                    << "the key is not Base64 (FidCrypt0S| and the key in Base64, or the Base64 alone)";
        // Empty text is reported as not Base64 and not as a key of 0 bytes.
        QTest::newRow("empty") << QByteArray() << QByteArray()
                               << "the key is not Base64 (FidCrypt0S| and the key in Base64, or the Base64 alone)";
    }
    void keyText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QString, problem);
        // The result is a variant. Asking it for the alternative it does not hold throws
        // std::bad_variant_access, so a key where a problem was expected, or the reverse, cannot
        // pass.
        const auto read = authKeyOf(text);
        if (key.isEmpty())
            QCOMPARE(std::get<QString>(read), problem);
        else
            QCOMPARE(std::get<QByteArray>(read), key);
    }
};

// Runs the tests without creating an application object; the calls made here work on plain data
// and need no event loop.
QTEST_APPLESS_MAIN(TestCryptogram)
#include "tst_cryptogram.moc"
