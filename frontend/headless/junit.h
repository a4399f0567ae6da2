#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// How the checks of a run ended, and their report in JUnit's XML.
namespace pmsbench {

// How one expectation of a script, or one record of a replay, ended.
struct Outcome
{
    enum class Result { Passed, Failed, NotReached };

    QString name; // "FILE:LINE: source"
    Result result = Result::NotReached;
    QString failure; // why it failed
    QStringList seen; // the last lines or records seen when it failed
    double seconds = 0; // how long it waited
};

// Writes the outcomes as a JUnit XML report: one test suite named after the
// script, one test case per expectation. False when the device refused a write.
bool writeJUnit(QIODevice *device, const QString &suiteName, const QList<Outcome> &outcomes);

} // namespace pmsbench
