#include "control/hotelstore.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The hotel's file: a hotel saved through any series of changes reads back
// as the last one was, and a save writes only what changed.
using namespace vantrel;
using namespace vantrel::standard;

namespace {

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC);
}

// Every field of the hotel, for comparing two in a readable way.
QString shown(const Hotel &hotel)
{
    QStringList lines{QStringLiteral("date %1 audit %2 lastG# %3 lastMI %4")
                          .arg(hotel.businessDate.toString(Qt::ISODate))
                          .arg(hotel.auditRunning)
                          .arg(hotel.lastReservation)
                          .arg(hotel.lastMessage)};
    for (const Guest &g : hotel.guests) {
        lines << QStringLiteral("guest %1 %2 %3 %4 share %5 nopost %6")
                     .arg(g.reservation)
                     .arg(g.room, g.name, g.language)
                     .arg(g.share)
                     .arg(g.noPost);
        for (const FolioItem &item : g.folio)
            lines << QStringLiteral("  item %1 %2 %3 %4 %5")
                         .arg(item.kind)
                         .arg(item.amount)
                         .arg(item.units)
                         .arg(item.postingNo, item.at.toString(Qt::ISODateWithMs));
        for (const Message &m : g.messages)
            lines << QStringLiteral("  message %1 %2 %3 read %4")
                         .arg(m.id)
                         .arg(m.text, m.at.toString(Qt::ISODateWithMs))
                         .arg(m.read);
    }
    for (const Wakeup &w : hotel.wakeups)
        lines << QStringLiteral("wakeup %1 %2").arg(w.room, w.at.toString(Qt::ISODateWithMs));
    QStringList rooms = hotel.equipment.keys();
    rooms.sort();
    for (const QString &room : rooms) {
        const RoomEquipment &e = hotel.equipment[room];
        lines << QStringLiteral("equipment %1 cs %2 dnd %3 lamp %4")
                     .arg(room)
                     .arg(e.classOfService)
                     .arg(e.doNotDisturb)
                     .arg(e.messageLamp);
    }
    return lines.join(u'\n');
}

Hotel smallHotel()
{
    Hotel hotel;
    hotel.businessDate = QDate(2024, 3, 15);
    hotel.lastReservation = 3;
    hotel.lastMessage = 2;
    hotel.guests = {
        Guest{"101", "Quendal", "EA", false, 1, false, {{"charge", 150, 0, "7", at(15, 10, 17)}}, {}, 150},
        Guest{"102",
              QString::fromUtf8("Müller | Søren"),
              "GE",
              true,
              2,
              true,
              {},
              {{1, "Call the desk", at(15, 9), false}, {2, "", QDateTime(), true}}},
        Guest{"103",
              "Ilse",
              "FR",
              false,
              3,
              false,
              {{"pulses", 30, 12, "", QDateTime()}, {"minibar", 1275, 3, "0042", at(15, 23, 59)}},
              {},
              1305},
    };
    hotel.wakeups = {{"101", at(16, 7)}, {"103", QDateTime()}};
    hotel.equipment = {{"101", {2, false, false}}, {"102", {0, true, true}}};
    return hotel;
}

using Change = std::function<void(Hotel &)>;

} // namespace

