/*
 * Checks that the hotel store keeps a whole hotel in a database file and gives it back unchanged.
 * The tests build a small sample hotel, save it, alter the hotel or the file behind the store's
 * back, open the file again and compare. Hotels are compared as text, one line per record, so a
 * failure shows the differing values. Damage from outside is done with raw SQL on a second
 * connection, or with plain writes to the file. The test methods work in temporary folders of
 * their own, so none depends on what another left behind or on the order they run in.
 */
#include "control/hotelstore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// The hotel's file: a hotel saved through any series of changes reads back
// as the last one was, and a save writes only what changed.
using namespace vantrel;
using namespace vantrel::standard;

namespace {

// Gives a moment in March 2024, so at(15, 10, 17) is 10:17 on the 15th. The days fit the hotel's
// business date of 15 March.
QDateTime at(int day, int hour, int minute = 0)
{
    // UTC is fixed so that the moments, and the text they are compared as, do not vary with the
    // time zone of the machine.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC);
}

// Every field of the hotel, for comparing two in a readable way.
QString shown(const Hotel &hotel)
{
    // Booleans print as 0 or 1. The two counters are compared as well, because new reservations
    // and messages take their numbers from them.
    QStringList lines{QStringLiteral("date %1 audit %2 lastG# %3 lastMI %4")
                          .arg(hotel.businessDate.toString(Qt::ISODate))
                          .arg(hotel.auditRunning)
                          .arg(hotel.lastReservation)
                          .arg(hotel.lastMessage)};
    for (const Guest &g : hotel.guests) {
        // Passing the room, name and language in one arg call fills %2 to %4 in a single pass, so
        // a percent sign in the room cannot be taken for the place of the name.
        lines << QStringLiteral("guest %1 %2 %3 %4 share %5 nopost %6")
                     .arg(g.reservation)
                     .arg(g.room, g.name, g.language)
                     .arg(g.share)
                     .arg(g.noPost);
        for (auto it = g.data.cbegin(); it != g.data.cend(); ++it)
            lines << QStringLiteral("  data %1 %2").arg(it.key(), it.value());
        // A guest without a locator gives no line at all, so a locator that comes back empty
        // instead of absent would show as a difference.
        if (g.locator)
            lines << QStringLiteral("  locator %1 until %2").arg(g.locator->text, g.locator->until.toString(Qt::ISODate));
        // Either of the two is enough for a line, so a number without a PIN is compared too.
        if (!g.virtualNumber.isEmpty() || !g.virtualPin.isEmpty())
            lines << QStringLiteral("  virtual number %1 PIN %2").arg(g.virtualNumber, g.virtualPin);
        // Items are listed in the order of the folio, so that order is compared as well. A missing
        // posting number prints as "none", which keeps it apart from posting number 0.
        for (const FolioItem &item : g.folio)
            lines << QStringLiteral("  item %1 %2 %3 %4 %5 text %6")
                         .arg(item.kind)
                         .arg(item.amount)
                         .arg(item.units)
                         .arg(item.postingNo ? QString::number(*item.postingNo) : QStringLiteral("none"),
                              item.at.toString(Qt::ISODateWithMs), item.text);
        for (const Message &m : g.messages)
            lines << QStringLiteral("  message %1 %2 %3 read %4")
                         .arg(m.id)
                         .arg(m.text, m.at.toString(Qt::ISODateWithMs))
                         .arg(m.read);
    }
    // Wake-ups are not sorted here: their order in the list is part of what has to come back.
    for (const Wakeup &w : hotel.wakeups)
        lines << QStringLiteral("wakeup %1 %2").arg(w.room, w.at.toString(Qt::ISODateWithMs));
    QStringList rooms = hotel.equipment.keys();
    // Equipment, known rooms and keyed rooms are sorted before printing, so two equal hotels give
    // the same text whatever order their containers hand the entries out in.
    rooms.sort();
    for (const QString &room : rooms) {
        const RoomEquipment &e = hotel.equipment[room];
        lines << QStringLiteral("equipment %1 cs %2 dnd %3 lamp %4")
                     .arg(room)
                     .arg(e.classOfService)
                     .arg(e.doNotDisturb)
                     .arg(e.messageLamp);
    }
    QStringList known = hotel.rooms.values();
    known.sort();
    lines << QStringLiteral("rooms %1").arg(known.join(u','));
    QStringList keyed = hotel.keys.keys();
    keyed.sort();
    for (const QString &room : keyed) {
        // The keys of one room stay in list order. A room whose list is empty gives no line and so
        // compares equal to a room that has no entry.
        for (const Key &key : hotel.keys[room])
            lines << QStringLiteral("key %1 %2 G# %3 at %4/%5 %6")
                         .arg(room, key.type)
                         .arg(key.reservation)
                         .arg(key.encoder, key.station, key.made.toString(Qt::ISODateWithMs));
    }
    return lines.join(u'\n');
}

// The hotel most tests start from. Its values are chosen for the edges: quotes and non-ASCII
// letters in a name, a posting without a number or moment, an empty message, a wake-up without a
// moment. Tests reach the guests by index, so guests[0] is G# 1 and guests[2] is G# 3; adding or
// reordering guests here changes what those tests do.
Hotel smallHotel()
{
    Hotel hotel;
    hotel.businessDate = QDate(2024, 3, 15);
    // The counters equal the highest G# and the highest message id in use. The rows that lower
    // them by one in the file rely on this: with last_reservation 2, G# 3 is already above it.
    hotel.lastReservation = 3;
    hotel.lastMessage = 2;
    // The number that closes the first and third guest is the sum of their folio amounts: 150 for
    // the one item, and 30 + 1275 = 1305 for the two. Keep them in step when an amount changes.
    hotel.guests = {
        Guest{
            "101", "Quendal", "EA", false, 1, false, {{"charge", 150, 0, 7, at(15, 10, 17), "Room service"}}, {}, 150},
        Guest{"102",
              QString::fromUtf8("O'Brien \"Søren\" Müller"),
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
              {{"pulses", 30, 12, std::nullopt, QDateTime(), {}},
               {"minibar", 1275, 3, 42, at(15, 23, 59), "Minibar 310"}},
              {},
              1305},
    };
    // The second guest is left without data on purpose, so a later change can give it a first
    // field.
    hotel.guests[0].data = {{"GA", "240315"}, {"GD", "240318"}, {"GV", "2"}, {"A3", "Late arrival"}};
    hotel.guests[2].data = {{"GA", "240314"}, {"GD", "240316"}};
    hotel.guests[0].virtualNumber = "4500";
    hotel.guests[0].virtualPin = "3861";
    // This guest has a virtual number but no PIN, so the two must be kept independently of each
    // other.
    hotel.guests[2].virtualNumber = "4502";
    hotel.wakeups = {{"101", at(16, 7)}, {"103", QDateTime()}};
    hotel.equipment = {{"101", {2, false, false}}, {"102", {0, true, true}}};
    return hotel;
}

using Change = std::function<void(Hotel &)>;

// Runs SQL on the file as another program would; false and the reason
// in problem when a statement fails.
bool runSql(const QString &path, const QStringList &statements, QString *problem)
{
    bool done = true;
    {
        // The connection has a name of its own, so it neither replaces the default connection nor
        // meets one that a store has open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        db.setDatabaseName(path);
        done = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // After a failed statement the rest are skipped, so problem keeps the first reason.
            // What ran before it stays in the file unless the statements themselves open a
            // transaction.
            if (done && !query.exec(statement)) {
                *problem = statement + QStringLiteral(": ") + query.lastError().text();
                done = false;
            }
        }
    }
    // Qt wants no database or query object left on a connection when it is removed. The inner
    // block ends both before this line.
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    return done;
}

