#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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

} // namespace flood
