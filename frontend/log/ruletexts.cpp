#include "log/ruletexts.h"

#include <vantrel/vantrel2.h>

#include <QStringList>

#include <algorithm>

namespace pmsbench {

bool isRule(const QString &id)
{
    const auto rules = vantrel::VANTREL2::conformanceRules();
    return std::any_of(rules.begin(), rules.end(), [&](const auto &rule) { return rule.id == id; });
}

QString unknownRuleText(const QString &id)
{
    return QStringLiteral("\"%1\" is no rule (Pmsbench --rules lists them)").arg(id);
}

QString rulesTable()
{
    const auto rules = vantrel::VANTREL2::conformanceRules();
    qsizetype width = 0;
    for (const auto &rule : rules)
        width = std::max(width, rule.id.size());
    QString table;
    for (const auto &rule : rules)
        table += rule.id.leftJustified(width + 2) + rule.meaning + QStringLiteral(" [") + rule.basis + QStringLiteral("]\n");
    return table;
}

QString conformanceSummaryText(const QList<QPair<QString, qsizetype>> &counts)
{
    qsizetype total = 0;
    QStringList parts;
    for (const auto &count : counts) {
        total += count.second;
        parts.append(QStringLiteral("%1 %2").arg(count.first).arg(count.second));
    }
    if (total == 0)
        return QStringLiteral("conformance: no warnings");
    return QStringLiteral("conformance: %1 %2: %3")
        .arg(total)
        .arg(total == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"), parts.join(QStringLiteral(", ")));
}

} // namespace pmsbench
