/*
 * Feeds scripts of operator commands and interface records to a LinkMachine and compares the
 * actions that come back, then looks at the Hotel behind it for guests, balances, lamps and
 * wake-ups. Most checks come in pairs: a slot ending in _data fills a table, and Qt calls the slot
 * of the same name once per row. A row usually gives set-up lines, the script itself and the
 * actions expected, in order. Where text is not enough, a slot copies the hotel, changes the copy
 * and puts it back with restoreHotel, or works on a Hotel without a link. The order of script
 * lines matters throughout, since links, declarations, reservation numbers and the business date
 * carry over from one line to the next.
 */
#include "classic/records.h"
#include "hotel/rooms.h"
#include "machinescript.h"
#include "standard/readers.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::standard;
using namespace machinescript;

// The hotel: the guests, their folios and messages, the rooms' telephones
// and wake-ups, as the operator and the interfaces change them, on one link
// or several.
class TestHotel : public QObject
{
    Q_OBJECT

private slots:
    // A posting answered OK goes onto the main guest's folio; nothing else does.
    void folioAndBusinessDate()
    {
        LinkMachine machine;
        // Set before the script because its "audit end" moves the date on by one day, which is the
        // 16 March expected below.
        machine.setBusinessDate(QDate(2024, 3, 15));
        // Nine postings, three of them booked. P#4 has an amount that is no number, P#5 a room
        // without a guest, P#6 is answered NG by order, P#7 is not answered at all, P#8 meets the
        // no-post switch and P#9 the running audit. P#5 to P#9 carry TA999, so one booked by
        // mistake would show in the balance.
        run(machine,
            Described
                + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|", "op GI|RN204|GNBo|GLEA|GSY|",
                              "recv PS|TA150|RN204|DA240315|TI093005|P#1|",
                              // The number, not the text, however many zeros lead it.
                              "recv PS|PTM|M#2|TA500|MA0012|RN204|DA240315|TI093005|P#" + QString(60'000, u'0') + "2|",
                              "recv PS|MP7|RN204|DA240315|TI093005|P#3|", "recv PS|TAabc|RN204|DA240315|TI093005|P#4|",
                              "recv PS|TA999|RN305|DA240315|TI093005|P#5|", "answer postings NG 1",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#6|", "answer none",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#7|", "answer normal", "nopost 204 on",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#8|", "nopost 204 off", "audit start",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#9|", "audit end"});
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.businessDate, QDate(2024, 3, 16));
        QVERIFY(!hotel.auditRunning);
        QCOMPARE(hotel.guests.size(), 2);
        const Guest &anna = hotel.guests[0];
        QCOMPARE(anna.folio.size(), 3);
        QCOMPARE(anna.folio[0].kind, "charge");
        QCOMPARE(anna.folio[0].amount, 150);
        QCOMPARE(anna.folio[0].postingNo, 1);
        // DA240315 and TI093005 of the posting itself, so the folio keeps when the charge was made
        // and not when it came in.
        QCOMPARE(anna.folio[0].at, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));
        QCOMPARE(anna.folio[1].kind, "minibar");
        QCOMPARE(anna.folio[1].amount, 500);
        QCOMPARE(anna.folio[1].units, 2);
        // Sixty thousand zeros stand before the 2 of this P#, and the number read is still 2.
        QCOMPARE(anna.folio[1].postingNo, 2);
        QCOMPARE(anna.folio[2].kind, "pulses");
        QCOMPARE(anna.folio[2].units, 7);
        // 150 + 500: the pulses item counts 7 units and brings no amount, so it adds nothing here.
        QCOMPARE(anna.balance, 650);
        // Bo shares room 204, but a posting that names just the room goes to the guest who does
        // not share.
        QVERIFY(hotel.guests[1].folio.isEmpty());
        // Without PA declared the hotel still books what it takes.
        LinkMachine quiet;
        // Booking does not hang on being able to answer: with no PA sent at all, the 150 still
        // reaches the balance.
        run(quiet, Undescribed + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|", "recv PS|TA150|RN204|DA240315|TI093005|"});
        QCOMPARE(quiet.hotel().guests[0].balance, 150);
    }

    // The guest's data go out where declared: those given, and the stay
    // every guest has.
    void guestData_data()
    {
        // Adds the columns that the rows below fill. Qt wants columns before the first newRow, so
        // this call stays at the top of each table that uses it.
        scriptColumns();
        // What is missing here matters as much as what is listed: GI has no GL, GS or CS, and GC
        // has no GL, so those fields must vanish from the records expected below.
        const QStringList declared{"connect", "recv LR|RIGI|FLRNG#GNGAGDGVGGTVNPA3SF|",
                                   "recv LR|RIGC|FLRNG#GNGSROGDGVTVVR|", "recv LA|"};
        // GL, GS and CS are given and dropped as undeclared. The others keep the order in which
        // they were typed, the space inside A3 survives, and G# is put behind them.
        QTest::newRow("check-in with the declared guest fields")
            << declared << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270103|GD270106|GV2|GGG17|CS2|TVTX|A3x y|"}
            << QStringList{"send GI|RN101|GNAnna|GA270103|GD270106|GV2|GGG17|TVTX|A3x y|G#1|"};
        // No GA is given, so the arrival is the business date, 270103, and the departure the day
        // after, 270104. Both are added behind the G#.
        QTest::newRow("a stay from the business date, a night")
            << declared << QStringList{"business 2027-01-03", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|G#1|GA270103|GD270104|"};
        // The arrival given wins over the business date, and the missing departure is counted from
        // it: 270110 gives 270111.
        QTest::newRow("a stay from the arrival given, a night")
            << declared << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270110|"}
            << QStringList{"send GI|RN101|GNAnna|GA270110|G#1|GD270111|"};
        // Bo's check-in proves that nothing was left behind: room 101 still takes a guest who does
        // not share, and Bo gets G#1, so the refused record used up no number.
        QTest::newRow("a departure before the arrival changes nothing")
            << declared
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270110|GD270109|", "op GI|RN101|GNBo|GLEA|GSN|GA270110|"}
            << QStringList{"notice refused GI|RN101|GNAnna|GLEA|GSN|GA270110|GD270109|: the departure 270109 is before "
                           "the arrival 270110",
                           "send GI|RN101|GNBo|GA270110|G#1|GD270111|"};
        // The changed fields come first, as typed, and then what identifies the guest: G#, name
        // and share flag. The second command fails against the arrival kept since check-in, so a
        // date is judged by the guest's stored stay and not just by the words of the command.
        QTest::newRow("guest data change: GC with what changed")
            << declared
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270110|", "guestdata 101 GD270112 VRVB GV3",
                           "guestdata 101 GD270101", "guestdata 102 GV1"}
            << QStringList{
                   "send GI|RN101|GNAnna|GA270110|G#1|GD270111|", "send GC|RN101|GD270112|VRVB|GV3|G#1|GNAnna|GSN|",
                   "refused: the departure 270101 is before the arrival 270110", "refused: room 102 has no guest"};
        // The no-post flag travels with the check-in record itself, without a separate command.
        // The posting is still raised to the program, and the refusal shows in the answer, ASNP.
        QTest::newRow("no-post of the check-in: NP, and postings answered NP")
            << QStringList{"connect", "recv LR|RIGI|FLRNG#GNGAGDNP|", "recv LR|RIPS|FLRNPTTAP#DATI|",
                           "recv LR|RIPA|FLASP#RNDATI|", "recv LA|"}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270110|NPY|",
                           "recv PS|RN101|PTC|TA100|P#1|DA240315|TI063000|"}
            << QStringList{"send GI|RN101|GNAnna|GA270110|NPY|G#1|GD270111|",
                           "raise ByValue(101, 1, 2024-03-15T06:30:00Z, , 1)",
                           "send PA|ASNP|P#1|RN101|DA240315|TI063000|"};
        // This GI is built anew from what the hotel keeps, not repeated from the check-in, so the
        // fields stand in another order. SF goes in because GI declared it, and DS and DE frame
        // the guests.
        QTest::newRow("the resync's GI carries the declared guest fields")
            << declared + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|GA270110|GV2|A3z|"} << QStringList{"resync"}
            << QStringList{"resync DS|" + Stamp, "resync GI|RN101|GNAnna|G#1|A3z|GA270110|GD270111|GV2|SF|",
                           "resync DE|" + Stamp, "notice resync sent, 1 guests"};
    }
    // Runs once per row of guestData_data. The columns set up by scriptColumns are read by
    // checkScript, so the two belong together: a table with other columns needs a slot that
    // fetches them itself.
    void guestData() { checkScript(); }