// Gives the raw bytes, for checking that a file was not touched. A file that cannot be opened
// gives an empty array, the same as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot it is named after, which then runs once per row. The QVERIFY and QCOMPARE macros return
// from the method on failure, so anything that must be put back has to be put back before them.
class TestHotelStore : public QObject
{
    Q_OBJECT

private slots:
    // Each row: changes made one after the other to the small hotel, each
    // saved; the file then reads back as the hotel was at the end.
    void readsBackWhatWasSaved_data()
    {
        QTest::addColumn<QList<Change>>("changes");
        // The change does nothing, so the second save meets a hotel equal to the one already
        // saved.
        QTest::newRow("the small hotel as it is") << QList<Change>{[](Hotel &) {}};
        // Everything goes at once: guests with all that hangs on them, wake-ups, equipment, the
        // date and both counters.
        QTest::newRow("an empty hotel") << QList<Change>{[](Hotel &h) { h = Hotel{}; }};
        QTest::newRow("a posting booked, then another")
            << QList<Change>{[](Hotel &h) {
                                 h.guests[0].book({"duration", 0, 65, 8, at(15, 11), {}});
                             },
                             [](Hotel &h) {
                                 h.guests[0].book({"charge", 225, 0, 9, at(15, 12), {}});
                             }};
        QTest::newRow("a posting without a posting number") << QList<Change>{[](Hotel &h) {
            h.guests[0].book({"charge", 150, 0, std::nullopt, at(15, 11), {}});
        }};
        // The first of two items changes from 30 to 40 while the last stays as it is. A save that
        // only looked for items added at the end would miss it.
        QTest::newRow("a folio that changed in the middle")
            << QList<Change>{[](Hotel &h) { h.guests[2].folio[0].amount = 40; }};
        QTest::newRow("a folio emptied") << QList<Change>{[](Hotel &h) { h.guests[2].folio.clear(); }};
        // G# 2 leaves from between G# 1 and G# 3, taking its messages along. The newcomer gets G#
        // 4 from the counter but the same room 102, so the room cannot stand for the guest.
        QTest::newRow("check-out in the middle, then a check-in")
            << QList<Change>{[](Hotel &h) { h.guests.removeAt(1); },
                             [](Hotel &h) {
                                 h.guests.append(Guest{"102", "Vey", "IT", false, ++h.lastReservation, false, {}, {}});
                             }};
        QTest::newRow("every guest gone") << QList<Change>{[](Hotel &h) { h.guests.clear(); }};
        // By G#, the order goes from 1, 2, 3 to 3, 1, 2 and then to 3, 2, 1. No guest's own fields
        // change, so the file has to keep the order itself.
        QTest::newRow("the order of the guests changed")
            << QList<Change>{[](Hotel &h) { h.guests.move(2, 0); }, [](Hotel &h) { h.guests.move(1, 2); }};
        QTest::newRow("room change, name change, no-post off") << QList<Change>{[](Hotel &h) {
            h.guests[0].room = "201";
            h.guests[1].name = "Vey";
            h.guests[1].noPost = false;
            h.guests[1].share = false;
        }};
        // Each field of a guest alone, so that none is left out of the row's update.
        QTest::newRow("no-post alone") << QList<Change>{[](Hotel &h) { h.guests[0].noPost = true; }};
        QTest::newRow("share alone") << QList<Change>{[](Hotel &h) { h.guests[2].share = true; }};
        QTest::newRow("language alone") << QList<Change>{[](Hotel &h) { h.guests[1].language = "IT"; }};
        // One step covers a changed value, a removed field and a first field for a guest that had
        // none. The next step empties the data of a guest that stays.
        QTest::newRow("guest data changed, one field gone, then all")
            << QList<Change>{[](Hotel &h) {
                                 h.guests[0].data["GV"] = "5";
                                 h.guests[0].data.remove("A3");
                                 h.guests[1].data["G+"] = "P 17";
                             },
                             [](Hotel &h) { h.guests[2].data.clear(); }};
        // The deleted message has id 2, the highest so far. The new one still gets 3, because the
        // counter goes on from lastMessage and not from the messages left.
        QTest::newRow("a message read, one deleted, one left") << QList<Change>{
            [](Hotel &h) { h.guests[1].messages[0].read = true; }, [](Hotel &h) { h.guests[1].messages.removeAt(1); },
            [](Hotel &h) {
                h.guests[0].messages.append({++h.lastMessage, "Fax at the desk", at(15, 14), false});
            }};
        QTest::newRow("wake-ups answered and asked for") << QList<Change>{[](Hotel &h) { h.wakeups.removeFirst(); },
                                                                          [](Hotel &h) {
                                                                              h.wakeups.append({"102", at(17, 6, 30)});
                                                                          }};
        // After the second step room 103 has two wake-ups, one without a moment and one at 8:00,
        // so a room does not identify a wake-up. Index 2 is the one without a moment; 102, 101 and
        // 103 at 8:00 remain, in that order.
        QTest::newRow("a wake-up before the others, one from the middle gone")
            << QList<Change>{[](Hotel &h) {
                                 h.wakeups.prepend({"102", at(16, 6)});
                             },
                             [](Hotel &h) {
                                 h.wakeups.append({"103", at(16, 8)});
                             },
                             [](Hotel &h) { h.wakeups.removeAt(2); }};
        // An entry is added, then one changes a single field, then one goes, each in a save of its
        // own.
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
        // The three keys of room 101 move to room 205 together, so the old room's keys must go
        // from the file as the new room's arrive. One key has no moment and one carries G# 0.
        QTest::newRow("keys made, one more, moved and deleted")
            << QList<Change>{[](Hotel &h) {
                                 h.keys["101"] = {{"N", 1, "1", "FD1", at(15, 14)}, {"D", 1, "1", "FD2", QDateTime()}};
                             },
                             [](Hotel &h) {
                                 h.keys["101"].append({"O", 0, "2", "FD1", at(15, 15)});
                             },
                             [](Hotel &h) {
                                 h.keys["205"] = h.keys.take("101");
                                 h.keys["103"] = {{"N", 3, "1", "FD1", at(15, 16)}};
                             },
                             [](Hotel &h) { h.keys.remove("103"); }};
        // The steps replace a locator, add one, and end one while its guest stays. The last step
        // removes G# 3 with its locator still set, which must not stay behind in the file.
        QTest::newRow("locators set, changed, ended, and gone with their guest")
            << QList<Change>{[](Hotel &h) {
                                 h.guests[0].locator = Locator{"Pool bar", at(15, 16)};
                                 h.guests[2].locator = Locator{"Spa", at(15, 18)};
                             },
                             [](Hotel &h) {
                                 h.guests[0].locator = Locator{"Lobby", at(16, 9)};
                                 h.guests[1].locator = Locator{"Gym", at(15, 20)};
                             },
                             [](Hotel &h) { h.guests[0].locator.reset(); }, [](Hotel &h) { h.guests.removeAt(2); }};
        // The leading zero of "0201" is lost if a room is ever stored as a number. The second step
        // names 101 again beside a room that is new.
        QTest::newRow("rooms known, then more") << QList<Change>{[](Hotel &h) {
                                                                     h.rooms = {"101", "102", "0201"};
                                                                 },
                                                                 [](Hotel &h) {
                                                                     h.addRooms({"202", "101"});
                                                                 }};
        // The number comes first and the PIN in a later save, so the PIN alone must count as a
        // change. The last step clears both for a guest that stays.
        QTest::newRow("a virtual number given, its PIN, then one given back") << QList<Change>{
            [](Hotel &h) { h.guests[1].virtualNumber = "4501"; }, [](Hotel &h) { h.guests[1].virtualPin = "1234"; },
            [](Hotel &h) {
                h.guests[0].virtualNumber.clear();
                h.guests[0].virtualPin.clear();
            }};
    }
    // The first store ends with the inner block, so the hotel compared at the end was read from
    // the file by a store that never saw it in memory.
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
                // Saving after each change, not once at the end, makes every step a difference
                // against the state saved just before.
                QVERIFY2(store->save(hotel), qPrintable(store->problem()));
            }
        }
        QString problem;
        const auto reopened = HotelStore::open(path, &problem);
        QVERIFY2(reopened, qPrintable(problem));
        QCOMPARE(shown(reopened->load()), shown(hotel));
    }

    // A file the run could not go on from is refused as it is, with what is
    // wrong with it. Each row: SQL run on the file, on an empty database or
    // on the small hotel saved.
    void refusesFilesItCannotGoOn_data()
    {
        QTest::addColumn<bool>("fromHotel");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("why");
        // The file does not exist yet in these rows: runSql creates it, and it then holds only
        // what the statement sets.
        const auto empty = [](const char *name, const char *statement, const char *why) {
            QTest::newRow(name) << false << QStringList{statement} << why;
        };
        const auto hotel = [](const char *name, const char *statement, const char *why) {
            QTest::newRow(name) << true << QStringList{statement} << why;
        };
        // Our marks, both or neither: one of them alone is not a new hotel.
        empty("our application id without a version", "PRAGMA application_id = 1347244866", "no schema version");
        empty("no application id, with a version", "PRAGMA user_version = 1", "of another program");
        hotel("last_reservation below a G#", "UPDATE hotel SET last_reservation = 2",
              "G# 3 is above last_reservation 2");
        // This is the largest signed 64-bit number, so counting one further would overflow. The
        // counter is refused as the file opens, before a check-in could need the next number.
        hotel("last_reservation where the next G# wraps", "UPDATE hotel SET last_reservation = 9223372036854775807",
              "last_reservation 9223372036854775807 is not from 0");
        hotel("a G# of 0", "UPDATE guests SET reservation = 0 WHERE reservation = 1", "G# 0 is not from 1");
        hotel("a negative G#", "UPDATE guests SET reservation = -5 WHERE reservation = 1", "G# -5 is not from 1");
        // Message 2 belongs to G# 2 and is above a counter of 1, so the next new message would get
        // an id already in use.
        hotel("last_message below a message", "UPDATE hotel SET last_message = 1", "message 2 of G# 2");
        hotel("last_message where the next MI wraps", "UPDATE hotel SET last_message = 9223372036854775807",
              "last_message 9223372036854775807");
        // Without a WHERE the statement gives both messages of G# 2 the id 1.
        hotel("a message id twice", "UPDATE messages SET id = 1", "message id 1 is there twice");
        // The value is a perfectly finite double, so a test for infinity alone would let it
        // through.
        hotel("an amount past what a bill carries", "UPDATE folio SET amount = 1e300 WHERE kind = 'charge'",
              "a folio amount of 1e+300 is beyond what a posting carries");
        // The literal is too large for a double, and SQLite reads it as infinity.
        hotel("an amount that is no number", "UPDATE folio SET amount = 9e999 WHERE kind = 'charge'",
              "a folio amount of inf is beyond");
        hotel("negative units", "UPDATE folio SET units = -1 WHERE kind = 'pulses'", "-1 units");
        hotel("a name holding a field separator", "UPDATE guests SET name = 'A|GNB' WHERE reservation = 1",
              "name of G# 1");
        hotel("a room holding a line feed", "UPDATE guests SET room = '1' || char(10) || '01' WHERE reservation = 3",
              "room of G# 3");
        hotel("an empty room", "UPDATE guests SET room = '' WHERE reservation = 3", "G# 3 has no room");
        hotel("a folio kind holding a field separator", "UPDATE folio SET kind = 'charge|TA1' WHERE kind = 'charge'",
              "kind holding");
        hotel("a folio text holding a field separator", "UPDATE folio SET text = 'Room|TA1' WHERE kind = 'charge'",
              "text holding");
        hotel("a guest data field no guest has", "INSERT INTO guest_data VALUES (1, 'GN', 'Berg')",
              "the guest data of G# 1 has the field \"GN\"");
        hotel("a guest data value holding a separator", "UPDATE guest_data SET value = '2|GNX' WHERE field = 'GV'",
              "the GV of G# 1 holds");
        hotel("a message holding an ETX", "UPDATE messages SET text = 'a' || char(3) WHERE id = 1",
              "message 1 of G# 2");
        hotel("a wake-up's room holding a separator", "UPDATE wakeups SET room = '10|1' WHERE room = '101'",
              "wake-up's room \"10|1\" is empty or holds");
        // The control character appears as <0x1b> in the reason, so the message stays readable on
        // a terminal.
        hotel("an equipment's room holding an ESC", "UPDATE equipment SET room = char(27) WHERE room = '102'",
              "a room of the equipment, \"<0x1b>\", is empty");
        hotel("a known room holding a separator", "INSERT INTO rooms VALUES ('2|1')",
              "a room the hotel knows, \"2|1\", is empty or holds");
        hotel("an empty known room", "INSERT INTO rooms VALUES ('')", "a room the hotel knows, \"\", is empty");
        // The NULL at the end is a key without a moment, which is allowed. That leaves the type X
        // as the only thing wrong with the row.
        hotel("a key of no type", "INSERT INTO room_keys VALUES ('101', 1, 'X', 1, '1', 'FD1', NULL)",
              "a key of room 101 has the type \"X\", not N, D or O");
        hotel("a key's encoder holding a separator",
              "INSERT INTO room_keys VALUES ('101', 1, 'N', 1, '1|KC2', 'FD1', NULL)",
              "a key of room 101 names an encoder or workstation holding");
        hotel("a key's moment that is no moment", "INSERT INTO room_keys VALUES ('101', 1, 'N', 1, '1', 'FD1', 'x')",
              "the moment \"x\" in room_keys is not one");
        hotel("a locator holding a separator", "INSERT INTO locators VALUES (1, 'Pool|LT1600', NULL)",
              "the locator of G# 1 holds");
        hotel("a class of service past 3", "UPDATE equipment SET class_of_service = 7 WHERE room = '101'",
              "class of service 7");
        // February 2024 has 29 days, so the text has the right form but names no day.
        hotel("a posting's moment past the month's end", "UPDATE folio SET at = '2024-02-30T10:00:00.000'",
              "the moment \"2024-02-30T10:00:00.000\" in folio is not one");
        // The text is a valid date, but a moment needs its time as well.
        hotel("a message's moment without its time", "UPDATE messages SET at = '2024-03-15' WHERE id = 1",
              "in messages is not one");
        hotel("a wake-up's moment that is a number", "UPDATE wakeups SET at = 5 WHERE room = '101'",
              "the moment \"5\" in wakeups is not one");
        hotel("a business date that is no date", "UPDATE hotel SET business_date = '2024-02-30'",
              "business date \"2024-02-30\" is not a date");
        // The virtual number is kept among the guest data under EN, yet the reason names it as the
        // virtual number.
        hotel("a virtual number holding a separator", "UPDATE guest_data SET value = '45|00' WHERE field = 'EN'",
              "the virtual number of G# 1 holds a \"|\"");
    }
    void refusesFilesItCannotGoOn()
    {
        QFETCH(bool, fromHotel);
        QFETCH(QStringList, statements);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QString problem;
        if (fromHotel) {
            auto store = HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            // The store is gone at the end of this block, so the SQL that follows runs on a file
            // no store holds open.
            QVERIFY(store->save(smallHotel()));
        }
        QVERIFY2(runSql(path, statements, &problem), qPrintable(problem));
        // Taken after the damage and before the attempt to open, so the comparison at the end
        // shows whether a refused open wrote anything, such as a repair or an upgrade.
        const QByteArray before = contentOf(path);
        QVERIFY(HotelStore::open(path, &problem) == nullptr);
        // The reason has to begin with the path, so whoever reads it knows which file is meant.
        QVERIFY2(problem.startsWith(path + u' ') && problem.contains(why), qPrintable(problem));
        QCOMPARE(contentOf(path), before);
    }

    // A file of a bench before the rooms took them as it opens, and keeps
    // them from then on.
    void opensAFileWithoutRooms()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QString problem;
        // The store is a temporary that ends with this statement, so the file is closed before the
        // table is dropped.
        HotelStore::open(path, &problem)->save(smallHotel());
        // The schema version is left alone: the file claims its version and merely lacks the
        // table.
        QVERIFY2(runSql(path, {"DROP TABLE rooms"}, &problem), qPrintable(problem));
        Hotel hotel = smallHotel();
        {
            auto store = HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            // The small hotel knows no rooms, so a file without the table must load equal to it.
            QCOMPARE(shown(store->load()), shown(hotel));
            hotel.addRooms({"301"});
            QVERIFY2(store->save(hotel), qPrintable(store->problem()));
        }
        const auto reopened = HotelStore::open(path, &problem);
        QVERIFY2(reopened, qPrintable(problem));
        QCOMPARE(shown(reopened->load()), shown(hotel));
    }

    // A file of an earlier schema lacks what came later (schema 1 the folio
    // text, both the guest data): it opens with its guests and items as they
    // were, and keeps what they are given from then on.
    void opensAFileOfAnEarlierSchema_data()
    {
        // The downgrade turns a file saved now into an earlier one, and the two flags say what
        // such a file could still hold.
        QTest::addColumn<QStringList>("downgrade");
        QTest::addColumn<bool>("hadFolioText");
        QTest::addColumn<bool>("hadGuestData");
        QTest::newRow("the first schema")
            << QStringList{"ALTER TABLE folio DROP COLUMN text", "DROP TABLE guest_data", "PRAGMA user_version = 1"}
            << false << false;
        QTest::newRow("the second schema")
            << QStringList{"DROP TABLE guest_data", "PRAGMA user_version = 2"} << true << false;
        // This schema already has the guest data table, so only the fields of the virtual number
        // and its PIN are taken out.
        QTest::newRow("the third schema")
            << QStringList{"DELETE FROM guest_data WHERE field IN ('EN', 'GP')", "PRAGMA user_version = 3"} << true
            << true;
    }
    void opensAFileOfAnEarlierSchema()
    {
        QFETCH(QStringList, downgrade);
        QFETCH(bool, hadFolioText);
        QFETCH(bool, hadGuestData);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QString problem;
        Hotel saved = smallHotel();
        {
            auto store = HotelStore::open(path, &problem);
            QVERIFY2(store, qPrintable(problem));
            QVERIFY(store->save(saved));
        }
        QVERIFY2(runSql(path, downgrade, &problem), qPrintable(problem));
        // Brings the expected hotel down to what the earlier file can hold. The virtual number and
        // PIN go in every row, since each downgrade removes either their two fields or the whole
        // table they are in.
        for (Guest &g : saved.guests) {
            if (!hadFolioText) {
                for (FolioItem &item : g.folio)
                    item.text.clear();
            }
            if (!hadGuestData)
                g.data.clear();
            g.virtualNumber.clear();
            g.virtualPin.clear();
        }
        auto store = HotelStore::open(path, &problem);
        QVERIFY2(store, qPrintable(problem));
        QCOMPARE(shown(store->load()), shown(saved));
        // The hotel now gets an item with text, guest data and a virtual number, one thing for
        // each addition the earlier schemas lack. They come back only if opening or saving made
        // room for them.
        QVERIFY(saved.guests[0].book({"charge", 5, 0, 8, at(15, 11), "Laundry"}).isEmpty());
        saved.guests[1].data = {{"GA", "240315"}, {"GV", "1"}};
        saved.guests[1].virtualNumber = "4501";
        QVERIFY(store->save(saved));
        // Without this the assignment below would open the file a second time while the first
        // store still held it, as the old store is only destroyed once the new one exists.
        store.reset();
        store = HotelStore::open(path, &problem);
        QVERIFY2(store, qPrintable(problem));
        QCOMPARE(shown(store->load()), shown(saved));
    }

    // A file that could be read but never saved is refused at the start, not
    // after the first change. As root the file is tried as another user.
    void refusesAFileItCannotSave_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("why");
        // SQLite puts its journal beside the database, so a writable file is not enough: its
        // folder must allow new files too.
        QTest::newRow("a read-only folder") << 0555 << 0666 << "its folder";
        QTest::newRow("a read-only file") << 0777 << 0444 << "the file is read-only";
    }
    void refusesAFileItCannotSave()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // A folder inside the temporary one takes the restricted mode, so the outer one stays
        // usable for cleaning up.
        const QString folder = dir.filePath("hotels");
        const QString path = folder + "/hotel.db";
        QVERIFY(QDir().mkdir(folder));
        QString problem;
        // The file is created while everything is still writable, so what is refused later is the
        // missing permission and not a missing file.
        QVERIFY2(HotelStore::open(path, &problem), qPrintable(problem));
        // QTemporaryDir makes its folder for the owner only. The other user must be able to pass
        // through it, or the open would fail for the wrong reason.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        // Permission bits do not hold root back, so the test gives up root's effective user for
        // the one call it is about.
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::seteuid(65534) == 0);
        // The result is only kept here and checked further down. A check that failed at this point
        // would leave the method with the other user still in effect and the folder still
        // read-only.
        const auto opened = HotelStore::open(path, &problem);
        if (root)
            QVERIFY(::seteuid(0) == 0);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY(opened == nullptr);
        QVERIFY2(problem.contains("cannot be saved") && problem.contains(why), qPrintable(problem));
    }

    // Another program that writes into the file while the hotel is kept in
    // it keeps what it wrote: the next save is refused, not written into it.
    void leavesAFileAnotherProgramWrote_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QByteArray>("written");
        // The text covers the start of the file, where SQLite keeps the header it knows its files
        // by.
        QTest::newRow("text over its start") << qint64(0) << QByteArray("not a hotel any more\n");
        // SQLite keeps its file change counter in the four bytes from offset 24. The length is
        // given because the text starts with a zero byte and would otherwise count as empty.
        QTest::newRow("another count of changes") << qint64(24) << QByteArray("\0\0\x01\x07", 4);
    }
    void leavesAFileAnotherProgramWrote()
    {
        QFETCH(qint64, at);
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        QString problem;
        auto store = HotelStore::open(path, &problem);
        QVERIFY2(store, qPrintable(problem));
        Hotel hotel = smallHotel();
        QVERIFY(store->save(hotel));
        // The expected content is what the store saved with the same bytes replaced. The length
        // stays equal, so the comparison at the end covers the whole file.
        QByteArray other = contentOf(path);
        // In place, as cp or an editor that writes the file it opened.
        other.replace(at, written.size(), written);
        {
            QFile file(path);
            // ReadWrite keeps the content and the same file on disk, whereas WriteOnly would empty
            // it first. The store therefore still has this very file open.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(at));
            QCOMPARE(file.write(written), written.size());
        }
        // Something must differ, because saving an unchanged hotel writes nothing and would not
        // have to look at the file.
        hotel.guests[0].noPost = true;
        QVERIFY(!store->save(hotel));
        QVERIFY2(store->problem().contains("another program"), qPrintable(store->problem()));
        QCOMPARE(contentOf(path), other);
    }

    // A new file holds guests' data: it is its owner's alone.
    void createsTheFileForItsOwner()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hotel.db");
        // With no mask the mode of the new file is the one the store asks for, not one narrowed by
        // the environment. The mask belongs to the whole process, so it is put back before the
        // first check.
        const mode_t mask = ::umask(0);
        QString problem;
        const auto store = HotelStore::open(path, &problem);
        ::umask(mask);
        QVERIFY2(store, qPrintable(problem));
        QVERIFY(store->save(smallHotel()));
        struct stat info
        { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // The AND cuts off the file type, leaving the permission bits: read and write for the
        // owner, nothing for others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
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
        // Each guest has one item without a posting number, and no messages or data, so the rows
        // of the first save are easy to count.
        for (int i = 1; i <= 1000; ++i)
            hotel.guests.append(Guest{QString::number(i),
                                      "Guest",
                                      "EA",
                                      false,
                                      i,
                                      false,
                                      {{"charge", 1, 0, std::nullopt, at(15, 10), {}}},
                                      {}});
        hotel.lastReservation = 1000;
        QVERIFY(store->save(hotel));
        const qint64 afterFirst = store->rowsWritten();
        // That is 1000 guests + 1000 items + 1 row for the hotel.
        QCOMPARE(afterFirst, 2001); // guests, their items and the hotel's row

        QVERIFY(store->save(hotel));
        // The count runs on over the life of the store, so an unchanged number means this save
        // wrote no row.
        QCOMPARE(store->rowsWritten(), afterFirst);

        // Index 500 is G# 501. The postings are booked before the removal below, which shifts the
        // indexes.
        for (int i = 0; i < 10; ++i)
            hotel.guests[500].book({"charge", 50, 0, qint32(i), at(15, 11), {}});
        hotel.guests.removeAt(10); // its row and those of its folio, messages and data
        QVERIFY(store->save(hotel));
        // Ten new items count 10, and the guest that left counts 4: one for each of the four
        // tables, though it had a single item and no messages or data. That makes 2015. The 989
        // guests behind the removed one move up a place without a row being written for them.
        QCOMPARE(store->rowsWritten(), afterFirst + 10 + 4);
    }
};

// The tests need an event loop at most and no display, so the main without a GUI is enough.
QTEST_GUILESS_MAIN(TestHotelStore)
#include "tst_hotelstore.moc"
