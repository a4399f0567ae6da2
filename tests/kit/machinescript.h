#pragma once

#include "machine/linkmachine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Drives link machines by scripts of lines and shows what they do, one line
// per action, for the tables of the core tests.
namespace machinescript {

using vantrel::standard::Action;
using vantrel::standard::Actions;
using vantrel::standard::HotelChange;
using vantrel::standard::LinkMachine;

// Every case starts at this local time; "tick N" is N seconds later.
extern const QDateTime Start;
extern const QString Stamp;

QString show(const QDateTime &t);
QString show(double number);
// One line per event, as compact as the tables need.
QString show(const vantrel::inbound::Event &event);
QString show(const vantrel::standard::Notice &notice);
QString show(const Action &action);
bool isWarning(const Action &action);

// The operator's route as the program takes it: the hotel changes, then each
// link tells of the change; a change the hotel refuses changes nothing and
// is told as the program tells it.
Actions sendRecord(LinkMachine &machine, const QString &record);
// A command of the hotel on one link: why the hotel refused it, or empty.
QString tell(LinkMachine &machine, const HotelChange &change, Actions &actions);

enum class Shown { Actions, Warnings };

// Drives a machine by a script of lines: "connect", "recv <record>" (framed,
// ISO 8859-1), "op <record>", "resync", "handed" (the host has handed the
// resync's DE over), "tick <seconds, to the millisecond>", "gone", "end",
// "drop", "silence <seconds> [close]" (the silence limit), "authkey <Base64>" (the interface's AES-128 key),
// the operator's "rooms LIST", "nopost ROOM on|off", "audit start|end", "remote-checkout on|off", "answer ...",
// "key new|delete|change|read ..." and "locator ROOM TEXT [HHMM]|clear",
// and "keys ROOM", which shows the keys the hotel keeps for the room,
// and "at <seconds>", the time of the lines that follow. A refusal of the
// operator's shows as "refused: <reason>" among the actions. Shows the actions but
// the conformance warnings, or the warnings alone.
QStringList run(LinkMachine &machine, const QStringList &script, Shown shown = Shown::Actions);

// Drives several links on one hotel: "NAME: line" runs the line on that link
// as run() does; "all: op RECORD" and "all: message ROOM ID TEXT" change the
// hotel once, and each link, in the order given, tells of it. Each action
// shows with its link's name.
QStringList runLinks(const QList<std::pair<QString, LinkMachine *>> &links, const QStringList &script);

// An interface that describes itself fully; XL is what it does not take.
extern const QStringList Described;
// An interface that answers our LS with LA and declares nothing.
extern const QStringList Undescribed;
extern const QString LinkAlive;
// An interface that declares everything it sends, with a guest in room 204.
extern const QStringList Conforming;
// An interface that takes the hotel's guest changes, telephones, messages
// and bills, with Anna in room 101 (G# 1) and Bo sharing it (G# 2).
extern const QStringList Guesthouse;
// A point-of-sale that also offers remote check-out: Ann (G# 1) and Ben
// (G# 2) share room 214 until tomorrow, Cy (G# 3) in 305 leaves today.
extern const QStringList PointOfSale;
// Guesthouse with one record type declared otherwise.
QStringList guesthouseWith(const QString &type, const QString &fields);

// Each row of a script table: the script that sets up (its actions are not
// looked at), the script under test, and the actions it must give, in order.
void scriptColumns();
void checkScript();

} // namespace machinescript