    // Check-in, check-out and room change given as whole records: which fields and which G# each
    // gets on the way out, and what is refused because of who is in the room.
    void guests_data()
    {
        scriptColumns();
        // The last argument is the share flag: Anna's record says GSN and Bo's GSY, which is how
        // the two can stay in room 101 together.
        const QString anna = *records::checkin("101", "Anna Berg", "EA", false);
        const QString bo = *records::checkin("101", "Bo Lind", "EA", true);
        // Numbers are handed out by the hotel in check-in order, 1 and then 2, whatever the room.
        QTest::newRow("check-in gets a new G#")
            << Described << QStringList{"op " + anna, "op " + *records::checkin("205", "Cleo", "DE", false)}
            << QStringList{"send GI|RN101|GNAnna Berg|GLEA|GSN|G#1|", "send GI|RN205|GNCleo|GLDE|GSN|G#2|"};
        // The change record as built carries a number of its own, G#12345, and the hotel replaces
        // it with Anna's 1. Cleo has G#2 by then, which rules out that the latest number is simply
        // used again.
        QTest::newRow("room change 101 -> 102 carries the guest's G#")
            << Described + QStringList{"op " + anna, "op " + *records::checkin("103", "Cleo", "DE", false)}
            << QStringList{"op " + records::guestChange(), "op " + *records::checkout("102", false)}
            << QStringList{"send GC|RN102|GNDr. Quendal|RO101|GSN|G#1|", "send GO|RN102|GSN|G#1|"};
        // The share flag picks who leaves: GSY takes Bo with G#2, GSN takes Anna with G#1. The
        // third check-out finds the room empty and is refused without a record going out.
        QTest::newRow("check-out of main guest and sharer")
            << Described + QStringList{"op " + anna, "op " + bo}
            << QStringList{"op " + *records::checkout("101", true), "op " + *records::checkout("101", false),
                           "op " + *records::checkout("101", false)}
            << QStringList{"send GO|RN101|GSY|G#2|", "send GO|RN101|GSN|G#1|",
                           "notice refused GO|RN101|GSN|: room 101 has no guest"};
        // A refusal quotes the record as it was given, so the G#12345 it was built with still
        // stands in the notice.
        QTest::newRow("room change from an empty room")
            << Described << QStringList{"op " + records::guestChange()}
            << QStringList{"notice refused GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|: room 101 has no guest"};
        // With no field lists to go by, records typed or built by the operator pass through
        // untouched: the GC keeps its own G#12345 and the GO gains no G#.
        QTest::newRow("G# not declared: records as built")
            << Undescribed
            << QStringList{"op " + anna, "op " + records::guestChange(), "op " + *records::checkout("102", false)}
            << QStringList{"send " + anna, "send " + records::guestChange(), "send GO|RN102|GSN|"};
        // The refusal concerns what this interface is told, not what the hotel does. Anna is
        // checked in all the same, which is why her check-out goes out with G#1. Its share flag is
        // dropped, since GO declared RN and G# alone.
        QTest::newRow("the hotel checks in whatever the interface declared")
            << QStringList{"connect", "recv LR|RIGO|FLRNG#|", "recv LA|"}
            << QStringList{"op " + anna, "op " + *records::checkout("101", false)}
            << QStringList{"notice refused " + anna + ": the interface did not declare GI", "send GO|RN101|G#1|"};
        // The set-up already has two guests in 101. Carl's refused check-in costs no number, so he
        // becomes G#3 as a sharer and Dora G#4. Dora's move into 101 fails for the same reason as
        // Carl's first try: without GSY nobody joins an occupied room.
        QTest::newRow("a room holds one guest who does not share")
            << Guesthouse
            << QStringList{"op GI|RN101|GNCarl|GLEN|GSN|", "op GI|RN101|GNCarl|GLEN|GSY|",
                           "op GI|RN205|GNDora|GLEN|GSN|", "op GC|RN101|RO205|GSN|"}
            << QStringList{"notice refused GI|RN101|GNCarl|GLEN|GSN|: room 101 has a guest; check in with share to "
                           "add a sharer",
                           "send GI|RN101|GNCarl|GLEN|GSY|G#3|", "send GI|RN205|GNDora|GLEN|GSN|G#4|",
                           "notice refused GC|RN101|RO205|GSN|: room 101 has a guest; only a sharer moves in with "
                           "another guest"};
        // The empty set-up means the link is down. A command is judged against the hotel before it
        // is queued, so a senseless one does not wait to fail later.
        QTest::newRow("held: a check-out of an empty room is refused at once")
            << QStringList{} << QStringList{"op " + *records::checkout("101", false)}
            << QStringList{"notice refused GO|RN101|GSN|: room 101 has no guest"};
    }
    void guests() { checkScript(); }