class TestHotelStore : public QObject
{
    Q_OBJECT

private slots:
    // Each row: changes made one after the other to the small hotel, each
    // saved; the file then reads back as the hotel was at the end.
    void readsBackWhatWasSaved_data()
    {
        QTest::addColumn<QList<Change>>("changes");
        QTest::newRow("the small hotel as it is") << QList<Change>{[](Hotel &) {}};
        QTest::newRow("an empty hotel") << QList<Change>{[](Hotel &h) { h = Hotel{}; }};
        QTest::newRow("a posting booked, then another")
            << QList<Change>{[](Hotel &h) {
                                 h.guests[0].book({"duration", 0, 65, "8", at(15, 11)});
                             },
                             [](Hotel &h) {
                                 h.guests[0].book({"charge", 225, 0, "9", at(15, 12)});
                             }};
        QTest::newRow("a posting without a posting number") << QList<Change>{[](Hotel &h) {
            h.guests[0].book({"charge", 150, 0, QString(), at(15, 11)});
        }};
        QTest::newRow("a folio that changed in the middle")
            << QList<Change>{[](Hotel &h) { h.guests[2].folio[0].amount = 40; }};
        QTest::newRow("a folio emptied") << QList<Change>{[](Hotel &h) { h.guests[2].folio.clear(); }};
        QTest::newRow("check-out in the middle, then a check-in")
            << QList<Change>{[](Hotel &h) { h.guests.removeAt(1); },
                             [](Hotel &h) {
                                 h.guests.append(Guest{"102", "Vey", "IT", false, ++h.lastReservation, false, {}, {}});
                             }};
        QTest::newRow("every guest gone") << QList<Change>{[](Hotel &h) { h.guests.clear(); }};
        QTest::newRow("the order of the guests changed")
            << QList<Change>{[](Hotel &h) { h.guests.move(2, 0); }, [](Hotel &h) { h.guests.move(1, 2); }};
        QTest::newRow("room change, name change, no-post off") << QList<Change>{[](Hotel &h) {
            h.guests[0].room = "201";
            h.guests[1].name = "Vey";
            h.guests[1].noPost = false;
            h.guests[1].share = false;
        }};
        QTest::newRow("a message read, one deleted, one left") << QList<Change>{
            [](Hotel &h) { h.guests[1].messages[0].read = true; }, [](Hotel &h) { h.guests[1].messages.removeAt(1); },
            [](Hotel &h) {
                h.guests[0].messages.append({++h.lastMessage, "Fax at the desk", at(15, 14), false});
            }};
        QTest::newRow("wake-ups answered and asked for") << QList<Change>{[](Hotel &h) { h.wakeups.removeFirst(); },
                                                                          [](Hotel &h) {
                                                                              h.wakeups.append({"102", at(17, 6, 30)});
                                                                          }};
        QTest::newRow("a wake-up before the others, one from the middle gone")
            << QList<Change>{[](Hotel &h) {
                                 h.wakeups.prepend({"102", at(16, 6)});
                             },
                             [](Hotel &h) {
                                 h.wakeups.append({"103", at(16, 8)});
                             },
                             [](Hotel &h) { h.wakeups.removeAt(2); }};
        QTest::newRow("equipment set, changed and gone") << QList<Change>{
            [](Hotel &h) {
                h.equipment["103"] = {3, false, false};
            },
            [](Hotel &h) { h.equipment["101"].messageLamp = true; }, [](Hotel &h) { h.equipment.remove("102"); }};
        QTest::newRow("night audit, then the next day") << QList<Change>{[](Hotel &h) { h.auditRunning = true; },
                                                                         [](Hotel &h) {
                                                                             h.auditRunning = false;
                                                                             h.businessDate = h.businessDate.addDays(1);
                                                                         }};
        QTest::newRow("no business date") << QList<Change>{[](Hotel &h) { h.businessDate = QDate(); }};
    }
    void readsBackWhatWasSaved()
    {
        QFETCH(QList<Change>, changes);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        Hotel hotel = smallHotel();
        {
            QString problem;
            auto store = HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            QVERIFY(store->save(hotel));
            for (const Change &change : changes) {
                change(hotel);
                QVERIFY2(store->save(hotel), qPrintable(store->problem()));
            }
        }
        QString problem;
        const auto reopened = HotelStore::open(path, &problem);
        QVERIFY2(reopened, qPrintable(problem));
        QCOMPARE(shown(reopened->load()), shown(hotel));
    }

    // A flood of postings to one guest of a large hotel costs a row each,
    // not the hotel; an unchanged hotel costs nothing.
    void writesOnlyWhatChanged()
    {
        QTemporaryDir dir;
        QString problem;
        auto store = HotelStore::open(dir.filePath("hotel.db"), &problem);
        QVERIFY2(store, qPrintable(problem));
        Hotel hotel;
        for (int i = 1; i <= 1000; ++i)
            hotel.guests.append(
                Guest{QString::number(i), "Guest", "EA", false, i, false, {{"charge", 1, 0, "", at(15, 10)}}, {}});
        hotel.lastReservation = 1000;
        QVERIFY(store->save(hotel));
        const qint64 afterFirst = store->rowsWritten();
        QCOMPARE(afterFirst, 2001); // guests, their items and the hotel's row

        QVERIFY(store->save(hotel));
        QCOMPARE(store->rowsWritten(), afterFirst);

        for (int i = 0; i < 10; ++i)
            hotel.guests[500].book({"charge", 50, 0, QString::number(i), at(15, 11)});
        hotel.guests.removeAt(10); // its row and those of its folio and messages
        QVERIFY(store->save(hotel));
        QCOMPARE(store->rowsWritten(), afterFirst + 10 + 3);
    }
};

QTEST_GUILESS_MAIN(TestHotelStore)
#include "tst_hotelstore.moc"
