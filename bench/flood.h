#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The flood every throughput benchmark sends: records of the kinds an
// interface pours in (postings by value, minibar postings, wake-up requests
// and answers, room status), each of which the bench writes a log line for.
namespace flood {

struct Flood
{
    QByteArray bytes; // every record framed STX ... ETX, back to back
    std::vector<QString> lines; // the log line each record must give, in order
};

Flood make(int records);

// The link start a client opens the link with, framed.
QByteArray linkStart();

// What the bench does for the bytes without a socket or an event loop: the
// framer cuts frames (fed in the control's read size), the decoder makes
// events, their log lines are written as UTF-8 into one batch per read, as
// the headless bench writes them. Gives each line to onLine and returns how
// many there were.
qsizetype pureWork(QByteArrayView bytes, const std::function<void(QByteArrayView line)> &onLine);

// The flood of a well-behaved standard interface: telephone postings by value
// and minibar postings (each with its own P#, PT, TA or MA and M#, DA, TI)
// to rooms with a guest, a wake-up request followed by its answer, and room
// status, none of which breaks a conformance rule. The postings' dates lie in
// the past, so that no clock check fires. No PA is declared, so the bench
// answers none of it.
struct StandardFlood
{
    QStringList records; // each record's text, unframed
    QByteArray bytes; // every record framed STX ... ETX, back to back
    std::vector<QString> lines; // the log line each record must give, in order
};

// The rooms with a guest: 101, 102, ... up to guests of them.
QString guestRoom(int guest);
StandardFlood makeStandard(int records, int guests);
// Telephone postings by value alone, numbered from first on, to the rooms
// with a guest in turn.
StandardFlood makePostings(int first, int count, int guests);

// A point-of-sale's trade, a pair of records for each sale: the inquiry by
// the room of a guest (PR with PI), then the posting to the guest it returns
// (PR with G# and TA), each with its own P#, to the rooms with a guest in
// turn; each answered (PL, PA) where the interface declared PR, PL and PA.
StandardFlood makePointOfSale(int sales, int guests);

// The description a standard interface gives for that flood, in order: LD,
// then an LR per record type (GI among them, so that the bench may check
// guests in), without DA/TI; the sender adds them.
QStringList standardDescription();
// The record types it declares, in the order declared.
QStringList standardRecordTypes();

QByteArray framedRecord(const QString &record);

} // namespace flood