    // Several links on one hotel: a command changes the hotel once, at once,
    // and goes out on each link as that link declared it, held while the
    // link is down; what the interfaces post lands on the one hotel.
    void sharedHotel_data()
    {
        // These rows have columns of their own: the script names a link at the start of its lines,
        // there is no separate set-up, and the number of guests left is checked as well.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("guests");
        // A PBX that posts calls; a voice mail that keeps messages and shows bills.
        const QStringList pbxUp = {"pbx: connect",
                                   "pbx: recv LR|RIGI|FLRNG#GNGS|",
                                   "pbx: recv LR|RIGO|FLRNG#|",
                                   "pbx: recv LR|RIRE|FLRNCSML|",
                                   "pbx: recv LR|RIPS|FLRNTAP#DATI|",
                                   "pbx: recv LR|RIPA|FLASP#RNDATI|",
                                   "pbx: recv LA|"};
        // Takes fewer fields than the telephone system: its GI has no G# or GS and its GO just the
        // room. It alone declares the messages and the bill, so the same command gives different
        // records on the two links.
        const QStringList vmUp = {"vm: connect",
                                  "vm: recv LR|RIGI|FLRNGN|",
                                  "vm: recv LR|RIGO|FLRN|",
                                  "vm: recv LR|RIRE|FLRNML|",
                                  "vm: recv LR|RIXL|FLRNG#MIMT|",
                                  "vm: recv LR|RIXR|FLRNG#|",
                                  "vm: recv LR|RIXI|FLRNG#BIP#|",
                                  "vm: recv LR|RIXB|FLRNG#BA|",
                                  "vm: recv LA|"};
        // Takes the list by value, so pbxUp and vmUp stay unmarked for the other rows. The mark is
        // removed again in sharedHotel(), which runs the line and throws its actions away.
        const auto quiet = [](QStringList script) {
            // Setup lines whose actions the row does not look at.
            for (QString &line : script)
                line = "quiet " + line;
            return script;
        };
        // The held record is kept as typed, with GL and GS. It is fitted when it leaves, against
        // the declaration that arrived in the meantime, and so shrinks to RN and GN. Two links got
        // the command, and there is still one guest.
        QTest::newRow("check-in on each link as declared, held on the one not up")
            << quiet(pbxUp)
                + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|", "vm: connect", "vm: recv LR|RIGI|FLRNGN|",
                              "vm: recv LA|"}
            << QStringList{"pbx: send GI|RN101|GNAnna|GSN|G#1|",
                           "vm: notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "vm: send LS|" + Stamp,
                           "vm: " + LinkAlive,
                           "vm: notice declared  : GI",
                           "vm: raise LinkStart",
                           "vm: notice releasing 1",
                           "vm: send GI|RN101|GNAnna|"}
            << 1;
        // The posting comes in on one link and the bill goes out on the other: TA150 is 1.5 in the
        // raised event, 150 in BI and BA, and 1.50 in the notice. The XI keeps to the four fields
        // that link listed for it.
        QTest::newRow("a posting on one link, the bill on the other")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|"})
                + QStringList{"pbx: recv PS|TA150|RN101|DA240315|TI093005|P#1|", "vm: recv XR|RN101|"}
            << QStringList{"pbx: raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 1)",
                           "pbx: send PA|ASOK|P#1|RN101|" + Stamp, "vm: send XI|RN101|G#1|BI150|P#1|",
                           "vm: send XB|RN101|G#1|BA150|", "vm: notice XR 101: OK with 1 items, balance 1.50"}
            << 1;
        // Room 101 is empty from the first check-out on, though one link has not been told: the
        // posting after it is answered NG, and the second check-out is refused. That refusal
        // carries no link's name, because it comes before the command is handed to either of them.
        QTest::newRow("check-out: the room is empty at once, the record waits for the link")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|", "vm: gone"})
                + QStringList{"all: op GO|RN101|GSN|", "pbx: recv PS|TA150|RN101|DA240315|TI093005|P#2|",
                              "all: op GO|RN101|GSN|"}
            << QStringList{"pbx: send GO|RN101|G#1|", "vm: notice held GO|RN101|GSN| (1)",
                           "pbx: raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 2)",
                           "pbx: send PA|ASNG|P#2|RN101|" + Stamp, "refused: room 101 has no guest"}
            << 0;
        // The text goes just to the link that declared XL, and the other one passes over it
        // without a notice. The lamp goes to both, since both listed ML for RE.
        QTest::newRow("a message where declared, its lamp on every link")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|"})
                + QStringList{"all: message 101 7 Hi"}
            << QStringList{"pbx: send RE|RN101|MLY|", "vm: send XL|RN101|MI7|MTHi|G#1|", "vm: send RE|RN101|MLY|"} << 1;
        // One command, told in two ways. A link without GC sees the guest leave 101 and arrive in
        // 205 under the same G#1, so it can still tell that this is one stay. In the hotel it is a
        // move, so the count stays 1.
        QTest::newRow("a move: GC where it is declared with RO, GO and GI on the link that takes no GC")
            << quiet(pbxUp
                     + QStringList{"vm: connect", "vm: recv LR|RIGC|FLRNROG#GS|", "vm: recv LA|",
                                   "all: op GI|RN101|GNAnna|GLEA|GSN|"})
                + QStringList{"all: op GC|RN205|RO101|GSN|"}
            << QStringList{"pbx: send GO|RN101|G#1|", "pbx: send GI|RN205|GNAnna|GSN|G#1|",
                           "vm: send GC|RN205|RO101|GSN|G#1|"}
            << 1;
    }
    void sharedHotel()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        QFETCH(int, guests);
        LinkMachine pbx;
        LinkMachine vm;
        // Must come before the first line runs: from here on both machines work on one Hotel
        // object, and what either receives changes it for the other.
        vm.shareHotel(pbx.sharedHotel());
        QStringList shown;
        // Lines run one at a time so that the actions of the quiet ones can be left out. The
        // machines live outside the loop and carry their state from line to line.
        for (const QString &line : script) {
            const bool quiet = line.startsWith("quiet ");
            // The 6 below is the length of the mark with its space, so the two must change
            // together.
            const QStringList actions = runLinks({{"pbx", &pbx}, {"vm", &vm}}, {quiet ? line.mid(6) : line});
            if (!quiet)
                shown += actions;
        }
        QCOMPARE(shown, expected);
        QCOMPARE(pbx.hotel().guests.size(), guests);
        // Compares addresses, not contents: two hotels that merely looked alike would not do.
        QCOMPARE(&vm.hotel(), &pbx.hotel());
    }

    // The hotel's own GC: the guest's details as the hotel has them, kept to
    // what the interface declared, and judged when the record leaves.
    void guestChanges_data()
    {
        scriptColumns();
        // GS comes twice, behind RN for the room moved to and behind RO for the room left. What
        // follows, from G# on, is added by the hotel from the guest's own data.
        QTest::newRow("room change: G#, name and language of the guest")
            << Guesthouse << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The word share picks Bo, with G#2. He moves into an empty room, so the record says GSN
        // there. Without the word the next command moves Anna.
        QTest::newRow("room change of the sharer")
            << Guesthouse << QStringList{"roomchange 101 206 share", "roomchange 101 207"}
            << QStringList{"send GC|RN206|GSN|RO101|GSN|G#2|GNBo|GLDE|",
                           "send GC|RN207|GSN|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The message belongs to Anna and goes with her. Bo stays in 101 but has none waiting, so
        // the lamp there goes out and the one in 205 comes on, both after the GC.
        QTest::newRow("room change: the old room's lamp goes out though a sharer stays")
            << Guesthouse + QStringList{"message 101 7 Hi"} << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|", "send RE|RN101|MLN|", "send RE|RN205|MLY|"};
        // Both share flags, the name and the language go, since GC lists just RN, RO and G#. RO is
        // among them, so the move can still be told in one record.
        QTest::newRow("room change kept to the declaration")
            << guesthouseWith("GC", "RNROG#") << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|RO101|G#1|"};
        // Unlike a record typed by the operator, a GC the hotel makes itself is filled in even
        // when the interface declared nothing: G#, name and language are all there.
        QTest::newRow("nothing declared: every field")
            << Undescribed + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The second record shows that the change was stored and not just sent: the later move
        // already carries Cleo and FR.
        QTest::newRow("name change, new language")
            << Guesthouse << QStringList{"namechange 101 Cleo FR", "roomchange 101 205"}
            << QStringList{"send GC|RN101|GNCleo|GLFR|G#1|GSN|", "send GC|RN205|GSN|RO101|GSN|G#1|GNCleo|GLFR|"};
        // No language is given, so none is changed, but GLEA goes out all the same, taken from the
        // guest.
        QTest::newRow("name change keeps the language")
            << Guesthouse << QStringList{"namechange 101 Cleo"} << QStringList{"send GC|RN101|GNCleo|G#1|GLEA|GSN|"};
        // The last command is the proof: after three refusals Anna is still in 101 under her old
        // name, and her move goes through as usual.
        QTest::newRow("bad words change nothing")
            << Guesthouse
            << QStringList{"roomchange 305 306", "roomchange 101 101", "namechange 305 Cleo", "roomchange 101 205"}
            << QStringList{"refused: room 305 has no guest", "refused: the guest is in room 101 already",
                           "refused: room 305 has no guest", "send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|"};
        // Who is moved and who may join are two questions. Without share, 205 to 101 means Carl
        // and 101 to 205 means Anna, and both meet an occupied room. With share it is Bo who
        // moves, and GSY marks 205 as shared. The last try fails because Anna is still in 101.
        QTest::newRow("into an occupied room only as a sharer")
            << Guesthouse + QStringList{"op GI|RN205|GNCarl|GLEN|GSN|"}
            << QStringList{"roomchange 205 101", "roomchange 101 205", "roomchange 101 205 share", "roomchange 205 101"}
            << QStringList{"refused: room 101 has a guest; only a sharer moves in with another guest",
                           "refused: room 205 has a guest; only a sharer moves in with another guest",
                           "send GC|RN205|GSY|RO101|GSN|G#2|GNBo|GLDE|",
                           "refused: room 101 has a guest; only a sharer moves in with another guest"};
        // While it waits, the GC has just the rooms and share flags, as its notice shows, and G#,
        // name and language are filled in on release. The typed GI leaves as it was. Release keeps
        // the order of the queue, so the interface hears of the guest before the move. The number
        // in brackets is the length of the queue.
        QTest::newRow("held behind its check-in, filled in when it leaves")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 101 205", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held GC|RN205|GSN|RO101|GSN| (2)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 2",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|"};
        // Being offline does not put off the judgement: the wrong room is refused on the spot, so
        // one record is held and one released.
        QTest::newRow("held: the hotel knows at once that the room is empty")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 102 205", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "refused: room 102 has no guest",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 1",
                           "send GI|RN101|GNAnna|GLEA|GSN|"};
        // Two moments matter for a held record. Which fields may go is decided when it leaves, but
        // the guest's details are those of the moment the command was given. So the move still
        // says Anna, though Cleo was already stored when it went out, and the name change behind
        // it says Cleo.
        QTest::newRow("held: the guest's details are the hotel's when the command was given")
            << QStringList{}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 101 205", "namechange 205 Cleo", "connect",
                           "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held GC|RN205|GSN|RO101|GSN| (2)",
                           "notice held GC|RN205|GNCleo| (3)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 3",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|",
                           "send GC|RN205|GNCleo|G#1|GLEA|GSN|"};
        // With no GC to carry the move, it is told as a departure and an arrival. The GI is made
        // from the stored guest, so the GD270110 given at check-in is in it again, and G#1 in both
        // ties them together.
        QTest::newRow("a move to an interface that takes no GC: GO of the room left, then GI of the room moved to")
            << QStringList{"connect", "recv LR|RIGI|FLRNG#GNGLGSGD|", "recv LR|RIGO|FLRNG#GS|", "recv LA|",
                           "op GI|RN101|GNAnna|GLEA|GSN|GD270110|"}
            << QStringList{"roomchange 101 205"}
            << QStringList{"send GO|RN101|GSN|G#1|", "send GI|RN205|GNAnna|GLEA|GSN|GD270110|G#1|"};
        // A GC that cannot name the room left cannot tell a move, so having GC declared is not
        // enough; RO has to be among its fields. Changes within a room do not need RO, and the new
        // name still goes out as a GC.
        QTest::newRow("GC declared without RO: the sharer's move as GO and GI")
            << guesthouseWith("GC", "RNG#GNGLGS") << QStringList{"roomchange 101 205", "namechange 205 Cleo"}
            << QStringList{"send GO|RN101|GSN|G#1|", "send GI|RN205|GNAnna|GLEA|GSN|G#1|",
                           "send GC|RN205|GNCleo|G#1|GLEA|GSN|"};
        // The GO leaves and the GI cannot, so the interface hears half of the move and the notice
        // is what tells the operator. The business date is set in advance because the second GI is
        // built from the stored stay: GA240315 and, a night later, GD240316.
        QTest::newRow("neither GC with RO nor GI: the GI is not sent, and says so")
            << QStringList{"connect", "recv LR|RIGO|FLRNG#GS|", "recv LA|", "business 2024-03-15"}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 101 205"}
            << QStringList{"notice refused GI|RN101|GNAnna|GLEA|GSN|: the interface did not declare GI",
                           "send GO|RN101|GSN|G#1|",
                           "notice refused GI|RN205|GNAnna|GLEA|GSN|GA240315|GD240316|: the interface did not "
                           "declare GI"};
    }
    void guestChanges() { checkScript(); }

    // A guest who changes rooms takes its folio, messages and wake-ups along;
    // the lamps of both rooms follow.
    void guestMovesWithItsHotel()
    {
        LinkMachine machine;
        // The sharer checks out first, so that Anna's move leaves 101 empty. Her room's wake-ups
        // go with her just for that reason; further down a guest stays behind and they do not.
        run(machine,
            Guesthouse
                + QStringList{"op GO|RN101|GSY|", "recv WR|RN101|DA240316|TI070000|",
                              "recv PS|TA150|RN101|DA240315|TI093005|P#1|", "message 101 7 Hi"});
        QCOMPARE(
            run(machine, {"roomchange 101 205"}),
            (QStringList{"send GC|RN205|GSN|RO101|GSN|G#1|GNAnna|GLEA|", "send RE|RN101|MLN|", "send RE|RN205|MLY|"}));
        // A reference to the live hotel, so the checks further down see what each later run has
        // changed.
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.guests.size(), 1);
        QCOMPARE(hotel.guests[0].room, "205");
        QCOMPARE(hotel.guests[0].balance, 150);
        QCOMPARE(hotel.guests[0].messagesWaiting(), 1);
        // The wake-up was asked for by room 101 and is now found under 205, and no copy remains in
        // the old room.
        QCOMPARE(hotel.wakeupsOf("205"), 1);
        QCOMPARE(hotel.wakeupsOf("101"), 0);
        QVERIFY(!hotel.equipment["101"].messageLamp);
        QVERIFY(hotel.equipment["205"].messageLamp);
        // RT0 reads the message without marking it as received. The same MI7 and G#1 find it in
        // the new room, with the text and time it had before the move.
        QCOMPARE(run(machine, {"recv XM|RN205|G#1|MI7|RT0|"}),
                 (QStringList{"notice XM 205 MI7: OK", "send XT|RN205|G#1|MI7|MTHi|" + Stamp}));
        // A sharer who stays keeps the room's wake-ups.
        run(machine, {"op GI|RN205|GNBo|GLDE|GSY|", "roomchange 205 301 share"});
        // Bo left 205 for 301 while Anna stayed, so the 07:00 wake-up is still that of 205.
        QCOMPARE(hotel.wakeupsOf("205"), 1);
        // The wake-ups of a room nobody stays in go along once each, and keep
        // the order they were asked in whichever goes.
        run(machine,
            {"recv WR|RN301|DA240316|TI070000|", "recv WR|RN301|DA240316|TI080000|", "recv WR|RN205|DA240316|TI090000|",
             "op GO|RN205|GSN|", "roomchange 301 205", "recv WC|RN205|DA240316|TI080000|",
             "recv WR|RN205|DA240316|TI070000|"});
        // The 07:00 was asked for in 205 by the moved guest, in 301, and again in 205 at the end,
        // and counts once. The 08:00 came along from 301 and was then cancelled by its time. The
        // 09:00 was still in 205 after the check-out there. That leaves two.
        QCOMPARE(hotel.wakeups.size(), 2);
        QCOMPARE(hotel.wakeups[0].at.time(), QTime(7, 0));
        QCOMPARE(hotel.wakeups[1].at.time(), QTime(9, 0));
        // A wake-up is found by room and time together, so the moved ones must answer to 205 and
        // no longer to 301.
        QVERIFY(hotel.hasWakeup("205", hotel.wakeups[1].at));
        QVERIFY(!hotel.hasWakeup("301", hotel.wakeups[0].at));
        // A WC without date and time takes every wake-up of its room.
        run(machine, {"recv WR|RN301|DA240316|TI063000|", "recv WC|RN205|DA|TI|"});
        // Both wake-ups of 205 go with the one request, and the 06:30 asked for in 301 just before
        // is left alone.
        QCOMPARE(hotel.wakeupsOf("205"), 0);
        QCOMPARE(hotel.wakeupsOf("301"), 1);
        QVERIFY(hotel.hasWakeup("301", QDateTime(QDate(2024, 3, 16), QTime(6, 30))));
    }

    // Messages: XL with the guest's G#, the lamp with the first one waiting
    // and off with the last; the interface reads (XD) and asks (XM).
    void messages_data()
    {
        scriptColumns();
        // The number goes in first, then text and stamp in one call: arg with two strings fills
        // both places in a single pass, so a percent sign in the text is not taken for a place
        // marker. Stamp brings its own closing separator, hence no "|" before G#.
        const auto xl = [](int id, const QString &text) {
            return QString("send XL|RN101|MI%1|MT%2|%3G#1|").arg(id).arg(text, Stamp);
        };
        // Used for deletions by the operator, where G# comes last. An XD that answers the
        // interface's own has G# ahead of MI, so those are written out in the rows.
        const auto xd = [](int id) { return QString("send XD|RN101|MI%1|%2G#1|").arg(id).arg(Stamp); };
        const QString lampOn = "send RE|RN101|MLY|";
        const QString lampOff = "send RE|RN101|MLN|";
        // The lamp record goes out on the change and not per message: the second message adds no
        // MLY, and deleting the first adds no MLN while the second still waits.
        QTest::newRow("the first message lights the lamp, the last one gone puts it out")
            << Guesthouse
            << QStringList{"message 101 1 Hi", "message 101 2 Ho", "message-delete 101 1", "message-delete 101 2"}
            << QStringList{xl(1, "Hi"), lampOn, xl(2, "Ho"), xd(1), xd(2), lampOff};
        // Each XD is sent back with G# and time filled in, even where the request named just room
        // and number. The share line stands for telling the hotel's other links, and comes where
        // the interface's own record changed the lamp, not where the operator did. A message that
        // was read is kept, so it can still be deleted, and then no lamp changes.
        QTest::newRow("read by the interface: the lamp goes out with the last unread one")
            << Guesthouse
            << QStringList{"message 101 1 Hi", "message 101 2 Ho", "recv XD|RN101|G#1|MI1|" + Stamp,
                           "recv XD|RN101|MI2|", "message-delete 101 1"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           xl(2, "Ho"),
                           "notice XD 101 MI1: OK",
                           "send XD|RN101|G#1|MI1|" + Stamp,
                           "notice XD 101 MI2: OK",
                           "send XD|RN101|G#1|MI2|" + Stamp,
                           lampOff,
                           "share RE|RN101|MLN|",
                           xd(1)};
        // Without RT the guest has the message now; RT0 leaves it waiting.
        QTest::newRow("XM: the message's text, of the time it was left, received")
            << Guesthouse << QStringList{"message 101 1 Hi", "at 60", "recv XM|RN101|G#1|MI1|" + Stamp}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           "notice XM 101 MI1: OK",
                           "send XT|RN101|G#1|MI1|MTHi|" + Stamp,
                           lampOff,
                           "share RE|RN101|MLN|"};
        // Neither request ends the waiting: the second, without MI, still finds the message, and
        // no lamp record goes out at any point.
        QTest::newRow("XM with RT0: the message stays waiting")
            << Guesthouse << QStringList{"message 101 1 Hi", "recv XM|RN101|G#1|MI1|RT0|", "recv XM|RN101|RT0|"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           "notice XM 101 MI1: OK",
                           "send XT|RN101|G#1|MI1|MTHi|" + Stamp,
                           "notice XM 101: OK",
                           "send XT|RN101|G#1|MI1|MTHi|" + Stamp};
        // Message 1 was read before, so it is left out of the answer, though it is still kept.
        // Handing over message 2 leaves nothing unread, and the lamp goes out.
        QTest::newRow("XM without MI: every message that waits")
            << Guesthouse << QStringList{"message 101 1 Hi", "message 101 2 Ho", "recv XD|RN101|MI1|", "recv XM|RN101|"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           xl(2, "Ho"),
                           "notice XD 101 MI1: OK",
                           "send XD|RN101|G#1|MI1|" + Stamp,
                           "notice XM 101: OK",
                           "send XT|RN101|G#1|MI2|MTHo|" + Stamp,
                           lampOff,
                           "share RE|RN101|MLN|"};
        // The near-miss: no $J, no G#; neither is taken, and each says why.
        QTest::newRow("XL from the interface: kept with a MI of the hotel's, the lamp goes on")
            << guesthouseWith("XL", "RNG#MIMT$JDATI")
            << QStringList{"recv XL|RN101|G#1|MTLate check-out|$J991|", "recv XL|RN101|G#1|MTHello|",
                           "recv XL|RN101|MTHello|$J992|", "recv XM|RN101|G#1|RT0|"}
            << QStringList{"notice XL 101 MI1: OK from $J 991",
                           lampOn,
                           "share RE|RN101|MLY|",
                           "notice XL 101: UR no $J: only a message with the interface's own ID is created",
                           "notice XL 101: UR no G#: a message is for a reservation",
                           "notice XM 101: OK",
                           "send XT|RN101|G#1|MI1|MTLate check-out|" + Stamp};
        // An XM expects an answer, so its failure goes out as an XT with ASNM and the reason. A
        // failed XD is just noted. An XM without MI fails too when nothing waits, with a reason of
        // its own.
        QTest::newRow("XM and XD for a message the hotel does not have: NM")
            << Guesthouse << QStringList{"recv XM|RN101|MI9|" + Stamp, "recv XD|RN101|G#1|MI9|", "recv XM|RN101|"}
            << QStringList{"notice XM 101 MI9: NM message not found",
                           "send XT|ASNM|RN101|MI9|CTmessage not found|" + Stamp,
                           "notice XD 101 MI9: NM message not found", "notice XM 101: NM no message waiting",
                           "send XT|ASNM|RN101|CTno message waiting|" + Stamp};
        // Three ways to miss: a room without a guest, a G# that nobody in the room has, and G#1
        // asked for in a room where that guest is not. Room and G# must fit together, and the XT
        // repeats the G# just as the request gave it.
        QTest::newRow("XM and XD for a guest the hotel does not have: NG")
            << Guesthouse << QStringList{"recv XM|RN305|MI1|", "recv XD|RN101|G#9|MI1|", "recv XM|RN205|G#1|"}
            << QStringList{"notice XM 305 MI1: NG guest not found", "send XT|ASNG|RN305|MI1|CTguest not found|" + Stamp,
                           "notice XD 101 MI1: NG guest not found", "notice XM 205: NG guest not found",
                           "send XT|ASNG|RN205|G#1|CTguest not found|" + Stamp};
        // One command in the middle succeeds, so that the duplicate and the unknown number have a
        // message to be compared with. Numbers are unique per guest, and the second text does not
        // replace the first.
        QTest::newRow("bad words change nothing")
            << Guesthouse << QStringList{"message 305 1 Hi",    "message 101 -1 Hi",    "message 101 1 Hi",
                                         "message 101 1 Again", "message-delete 101 2", "message-delete 305 1"}
            << QStringList{"refused: room 305 has no guest",
                           "refused: message number -1 is negative",
                           xl(1, "Hi"),
                           lampOn,
                           "refused: the guest in room 101 has a message 1 already",
                           "refused: the guest in room 101 has no message 2",
                           "refused: room 305 has no guest"};
        // The message leaves with the guest, so the lamp of the empty room must be put out. Its
        // record follows the GO.
        QTest::newRow("check-out with a message waiting puts the lamp out")
            << Guesthouse << QStringList{"message 101 1 Hi", "op GO|RN101|GSN|"}
            << QStringList{xl(1, "Hi"), lampOn, "send GO|RN101|GSN|G#1|", lampOff};
        // The message itself goes through; just the lamp fails. With ML not listed, nothing but
        // the room would be left in the RE.
        QTest::newRow("no lamp declared: its RE is refused aloud")
            << guesthouseWith("RE", "RNCS") << QStringList{"message 101 1 Hi"}
            << QStringList{xl(1, "Hi"),
                           "notice refused RE|RN101|MLY|: the interface declared none of its fields for RE"};
        // The request is judged first and its answer built, and then the answer fails at the
        // declaration. The operator sees both steps.
        QTest::newRow("answers not declared are refused aloud")
            << Described + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"recv XM|RN101|MI1|"}
            << QStringList{"notice XM 101 MI1: NM message not found",
                           "notice refused XT|ASNM|RN101|MI1|CTmessage not found|" + Stamp
                               + ": the interface did not declare XT"};
        // Events and notices come at once, records after the delay, in the order their requests
        // arrived. After "answer none" the requests are still worked out and noted, but even
        // twenty seconds on nothing is sent.
        QTest::newRow("answers wait for the delay, behind the posting answers, and none when silent")
            << Guesthouse
            << QStringList{"message 101 1 Hi",
                           "answer delay 5",
                           "recv PS|TA150|RN101|DA240315|TI093005|P#1|",
                           "recv XM|RN101|MI1|RT0|",
                           "recv XM|RN101|MI2|",
                           "tick 5",
                           "answer none",
                           "recv XM|RN101|MI1|",
                           "recv XR|RN101|",
                           "tick 20"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           "raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 1)",
                           "notice XM 101 MI1: OK",
                           "notice XM 101 MI2: NM message not found",
                           "send PA|ASOK|P#1|RN101|" + Stamp,
                           "send XT|RN101|G#1|MI1|MTHi|" + Stamp,
                           "send XT|ASNM|RN101|MI2|CTmessage not found|" + Stamp,
                           "notice XM 101 MI1: OK",
                           "notice XR 101: OK"};
        // Three records wait, and the order matters: the interface must know the guest before it
        // gets the message, and the message before the lamp. The XL is held without a G# and gets
        // it on release.
        QTest::newRow("held: the message waits for the guest's check-in")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "message 101 1 Hi", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held XL|RN101|MI1|MTHi|" + Stamp + " (2)",
                           "notice held RE|RN101|MLY| (3)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 3",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send XL|RN101|MI1|MTHi|" + Stamp + "G#1|",
                           lampOn};
        // A $J in the record is not enough; the declaration must have announced it. The refusal
        // keeps nothing, so no lamp record follows.
        QTest::newRow("near-miss: XL with $J from an interface whose XL LR has no $J is not taken")
            << Guesthouse << QStringList{"recv XL|RN101|G#1|MTLate check-out|$J991|"}
            << QStringList{"notice XL 101: UR $J not declared for XL: the interface did not say it creates messages"};
        // Having declared nothing is not the same as having left $J out: there is no field list to
        // fail against. The message gets MI1 from the hotel, and 991 stays the interface's own
        // number.
        QTest::newRow("XL with $J from an interface that declared nothing is taken")
            << Undescribed + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"recv XL|RN101|G#1|MTLate check-out|$J991|"}
            << QStringList{"notice XL 101 MI1: OK from $J 991", "send RE|RN101|MLY|", "share RE|RN101|MLY|"};
    }
    void messages() { checkScript(); }

    // The bill: an XI per folio item, an XB with the balance.
    void bills_data()
    {
        scriptColumns();
        // Date and time of the postings, which each XI repeats for its item, while the closing XB
        // has the time of the bill. In the next row 150 - 50 + 20 gives BA120, or 1.20. The
        // posting for 305 finds no guest and adds nothing.
        const QString posted = "DA240315|TI093005|";
        // BI is each item's amount, BD what the posting was: its own CT,
        // else a call or its kind.
        QTest::newRow("the folio item by item, then the balance")
            << Guesthouse
                + QStringList{"recv PS|PTC|TA150|RN101|DA240315|TI093005|P#1|CTRoom service|",
                              "recv PS|PTC|TA-50|RN101|DA240315|TI093005|P#2|DD5551234|",
                              "recv PS|PTC|TA20|RN101|DA240315|TI093005|P#3|",
                              "recv PS|TA999|RN305|DA240315|TI093005|P#4|"}
            << QStringList{"recv XR|RN101|G#1|" + Stamp}
            << QStringList{"send XI|RN101|G#1|F#1|DC120|BI150|BDRoom service|FDY|" + posted,
                           "send XI|RN101|G#1|F#1|DC100|BI-50|BDtelephone|FDY|" + posted,
                           "send XI|RN101|G#1|F#1|DC120|BI20|BDdirect charge|FDY|" + posted,
                           "send XB|RN101|G#1|BA120|" + Stamp, "notice XR 101: OK with 3 items, balance 1.20"};
        // A guest without items still gets an answer: the XB alone, with a balance of 0. A room
        // without a G# means its main guest, G#1.
        QTest::newRow("an empty folio") << Guesthouse << QStringList{"recv XR|RN101|"}
                                        << QStringList{"send XB|RN101|G#1|BA0|" + Stamp,
                                                       "notice XR 101: OK with 0 items, balance 0.00"};
        // Both guests are in room 101, and the G# alone makes the difference.
        QTest::newRow("the sharer's bill by G#")
            << Guesthouse << QStringList{"recv XR|RN101|G#2|"}
            << QStringList{"send XB|RN101|G#2|BA0|" + Stamp, "notice XR 101: OK with 0 items, balance 0.00"};
        // A G# that is no number is treated like one nobody has, and comes back in the answer as
        // it was sent. A refused bill still carries BA, as 0.
        QTest::newRow("no guest: NG") << Guesthouse << QStringList{"recv XR|RN305|", "recv XR|RN101|G#abc|"}
                                      << QStringList{"notice XR 305: NG guest not found",
                                                     "send XB|ASNG|RN305|BA0|CTguest not found|" + Stamp,
                                                     "notice XR 101: NG guest not found",
                                                     "send XB|ASNG|RN101|G#abc|BA0|CTguest not found|" + Stamp};
        // The XB loses G# and its time, and the count in the notice is not affected.
        QTest::newRow("kept to the declaration")
            << guesthouseWith("XB", "RNBA") << QStringList{"recv XR|RN101|"}
            << QStringList{"send XB|RN101|BA0|", "notice XR 101: OK with 0 items, balance 0.00"};
        // Must equal the line in Guesthouse character by character: removeAll does not complain
        // when nothing matches, and the next row would then run with XI declared.
        QStringList withoutXi = Guesthouse;
        withoutXi.removeAll("recv LR|RIXI|FLRNG#F#DCBIBDFDDATI|");
        // There is a charge of 150, but without items to back it the bill gives BA0 and the
        // reason, so the interface does not show a balance it cannot explain.
        QTest::newRow("no XI declared: refused in the XB, no item alone")
            << withoutXi + QStringList{"recv PS|TA150|RN101|DA240315|TI093005|P#1|"} << QStringList{"recv XR|RN101|"}
            << QStringList{"notice XR 101: UR the interface did not declare XI",
                           "send XB|ASUR|RN101|BA0|CTthe interface did not declare XI|" + Stamp};
        // The delay holds the bill back as one piece: the notice, which reports how it went, comes
        // at its end as well and not when it was asked for.
        QTest::newRow("after the delay, whole")
            << Guesthouse + QStringList{"recv PS|TA150|RN101|DA240315|TI093005|P#1|"}
            << QStringList{"answer delay 5", "recv XR|RN101|", "tick 5"}
            << QStringList{"send XI|RN101|G#1|F#1|DC120|BI150|BDdirect charge|FDY|" + posted,
                           "send XB|RN101|G#1|BA150|" + Stamp, "notice XR 101: OK with 1 items, balance 1.50"};
        // The delay keeps all bills waiting, so that they pile up to the bound.
        QStringList asked{"answer delay 5"};
        // Stands first because this refusal is noted at once, while the bills accepted before it
        // are still waiting. The text names 16, so a change of MaxBills has to be followed here.
        QStringList answered{"notice XR 101: UR 16 bills are already going out"};
        // The <= is meant: one request more than fits, so that the last is refused.
        for (qsizetype i = 0; i <= LinkMachine::MaxBills; ++i)
            asked << "recv XR|RN101|";
        for (qsizetype i = 0; i < LinkMachine::MaxBills; ++i)
            answered << "send XB|RN101|G#1|BA0|" + Stamp << "notice XR 101: OK with 0 items, balance 0.00";
        // The refusal goes out as a record too, and waits its turn behind the bills accepted
        // before it.
        answered << "send XB|ASUR|RN101|BA0|CT16 bills are already going out|" + Stamp;
        QTest::newRow("16 bills going out at most") << Guesthouse << asked + QStringList{"tick 5"} << answered;
    }
    void bills() { checkScript(); }

    // The bill shows the folio as it stood at the XR: what is posted while
    // it goes out is on the next one. Texts kept from elsewhere stay inside
    // their fields.
    void billIsTheFolioAsItStood()
    {
        LinkMachine machine;
        run(machine, Guesthouse);
        // A copy, not a reference: an item that no record could bring in this form is put on it by
        // hand, and restoreHotel then makes it the machine's hotel.
        Hotel hotel = machine.hotel();
        // book returns the reason for a refusal, so an empty text means booked. The item's text
        // holds the separator and a control character on purpose.
        QVERIFY(hotel.guests[0]
                    .book({"charge", 150, 0, 7, QDateTime(QDate(2024, 3, 15), QTime(9, 30)), "room|service\x01"})
                    .isEmpty());
        machine.restoreHotel(hotel);
        // Calls received directly rather than through run, so that the records of the bill can be
        // fetched one at a time with a posting in between.
        const Actions asked = machine.received(QByteArray("XR|RN101|"), Start);
        // The request yields no record yet, just the sign that a bill is ready to be fetched.
        QVERIFY(std::holds_alternative<BillWaits>(asked.front()));
        run(machine, {"recv PS|TA999|RN101|DA240315|TI093005|P#2|"});
        // The "|" and the control character each became a space, which is why the text ends in one
        // before the next separator. Left in, the "|" would have split the field in two.
        QCOMPARE(machine.nextBillRecord(Start).record,
                 "XI|RN101|G#1|F#1|DC120|BI150|BDroom service |FDY|DA240315|TI093000|");
        const BillRecord last = machine.nextBillRecord(Start);
        // BA150 without the 999 that came after the request: items and balance are of one moment,
        // so they agree.
        QCOMPARE(last.record, "XB|RN101|G#1|BA150|" + Stamp);
        QVERIFY(last.done);
        // 150 + 999: the late posting was booked at once and is just not on this bill.
        QCOMPARE(machine.hotel().guests[0].balance, 1149);
    }

    // A posting the folio cannot take is refused with UR and why, and not
    // booked: past the folio's bound, or a balance past what a bill carries.
    void folioBounds_data()
    {
        QTest::addColumn<qsizetype>("items");
        QTest::addColumn<qint64>("amount"); // of each item there
        QTest::addColumn<QString>("posting");
        QTest::addColumn<QString>("answer");
        // The items are of 0 each, so the balance cannot be the reason and the count alone
        // decides.
        QTest::newRow("a full folio") << Guest::MaxFolioItems << qint64(0) << "TA150"
                                      << "PA|ASUR|P#9|RN101|CTfolio full: 1000000 items|";
        // At nearly 10^15 each, 9223 items come to about 9.2230e18, just under the largest 64-bit
        // number of about 9.2234e18. One more would make about 9.2240e18, so the sum must be
        // refused before it is formed.
        QTest::newRow("a balance past 64 bits") << qsizetype(9223) << MaxAmount << "TA999999999999999"
                                                << "PA|ASUR|P#9|RN101|CTbalance out of range|";
        // The same on the negative side, where the limit is about -9.2234e18; credits need the
        // check as much as charges do.
        QTest::newRow("a balance below 64 bits") << qsizetype(9223) << -MaxAmount << "TA-999999999999999"
                                                 << "PA|ASUR|P#9|RN101|CTbalance out of range|";
        // One item fewer to start with: the posting makes it 9223, which was the starting point of
        // the rows above and still fits.
        QTest::newRow("the last that fits") << qsizetype(9222) << MaxAmount << "TA999999999999999"
                                            << "PA|ASOK|P#9|RN101|";
    }
    void folioBounds()
    {
        QFETCH(qsizetype, items);
        QFETCH(qint64, amount);
        QFETCH(QString, posting);
        QFETCH(QString, answer);
        LinkMachine machine;
        run(machine, Guesthouse);
        Hotel hotel = machine.hotel();
        // Books straight on the copy, since a million postings sent as records would be far
        // slower. The results are not looked at, so the rows must start from items that all fit.
        for (qsizetype i = 0; i < items; ++i)
            hotel.guests[0].book({"charge", amount, 0, {}, {}, {}});
        // Read before the move below, after which this copy must not be used for its contents.
        const qint64 balance = hotel.guests[0].balance;
        machine.restoreHotel(std::move(hotel));
        const QStringList sent = run(machine, {"recv PS|" + posting + "|RN101|DA240315|TI093005|P#9|"});
        // Just the last action is compared: it is the answer, whatever was raised ahead of it.
        QCOMPARE(sent.last(), "send " + answer + Stamp);
        const bool booked = answer.contains("ASOK");
        // A bool adds as 1 or 0, so the folio grows by one item exactly when the answer was OK.
        QCOMPARE(machine.hotel().guests[0].folio.size(), items + booked);
        // Works because no row posts an amount of 0: a booked posting has to change the balance
        // and a refused one must not.
        QCOMPARE(machine.hotel().guests[0].balance == balance, !booked);
    }

    // The guests an inquiry names: the room of that number, then the names
    // that begin with it, ignoring case; at most as many as asked for.
    void inquiryMatches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("most");
        QTest::addColumn<QList<qint64>>("reservations");
        QTest::newRow("a room: its guests in check-in order") << "214" << qsizetype(9) << QList<qint64>{1, 2};
        // Rooms are compared as text, so 0214 and 214 are two rooms.
        QTest::newRow("near-miss: a room's leading zero is data") << "0214" << qsizetype(9) << QList<qint64>{};
        QTest::newRow("the start of a name, ignoring case") << "guest" << qsizetype(9) << QList<qint64>{1, 2};
        QTest::newRow("a whole name") << "Berg, Cy" << qsizetype(9) << QList<qint64>{3};
        QTest::newRow("near-miss: a part inside a name") << "Ann" << qsizetype(9) << QList<qint64>{};
        // Tiny in room 3 has G#5 and the guest whose name begins with 3 has G#4, so the expected
        // order is the reverse of check-in: the room match comes first.
        QTest::newRow("the room first, then the names") << "3" << qsizetype(9) << QList<qint64>{5, 4};
        // Two guests match, as the row further up shows, and the list stops at the first.
        QTest::newRow("no more than asked for") << "guest" << qsizetype(1) << QList<qint64>{1};
        // Every name begins with an empty text, so without a rule for it all guests would be
        // listed.
        QTest::newRow("nothing for nothing") << "" << qsizetype(9) << QList<qint64>{};
    }
    void inquiryMatches()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, most);
        QFETCH(QList<qint64>, reservations);
        LinkMachine machine;
        run(machine, PointOfSale + QStringList{"op GI|RN101|GN3rd floor staff|GLEA|GSN|", "op GI|RN3|GNTiny|GLEA|GSN|"});
        QList<qint64> found;
        // guestsMatching gives positions in the guest list, which shift when someone checks out.
        // They are turned into reservation numbers at once, and those are what the rows name.
        for (const qsizetype guest : machine.hotel().guestsMatching(text, most))
            found.append(machine.hotel().guests[guest].reservation);
        QCOMPARE(found, reservations);
    }

    // A posting request answered OK is booked on its guest's folio, with
    // what the bill tells; one paid otherwise on none. A remote check-out
    // answered OK checks the guest out.
    void pointOfSaleFolio()
    {
        LinkMachine machine;
        // P#1 asks about a room and has no amount, so there is nothing to book. P#2 and P#3 name
        // their guest by G#, which is how the sharer gets his own charge. P#4 is paid in cash and
        // goes on no folio. The XC checks out the guest of 305.
        run(machine, PointOfSale
                         + QStringList{"recv PR|WSPOS8|PMROOM|PI214|DA240315|TI063000|P#1|",
                                       "recv PR|WSPOS8|PMROOM|RN214|G#2|TA2980|DA240315|TI201900|P#2|",
                                       "recv PR|WSPOS8|PMROOM|RN214|G#1|CTSpa|TA-500|DA240315|TI202000|P#3|",
                                       "recv PR|WSBAR1|PMCASH|TA450|DA240315|TI063000|P#4|",
                                       "recv XC|RN305|G#3|BA0|DA240315|TI063000|"});
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.guests.size(), 2);
        // A check-out asked for by the interface empties the room just as the operator's does.
        QVERIFY(!hotel.hasGuestIn(QStringLiteral("305")));
        const Guest &ann = hotel.guests[0];
        const Guest &ben = hotel.guests[1];
        QCOMPARE(ben.folio.size(), 1);
        QCOMPARE(ben.folio[0].amount, 2980);
        QCOMPARE(ben.folio[0].postingNo, 2);
        QCOMPARE(ben.folio[0].at, QDateTime(QDate(2024, 3, 15), QTime(20, 19)));
        // No CT came with this request, so the bill's text is made from the workstation.
        QCOMPARE(billText(ben.folio[0]), "point of sale POS8");
        // A credit on an empty folio makes the balance negative, and that is allowed.
        QCOMPARE(ann.balance, -500);
        QCOMPARE(billText(ann.folio[0]), "Spa");
    }

    // A posting's text becomes a field of the bill and a value of the hotel's
    // file, which takes no control character: each becomes a space.
    void postingTextWithoutControls()
    {
        LinkMachine machine;
        // Three ways in: the text of a posting, the text of a request, and the name of the
        // workstation, which ends up in the bill's text too. The literals are cut in two behind
        // \x1c and \x1f because a hex escape takes in all hex digits that follow, and the 1 or 9
        // would become part of it.
        run(machine, PointOfSale
                         + QStringList{"recv PS|RN214|PTC|TA100|CTBar\rtab|DA240315|TI063000|P#1|",
                                       "recv PR|WSPOS8|PMROOM|PI305|DA240315|TI063000|P#2|",
                                       "recv PR|WSPOS8|PMROOM|RN305|G#3|CTSpa\x1c" "1|TA100|DA240315|TI063000|P#3|",
                                       "recv PR|WSPOS\x1f" "9|PMROOM|RN305|G#3|TA100|DA240315|TI063000|P#4|"});
        // value(0) gives an empty item when the folio has none, so a posting that was not booked
        // shows as a failed comparison and not as an access past the end.
        QCOMPARE(billText(machine.hotel().guests[0].folio.value(0)), "Bar tab");
        const Guest &cy = machine.hotel().guests[2];
        QCOMPARE(cy.folio.size(), 2);
        QCOMPARE(billText(cy.folio[0]), "Spa 1");
        QCOMPARE(billText(cy.folio[1]), "point of sale POS 9");
    }

    // One RE with what the operator gives, kept to the declaration; the
    // hotel keeps what went out.
    void equipment_data()
    {
        scriptColumns();
        // Equipment belongs to the room and not to a guest, so room 999 may be set while empty. On
        // and off become Y and N.
        QTest::newRow("every field, no guest needed")
            << Guesthouse << QStringList{"equipment 999 cos 2 dnd on lamp off"}
            << QStringList{"send RE|RN999|CS2|DNY|MLN|"};
        // What is left after dropping DN is still worth sending, so there is no notice about the
        // missing field.
        QTest::newRow("kept to the declaration")
            << guesthouseWith("RE", "RNCS") << QStringList{"equipment 101 cos 1 dnd on"}
            << QStringList{"send RE|RN101|CS1|"};
        // Here nothing but the room would be left, and such a record would tell the interface
        // nothing. It is refused instead.
        QTest::newRow("none of its fields declared")
            << guesthouseWith("RE", "RNCS") << QStringList{"equipment 101 dnd on"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // The third command has two spaces behind its first word, so the room it names is empty.
        QTest::newRow("bad values change nothing")
            << Guesthouse << QStringList{"equipment 101 cos 4", "equipment 101", "equipment  cos 1"}
            << QStringList{"refused: class of service 4 is not 0 to 3", "refused: nothing to set",
                           "refused: no room given"};
    }
    void equipment() { checkScript(); }

    // The rooms' index follows check-ins, check-outs (which move the later
    // guests up) and moves; a list filled by hand is found all the same.
    void roomIndexFollowsTheGuests()
    {
        LinkMachine machine;
        // A leaves from the front of the list, so B, C and D each move up one place and an index
        // not brought up to date would point at the wrong guest. Then C goes to 104 and D takes
        // the place beside B in 102.
        run(machine,
            Undescribed
                + QStringList{"op GI|RN101|GNA|GLEA|GSN|", "op GI|RN102|GNB|GLEA|GSN|", "op GI|RN102|GNC|GLEA|GSY|",
                              "op GI|RN103|GND|GLEA|GSY|", "op GO|RN101|GSN|", "roomchange 102 104 share",
                              "roomchange 103 102 share"});
        const Hotel &hotel = machine.hotel();
        QVERIFY(!hotel.hasGuestIn("101"));
        QVERIFY(!hotel.hasGuestIn("103"));
        QVERIFY(hotel.hasGuestIn("104"));
        // The second argument asks for the sharer and is false when left out. B and D are both in
        // 102, and this tells them apart.
        QCOMPARE(hotel.guests[hotel.guestIn("102")].name, "B");
        QCOMPARE(hotel.guests[hotel.guestIn("102", true)].name, "D");
        QCOMPARE(hotel.guests[hotel.guestIn("104")].name, "C");
        QCOMPARE(hotel.guestIn("103"), -1);
        // The first GSN check-out takes B. The second finds D, who came as a sharer but is the one
        // left in the room, so the flag does not keep the last guest from leaving. The third finds
        // nobody. The posting has no P#, hence the 0 at the end of its event, and TA1 is 0.01.
        QCOMPARE(
            run(machine,
                {"recv PS|TA1|RN102|DA240315|TI093005|", "op GO|RN102|GSN|", "op GO|RN102|GSN|", "op GO|RN102|GSN|"}),
            (QStringList{"raise ByValue(102, 0.01, 2024-03-15T09:30:05Z, , 0)", "send GO|RN102|GSN|",
                         "send GO|RN102|GSN|", "notice refused GO|RN102|GSN|: room 102 has no guest"}));
        QCOMPARE(hotel.guests.size(), 1);
        Hotel byHand;
        // Put into the list directly, past checkIn, so the index has not heard of this guest. The
        // lookup has to find 201 all the same, both before and after reindex.
        byHand.guests.append(Guest{"201", "E", "EA", false, 1, false, {}, {}});
        QVERIFY(byHand.hasGuestIn("201"));
        QCOMPARE(byHand.guestIn("201"), 0);
        byHand.reindex();
        QVERIFY(byHand.hasGuestIn("201"));
        QVERIFY(!byHand.hasGuestIn("202"));
        // Goes through checkIn, which must add to the index built by hand: the new guest sits at
        // position 1.
        byHand.checkIn(Guest{"202", "F", "EA", false, 2, false, {}, {}});
        QCOMPARE(byHand.guestIn("202"), 1);
    }

    // The hotel remembers a room's settings, whether they came as an equipment command or as a
    // typed RE, and a later command changes just what it names.
    void equipmentIsKept()
    {
        LinkMachine machine;
        // DN is left out of the RE fields here, so do not disturb can reach the hotel but not the
        // interface. CS9 for room 103 is outside 0 to 3.
        run(machine,
            guesthouseWith("RE", "RNCSML")
                + QStringList{"equipment 101 cos 1 dnd on", "op RE|RN102|CS3|", "op RE|RN103|CS9|"});
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.equipment["101"].classOfService, 1);
        QVERIFY(hotel.equipment["101"].doNotDisturb); // the hotel's, though this interface was not told
        QCOMPARE(hotel.equipment["102"].classOfService, 3);
        QCOMPARE(hotel.equipment["103"].classOfService, 0); // no class of service
        run(machine, {"equipment 101 lamp on"});
        QVERIFY(hotel.equipment["101"].messageLamp);
        // The command before named just the lamp, so the class of service set earlier has to be
        // untouched.
        QCOMPARE(hotel.equipment["101"].classOfService, 1);
    }

    // What outlasts a lost link: the guests and the numbering do, while the connection and the
    // interface's declaration do not.
    void hotelState()
    {
        LinkMachine machine;
        run(machine,
            Described
                + QStringList{"op " + *records::checkin("101", "Anna", "EA", false), "op " + records::guestChange(),
                              "gone"});
        QCOMPARE(machine.hotel().guests.size(), 1);
        const Guest &guest = machine.hotel().guests.first();
        // The change record moved Anna to 102 and renamed her, so it is the same guest with both
        // fields replaced.
        QCOMPARE(guest.room, "102");
        QCOMPARE(guest.name, "Dr. Quendal");
        // The record brought G#12345 along, and the hotel keeps the number it gave itself.
        QCOMPARE(guest.reservation, 1);
        QVERIFY(!machine.isConnected());
        // The next interface may be another one, so it has to declare its records again; the
        // script below starts with Described for that reason.
        QVERIFY(machine.declaration().records().isEmpty());
        // The next link continues the numbering: G# stays unique for the run.
        QCOMPARE(run(machine, Described + QStringList{"op " + *records::checkin("103", "Bo", "EA", false)}).last(),
                 "send GI|RN103|GNBo|GLEA|GSN|G#2|");
    }

    // The operator's rooms stop at the bound, whole lists at a time; rooms
    // known already cost nothing.
    void knownRoomsAreBounded()
    {
        Hotel hotel;
        QStringList all;
        for (qsizetype i = 0; i < MaxKnownRooms; ++i)
            all.append(QString::number(i));
        // An empty text means the list was taken; anything else is the reason it was not. Exactly
        // MaxKnownRooms rooms still fit.
        QCOMPARE(hotel.addRooms(all), QString());
        // Full already, but these rooms are known, so the list asks for no room that is new.
        QCOMPARE(hotel.addRooms({"0", "1", "1"}), QString());
        // A1 stands in the list twice and counts once: the message says one more than the bound,
        // not two. Both places marked %1 are filled by the first arg.
        QCOMPARE(hotel.addRooms({"A1", "A1"}),
                 QString("the hotel knows %1 rooms and would know %2, more than %1")
                     .arg(MaxKnownRooms)
                     .arg(MaxKnownRooms + 1));
        // The refused list left nothing behind.
        QCOMPARE(hotel.rooms.size(), MaxKnownRooms);
        // Guests bring their rooms all the same.
        hotel.checkIn(Guest{"A1", "Anna", "EA", false, 1, false, {}, {}});
        // A check-in is not held to the bound: a guest who is there must have a room the hotel
        // knows.
        QVERIFY(hotel.rooms.contains("A1"));
        // The hotel now knows one room more than the bound, and that one is occupied, so the
        // vacant ones number exactly MaxKnownRooms.
        QCOMPARE(hotel.vacantRooms().size(), MaxKnownRooms);
    }

    // What the hotel refuses of a key or locator request, whoever asks it:
    // nothing goes out and nothing changes.
    void keyAndLocatorRefusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("refused");
        // The separator would end the field early and turn the rest into a field of its own, so it
        // is refused and not replaced.
        QTest::newRow("an encoder with the separator")
            << "keys 101 1|2 FD1"
            << "the encoder or workstation holds \"|\" or a control character";
        // The dash stands for an empty workstation, since a script split at spaces could not show
        // one.
        QTest::newRow("no workstation") << "keys 101 1 -"
                                        << "a key record names its encoder and workstation";
        QTest::newRow("a room without a guest") << "keys 999 1 FD1"
                                                << "room 999 has no guest";
        // Six digits, but the month would be 13: the date is read and not just measured.
        QTest::newRow("a departure that does not read") << "change 101 271332"
                                                        << "\"271332\" is not a date YYMMDD";
        QTest::newRow("a move to a room with the separator") << "move 101 2|05"
                                                             << "the room \"2|05\" holds \"|\" or a control character";
        // The script is split at spaces alone, so the line feed stays inside the word and reaches
        // the check.
        QTest::newRow("a locator with a line feed") << "locator 101 a\nb"
                                                    << "the place holds \"|\" or a control character";
        QTest::newRow("a locator of 81 characters")
            << "locator 101 " + QString(81, 'x') << "a locator says at most 80 characters, not 81";
        // The longest text that passes. An empty second column means no refusal, and the slot then
        // expects the locator to be kept.
        QTest::newRow("near-miss: a locator of 80 characters") << "locator 101 " + QString(80, 'x') << "";
    }
    void keyAndLocatorRefusals()
    {
        QFETCH(QString, what);
        QFETCH(QString, refused);
        // No machine and no link here: the hotel itself gives the reason, so the rule holds
        // whichever side asks.
        Hotel hotel;
        hotel.checkIn(Guest{"101", "Anna", "EA", false, 1, false, {}, {}});
        const QDateTime now(QDate(2027, 1, 3), QTime(9, 0));
        const QStringList w = what.split(' ');
        // Read from the row for the keys case. The other cases have different words in these
        // places and do not use it; value gives an empty text where a row has too few words.
        const KeyOrder order{KeyOrder::New, 1, w.value(2), w.value(3) == "-" ? QString() : w.value(3)};
        // A complete order for the change and move rows, so that nothing but the date or the room
        // can be what is refused.
        const KeyOrder desk{KeyOrder::New, 1, "1", "FD1"};
        QString told;
        if (w[0] == "keys")
            told = hotel.makeKeys(w[1], order, now).refused;
        else if (w[0] == "change")
            told = hotel.changeKeys(w[1], {}, w[2], desk, now).refused;
        else if (w[0] == "move")
            told = hotel.changeKeys(w[1], w[2], {}, desk, now).refused;
        else
            told = hotel.setLocator(w[1], what.section(' ', 2), std::nullopt, now);
        QCOMPARE(told, refused);
        // The place is kept in just one row, the one of 80 characters; a refused one must not be
        // stored even in part.
        QCOMPARE(hotel.guests.first().locator.has_value(), refused.isEmpty() && w[0] == "locator");
    }

    // Virtual numbers: one per guest from the range, given at check-in, kept
    // on a move, given back at check-out, each field only where declared.
    void virtualNumbers_data()
    {
        scriptColumns();
        // The GC lists EO, ET and EI as well, for the number in the room left. The range is set
        // last and on its own line, so that one row can leave it out.
        const QStringList declared{"connect",
                                   "recv LR|RIGI|FLRNG#GNGSENESEP|",
                                   "recv LR|RIGO|FLRNG#GSENESEP|",
                                   "recv LR|RIGC|FLRNGSROG#ENESEPEOETEI|",
                                   "recv LA|",
                                   "did 4500-4502"};
        // Numbers are taken from the start of the range in check-in order. GL is not declared here
        // and drops out of each GI.
        QTest::newRow("check-in: a number each, ES1")
            << declared << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "op GI|RN102|GNBo|GLEA|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|GSN|G#1|EN4500|ES1|EP1|",
                           "send GI|RN102|GNBo|GSN|G#2|EN4501|ES1|EP1|"};
        // One record says both things: the number as it is in the new room, with ES3, and in the
        // EO, ET and EI fields how it stood in the old one.
        QTest::newRow("a move keeps the number: ES3, and the room left's EO, ET, EI")
            << declared + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|GSN|RO101|GSN|G#1|EN4500|ES3|EP1|EO4500|ET3|EI1|"};
        // GC declares EN, so it is not the declaration that keeps the number out: nothing about it
        // has changed. GN is not declared for GC, which leaves this record without the name.
        QTest::newRow("a name change does not tell the number")
            << declared + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"namechange 101 Cleo"}
            << QStringList{"send GC|RN101|G#1|GSN|"};
        // The freed 4500 is not used again straight away: the next guests get 4501 and 4502, and
        // just then does the search come round to 4500. That keeps a number idle as long as the
        // range allows.
        QTest::newRow("check-out gives it back (ES0); the next guest gets the next one round the range")
            << declared
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "op GO|RN101|GSN|", "op GI|RN102|GNBo|GLEA|GSN|",
                           "op GI|RN103|GNCy|GLEA|GSN|", "op GI|RN104|GNDee|GLEA|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|GSN|G#1|EN4500|ES1|EP1|", "send GO|RN101|GSN|G#1|EN4500|ES0|EP1|",
                           "send GI|RN102|GNBo|GSN|G#2|EN4501|ES1|EP1|", "send GI|RN103|GNCy|GSN|G#3|EN4502|ES1|EP1|",
                           "send GI|RN104|GNDee|GSN|G#4|EN4500|ES1|EP1|"};
        // The range here is a single number, and Anna has it. Bo is checked in without one and his
        // GO has no number fields either. Once Anna leaves, Cy gets 4500.
        QTest::newRow("every number taken: checked in without one, and told")
            << declared + QStringList{"did 4500-4500", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"op GI|RN102|GNBo|GLEA|GSN|", "op GO|RN102|GSN|", "op GO|RN101|GSN|",
                           "op GI|RN103|GNCy|GLEA|GSN|"}
            << QStringList{"send GI|RN102|GNBo|GSN|G#2|",
                           "notice no virtual number in 102: every number of 4500-4500 is taken",
                           "send GO|RN102|GSN|G#2|", "send GO|RN101|GSN|G#1|EN4500|ES0|EP1|",
                           "send GI|RN103|GNCy|GSN|G#3|EN4500|ES1|EP1|"};
        // EN decides for the whole group. The guests may have numbers in the hotel, but this
        // interface is told of none.
        QTest::newRow("EN undeclared: none of the numbers' fields")
            << QStringList{"connect", "recv LR|RIGI|FLRNG#GNGS|", "recv LR|RIGO|FLRNG#GS|", "recv LA|", "did 4500-4502"}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "op GO|RN101|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|GSN|G#1|", "send GO|RN101|GSN|G#1|"};
        // Number fields are added just where declared, so silence about fields does not bring them
        // in, unlike with the GC the hotel builds itself.
        QTest::newRow("nothing declared: the records as built")
            << Undescribed + QStringList{"did 4500-4502"} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|GLEA|GSN|"};
        // The first five lines are all but the last, so this is the same declaration with no range
        // set.
        QTest::newRow("without a range no guest gets a number")
            << declared.mid(0, 5) << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"send GI|RN101|GNAnna|GSN|G#1|"};
        // The number is confirmed and not given anew, and ES2 tells the two apart from a
        // check-in's ES1.
        QTest::newRow("the resync's GI keeps it: ES2")
            << declared + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"resync"}
            << QStringList{"resync DS|" + Stamp, "resync GI|RN101|GNAnna|GSN|G#1|EN4500|ES2|EP1|SF|",
                           "resync DE|" + Stamp, "notice resync sent, 1 guests"};
        // Both answers become a notice and no record. The reason follows the status, and the PIN
        // is shown where the answer brought one.
        QTest::newRow("the interface's VA is shown, and answered with nothing")
            << declared + QStringList{"recv LR|RIVA|FLENASCTRNESEPG#GP|", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"recv VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|",
                           "recv VA|EN4599|ASAN|CTnot found|RN101|ES1|EP1|G#1|"}
            << QStringList{"notice VA 101 EN4500: OK assigned PIN 3861", "notice VA 101 EN4599: AN not found"};
        // Seen alone, the GO would look like a number given back. ES3 instead of ES0 there, and
        // instead of ES1 in the GI, says that it goes along with the guest.
        QTest::newRow("a move as GO and GI: the number moves, ES3 in both")
            << QStringList{"connect",
                           "recv LR|RIGI|FLRNG#GNGSENESEP|",
                           "recv LR|RIGO|FLRNG#GSENESEP|",
                           "recv LA|",
                           "did 4500-4502",
                           "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"roomchange 101 205"}
            << QStringList{"send GO|RN101|GSN|EN4500|ES3|EP1|G#1|", "send GI|RN205|GNAnna|GSN|EN4500|ES3|EP1|G#1|"};
        // The new range starts with 4500, which Anna still has, so Cy gets 4501. Having run out
        // once must not stop the search after the range has changed.
        QTest::newRow("a range full, then a longer one: the next guest gets a number again")
            << declared + QStringList{"did 4500-4500", "op GI|RN101|GNAnna|GLEA|GSN|", "op GI|RN102|GNBo|GLEA|GSN|"}
            << QStringList{"did 4500-4501", "op GI|RN103|GNCy|GLEA|GSN|"}
            << QStringList{"send GI|RN103|GNCy|GSN|G#3|EN4501|ES1|EP1|"};
    }
    void virtualNumbers() { checkScript(); }

    // The PIN of a VA goes with the guest's number, and only with it.
    void virtualPinIsTheGuests()
    {
        LinkMachine machine;
        // Three answers, one of which counts. The first is OK but pairs number 4501 with G#1,
        // whose number is 4500. The second fits Bo and his number but is not OK. The third has
        // guest, number and status right, so its PIN is taken.
        run(machine,
            {"connect", "recv LR|RIGI|FLRNG#GNGSENESEP|", "recv LA|", "did 4500-4502", "op GI|RN101|GNAnna|GLEA|GSN|",
             "op GI|RN102|GNBo|GLEA|GSN|", "recv VA|EN4501|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP1111|",
             "recv VA|EN4501|ASAA|CTtaken|RN102|ES1|EP1|G#2|GP2222|",
             "recv VA|EN4500|ASOK|CTassigned|RN101|ES1|EP1|G#1|GP3861|"});
        QCOMPARE(machine.hotel().guests[0].virtualNumber, "4500");
        QCOMPARE(machine.hotel().guests[0].virtualPin, "3861");
        // Empty, though two answers named 4501: one was for another guest and the other a refusal.
        QCOMPARE(machine.hotel().guests[1].virtualPin, QString());
    }

    // What is read as a range of numbers and what is refused, with the reason. The digits are kept
    // as text, and the bounds are the length of a number and the size of the range.
    void virtualNumberRanges_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("expected"); // FROM-TO and its size, or why it is none
        // Both ends belong to the range: 4599 - 4500 + 1 is 100.
        QTest::newRow("a hundred") << "4500-4599"
                                   << "4500-4599 100";
        QTest::newRow("one") << "7-7"
                             << "7-7 1";
        // A telephone number is not just its value: 0100 read as 100 would be a different number
        // to dial, so the text must come back with its zeros.
        QTest::newRow("leading zeros keep their width") << "0100-0199"
                                                        << "0100-0199 100";
        QTest::newRow("the most") << "1-100000"
                                  << "1-100000 100000";
        // Starting at 0 makes it one number more than the row above, 100001, although the end is
        // the same.
        QTest::newRow("one too many") << "0-100000"
                                      << "\"0-100000\" holds 100001 numbers, more than 100000";
        QTest::newRow("backwards") << "4599-4500"
                                   << "\"4599-4500\" runs backwards";
        QTest::newRow("no dash")
            << "4500"
            << "\"4500\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as 4500-4599";
        QTest::newRow("not digits")
            << "45a0-4599"
            << "\"45a0-4599\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as 4500-4599";
        // The dash in front leaves no first number, so this is not read as running from -5 to 5.
        QTest::newRow("a negative end")
            << "-5-5"
            << "\"-5-5\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as 4500-4599";
        // Just two numbers, so the size is fine; it is the sixteenth digit of each that is
        // refused.
        QTest::newRow("sixteen digits")
            << "1000000000000000-1000000000000001"
            << "\"1000000000000000-1000000000000001\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as "
               "4500-4599";
        QTest::newRow("empty") << ""
                               << "\"\" is no range of numbers FROM-TO, each of 1 to 15 digits, such as 4500-4599";
    }
    void virtualNumberRanges()
    {
        QFETCH(QString, range);
        QFETCH(QString, expected);
        // The result holds either the range or the text saying why there is none. get_if gives a
        // null pointer for the second case, and std::get below is then reached with the text
        // present.
        const auto read = virtualNumberRangeOf(range);
        const auto *r = std::get_if<VirtualNumberRange>(&read);
        QCOMPARE(r ? r->text() + " " + QString::number(r->size()) : std::get<QString>(read), expected);
    }
};

// Runs the slots without creating an application object, so nothing here may depend on an event
// loop; time passes just as the scripts say. The include after it brings in the code that moc
// makes for a Q_OBJECT class defined in a source file.
QTEST_APPLESS_MAIN(TestHotel)
#include "tst_hotel.moc"
