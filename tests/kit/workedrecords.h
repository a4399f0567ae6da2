#pragma once

#include "classic/decoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The worked records: one of every kind a peer sends, with the event it
// gives and the log line that event writes (in the C locale). Typed once,
// here, for the decoder, the control, the window, the headless bench, the
// fuzz target's seeds and the decoder benchmark.
struct WorkedRecord
{
    const char *name; // a short name, for table rows and benchmarks
    QByteArray record; // as sent, without STX and ETX
    vantrel::inbound::Event event; // what it means
    QString line; // what the log shows; empty where no handler writes one
};

const QList<WorkedRecord> &workedRecords();

// Table rows "record" (QString) and "line" (QString, empty for none) of the
// worked records that report something between link start and link end.
void addWorkedReportRows();

// The record framed by STX and ETX, as it travels.
QByteArray framed(const QByteArray &record);
