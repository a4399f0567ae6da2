#include "workedrecords.h"

#include <QTest>

using namespace vantrel::inbound;

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

const QList<WorkedRecord> &workedRecords()
{
    static const QList<WorkedRecord> records{
        {"link start", "LS|DA240315|TI063000|", LinkStart{},
         "Success of Emulator start, please use now desired functions"},
        {"link end", "LE|DA240315|TI070000|", LinkEnd{}, "End of communication"},
        {"room status", "RE|RN101|CS2|", RoomStatus{"101", "2"}, "New Roomstatus at room 101 Status 2"},
        {"wake-up request", "WR|RN101|DA240315|TI063000|", WakeupRequested{"101", at(2024, 3, 15, 6, 30, 0)},
         "Wake Up Request from Room 101 at 2024/03/15 06:30:00"},
        {"wake-up cancel", "WC|RN101|DA240315|TI063000|", WakeupCancelled{"101", at(2024, 3, 15, 6, 30, 0)},
         "Cancel of Wake Up Request from Room 101 at 2024/03/15 06:30:00"},
        {"wake-up answer", "WA|RN101|DA240315|TI063000|ASOK|", WakeupAnswered{"101", at(2024, 3, 15, 6, 30, 0), "OK"},
         "Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00"},
        {"charge by duration",
         "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU000142|",
         ChargeByDuration{"204", at(2015, 6, 14, 9, 30, 5), "0612345678", 142},
         {}},
        {"charge by value", "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|",
         ChargeByValue{"204", 12.5, at(2015, 6, 14, 9, 30, 5), "0612345678", 317},
         "New Phone Charge on room 204 Charge :12.5 Date: 2015/06/14 09:30:05 Dialed Number :0612345678 "
         "Posting No :317"},
        {"charge by pulses",
         "PS|MP7|RN204|P#318|DA150614|TI094510|DD0612345678|",
         ChargeByPulses{"204", 7, at(2015, 6, 14, 9, 45, 10), "0612345678", 318},
         {}},
        {"minibar", "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|",
         MinibarPosting{"204", "0012", 2, at(2015, 6, 14, 21, 15, 0), "0319"},
         "New Minibar Charge on room 204 Article No: 0012 Amount: 2 Date:2015/06/14 21:15:00 Posting No: 0319"},
        {"link alive from the peer", "LA|DA240315|TI063000|", Dropped{"unknown record type"}, {}},
    };
    return records;
}

void addWorkedReportRows()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("line");
    for (const WorkedRecord &worked : workedRecords()) {
        if (std::holds_alternative<LinkStart>(worked.event) || std::holds_alternative<LinkEnd>(worked.event))
            continue;
        QTest::newRow(worked.name) << QString::fromLatin1(worked.record) << worked.line;
    }
}

QByteArray framed(const QByteArray &record)
{
    return '\x02' + record + '\x03';
}
