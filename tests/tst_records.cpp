#include "classic/records.h"

#include <QTest>

using namespace vantrel;

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void linkAlive_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("evening") << QDateTime(QDate(2024, 3, 15), QTime(18, 30, 5)) << "LA|DA240315|TI183005|";
        QTest::newRow("midnight, leading zeros")
            << QDateTime(QDate(2009, 1, 2), QTime(0, 0, 0)) << "LA|DA090102|TI000000|";
    }

    void linkAlive()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(records::linkAlive(now), expected);
    }
};

QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
