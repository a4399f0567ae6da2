#pragma once

#include "standard/recordfields.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <limits>
#include <vector>

// What a standard interface does wrong, judged from what it sends and what
// the bench sent it. Pure: the link machine feeds it every record both ways
// with the local time, and turns what it finds into notices.
namespace vantrel::standard {

class Declaration;
struct RecordDeclaration;
struct Hotel;

enum class Rule {
    HandshakeWithoutDescription,
    HandshakeOutOfOrder,
    AliveAnsweredWithAlive,
    AliveCheckTooOften,
    RecordBeforeLink,
    RecordUndeclared,
    FieldUndeclared,
    FieldFormat,
    ClockSkew,
    PostingWithoutSequence,
    PostingTypeUnknown,
    PostingFieldsMissing,
    PostingDuplicateSequence,
    PostingNotAwaited,
    PostingNoGuest,
    WakeupAnswerUnmatched,
    MessageUnmatched,
    RecordDuringResync,
    ResyncRepeated,
    LinkDroppedWithoutEnd,
    LinkEndUnanswered,
    InterfaceSilent,
    AuthenticationFailed,
    PostingWithoutInquiry,
    PostingSumMismatch,
    PostingAfterLateAnswer,
    KeyAnswerUnasked,
    KeyAnswerMissing,
    DeclarationIncomplete,
    // The serial line's own rules, judged under the records.
    RecordNotAcknowledged,
    ChecksumWrong,
    RecordRepeated,
};

struct RuleInfo
{
    Rule rule;
    const char *id; // in every output: log lines, JSON, summaries, scripts
    const char *meaning; // one line
    const char *basis; // what the rule rests on
};

inline constexpr std::size_t RuleCount = std::size_t(Rule::RecordRepeated) + 1;

// The rules in the order of Rule, which is the order they are listed in.
const std::array<RuleInfo, RuleCount> &rules();
const char *ruleId(Rule rule);
std::optional<Rule> ruleOfId(QStringView id);

struct Warning
{
    Rule rule;
    QString detail; // what exactly is wrong, in a few words
    QString record; // the record it is about, when there is one
    // The how-manieth of its rule on this link: a flood of one rule is
    // counted in full, but only the first ShownPerRule are for showing.
    qsizetype countOnLink = 1;
};
using Warnings = std::vector<Warning>;

// The last few distinct numbers seen, the oldest forgotten first: what a
// rule remembers of a link that may run for months stays bounded.
class RecentNumbers
{
public:
    explicit RecentNumbers(qsizetype capacity)
        : m_capacity(capacity)
    { }
    // Whether the number is among them; remembered when it is not.
    bool seenBefore(qint64 number);
    void clear();

private:
    // The numbers are looked up in a flat table of twice their number, by
    // linear probing: no allocation a number, as a set's would be.
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min(); // a number never remembered
    std::size_t home(qint64 number) const;
    qsizetype place(qint64 number) const; // its slot, or where it would go
    void forget(qint64 number);

    qsizetype m_capacity;
    std::vector<qint64> m_order; // as a ring, once full: m_oldest is the next to go
    qsizetype m_oldest = 0;
    std::vector<qint64> m_slots; // a power of two, made when the first number comes
};

class Conformance
{
public:
    // Shown per rule and link before the rest are only counted.
    static constexpr qsizetype ShownPerRule = 10;
    // An LA this soon after ours, with no LS in between, answers our LA.
    static constexpr qint64 AliveAnswerSeconds = 2;
    // An interface checks an up link with LS at most once in this time.
    static constexpr qint64 AliveCheckSeconds = 5 * 60;
    // A database resync is asked for at most once in this time.
    static constexpr qint64 ResyncSeconds = 10 * 60;
    static constexpr qint64 DefaultClockToleranceMinutes = 5;
    // The P#s a duplicate is looked for among. A posting sent again (its
    // answer lost, or the link) comes within a few postings of the first;
    // a counter that wraps (many count to 9999) comes round only after
    // thousands. The last 1,000 catch the one and never the other, in some
    // 24 KB however long the link runs and whatever the interface writes.
    static constexpr qsizetype PostingNumbersKept = 1000;
    // A P# runs from 1 to this (eight digits).
    static constexpr qint64 MaxPostingNumber = 99'999'999;
    // An interface waits this long for the answer to a PR, and then gives up.
    static constexpr qint64 PostingRequestSeconds = 60;
    // Inquiries (PR) whose answer has not gone yet. An outlet's terminal asks
    // one at a time and gets its answer within seconds; past this many the
    // oldest is forgotten (the operator keeps the bench silent, say), and its
    // answer, should it still go, is taken as in time.
    static constexpr qsizetype InquiriesAwaited = 1000;
    // The guests (RN and G#) that inquiries returned, which a posting request
    // may charge. A check is posted minutes after its inquiry; a hotel's
    // outlets ask some hundreds of inquiries a day. The last 4,096 cover a
    // day's trade many times over, in a few hundred kilobytes.
    static constexpr qsizetype InquiredGuestsKept = 4096;
    // Whether an inquiry on this link returned the guest, and whether its
    // answer went out only after the interface had stopped waiting for it.
    enum class Inquired { No, InTime, Late };
    Inquired inquired(QStringView room, QStringView reservation) const;

