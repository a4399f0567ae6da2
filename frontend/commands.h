#pragma once

#include "loglines.h"

#include <QDate>
#include <QString>
#include <QTime>

// The operator's commands, shared by the window's buttons and dialogs and by
// the headless host: each calls the link control first and then writes its
// log line, if it has one.
namespace pmsbench {

// Start: listens on the port, then writes the two start lines. When init
// fails it throws vantrel::LinkError and writes nothing.
void startEmulator(vantrel::VANTREL2 &link, const QString &port, const LineWriter &writeLine);
// What the operator learns when start fails: init closes the link before it
// tries the port, so whatever listened or was connected is gone.
QString startFailedText(const QString &reason);

// The language code sent for a language text: its first two characters.
QString languageCode(const QString &languageText);

void checkIn(vantrel::VANTREL2 &link, const QString &roomno, const QString &guestname,
             const QString &guestlanguage, bool guestshare);
void checkOut(vantrel::VANTREL2 &link, const QString &roomno, bool guestshare);

// These four do nothing for an empty room number.
void setWakeupCall(vantrel::VANTREL2 &link, const QString &roomno, const QDate &date, const QTime &time,
                   const LineWriter &writeLine, const QLocale &locale = QLocale());
void cancelWakeupCall(vantrel::VANTREL2 &link, const QString &roomno, const QDate &date, const QTime &time,
                      const LineWriter &writeLine, const QLocale &locale = QLocale());
void setPhoneBarring(vantrel::VANTREL2 &link, const QString &roomno, bool bar, const LineWriter &writeLine);
void setDoNotDisturb(vantrel::VANTREL2 &link, const QString &roomno, bool on, const LineWriter &writeLine);

} // namespace pmsbench
