#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The conformance rules of the standard link mode as the program names them:
// whether an id names one, what a name that does not is told, the table that
// --rules prints (id and meaning, a line each), and the run's summary from
// the control's counts: "conformance: no warnings", or "conformance: 4
// warnings: clock-skew 1, posting-without-sequence 3".
namespace pmsbench {

bool isRule(const QString &id);
QString unknownRuleText(const QString &id);
QString rulesTable();
QString conformanceSummaryText(const QList<QPair<QString, qsizetype>> &counts);

} // namespace pmsbench