    void setClockTolerance(qint64 minutes) { m_toleranceSeconds = minutes * 60; }

    // A new connection: what was learnt of the last one is forgotten; the
    // counts stay for the run, and so does the last resync asked for, which
    // the interface asks for on a link, whatever its connection.
    void connected();
    // The link as a received record finds it.
    struct LinkState
    {
        bool up = false;
        bool resyncGoingOut = false; // between the bench's DS and the handing over of its DE
        const Declaration &declaration;
        const Hotel &hotel;
    };
    // A record from the interface.
    void received(const RecordFields &record, const QString &text, const LinkState &link, const QDateTime &now,
                  Warnings &warnings);
    // The handshake ended with the interface's LA or LS.
    void linkUp(const Declaration &declaration, Warnings &warnings);
    // A record the bench sent.
    void sent(const RecordFields &record, const QDateTime &now);
    // An up link has heard nothing from the interface for this long.
    void silent(qint64 seconds, Warnings &warnings);
    // The connection is gone; endedProperly when LE came or the bench closed it.
    void disconnected(bool endedProperly, Warnings &warnings);
    // The bench's LE got no LE back: how it went.
    void endUnanswered(const QString &detail, Warnings &warnings);
    // What only the link machine can judge, since it alone knows what the
    // interface's record answers or what it was to carry (key answers,
    // locators, the cryptogram of an LD, the serial line's acknowledgements):
    // the rule broken, as the machine found it.
    void found(Rule rule, QString detail, const QString &record, Warnings &warnings)
    {
        warn(warnings, rule, std::move(detail), record);
    }

    // Every warning of the run, per rule.
    const std::array<qsizetype, RuleCount> &counts() const { return m_counts; }

private:
    void warn(Warnings &warnings, Rule rule, QString detail, const QString &record = {});
    void warnIfAgain(QDateTime &last, qint64 seconds, Rule rule, const QString &lastOne, const QString &text,
                     const QDateTime &now, Warnings &warnings);
    void checkFields(const RecordFields &record, const QString &text, const RecordDeclaration *declared,
                     Warnings &warnings);
    void checkClock(const RecordFields &record, const QString &text, const QDateTime &now, Warnings &warnings);
    void checkPosting(const RecordFields &record, const QString &text, const Declaration &declaration,
                      const Hotel &hotel, Warnings &warnings);
    void checkPostingNumber(const RecordFields &record, const QString &text, Warnings &warnings);
    void checkPostingRequest(const RecordFields &record, const QString &text, const QDateTime &now, Warnings &warnings);
    void inquiryAnswered(const RecordFields &record, const QDateTime &now);

    qint64 m_toleranceSeconds = DefaultClockToleranceMinutes * 60;
    std::array<qsizetype, RuleCount> m_counts{};
    std::array<qsizetype, RuleCount> m_countsOnLink{};

    // Learnt on this connection.
    bool m_sawLd = false;
    QDateTime m_ourLastLa;
    bool m_lsSinceOurLa = false;
    QDateTime m_lastAliveCheck;
    RecentNumbers m_postingNumbers{PostingNumbersKept};
    bool m_postingUnanswered = false; // a PS that gets a PA has not had it yet

    // Learnt on this link, over its connections: a posting may follow its
    // inquiry after a reconnection; and the last resync asked for.
    QDateTime m_lastResyncAsked;
    struct Inquiry
    {
        QString workstation; // WS
        QString number; // P#
        QDateTime at;
    };
    QList<Inquiry> m_inquiries; // awaiting their answer, oldest first
    QHash<QString, bool> m_inquired; // "RN|G#" of a guest returned: whether its answer was late
    QList<QString> m_inquiredOrder; // the keys of m_inquired, oldest first
};

} // namespace vantrel::standard
