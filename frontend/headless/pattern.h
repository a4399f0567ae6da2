#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <variant>

namespace pmsbench {

// A regular expression that a script's expectation looks for in each line,
// with a budget per line: a pattern that backtracks without end on a line
// from the interface costs a bounded amount of work, never the event loop.
// Perl syntax, with the same options as QRegularExpression uses by default.
class Pattern
{
public:
    // The steps one line may cost (the engine's own count of its work).
    // Patterns written for log lines stay far below it, also on the longest
    // line the link passes (64 KiB); one that backtracks without end stops
    // at it within milliseconds (2 to 50 ms compiled, 90 ms interpreted, on
    // the machine the figures of docs/performance.md come from).
    static constexpr unsigned StepsPerLine = 1'000'000;

    enum class Match { No, Yes, OverBudget };

    // The pattern, or why it is no regular expression.
    static std::variant<Pattern, QString> compile(const QString &pattern);

    // Anywhere in the line, as QRegularExpression::match does.
    Match match(QStringView line) const;
    const QString &pattern() const;

private:
    struct Code;
    explicit Pattern(std::shared_ptr<Code> code);

    std::shared_ptr<Code> m_code; // shared by copies: a script copies its steps
};

} // namespace pmsbench
