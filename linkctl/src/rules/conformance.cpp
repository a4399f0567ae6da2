/*
 * Judges the records an interface sends, and the state of its link, against a fixed table of
 * rules, and turns each breach into a counted warning. A record arriving goes through received,
 * which checks its clock, its place in the handshake, its declaration and fields, then what its
 * type asks for. What the bench sends goes through sent, which moves the state those checks
 * compare with: the last LA, the posting still unanswered, the guests an inquiry returned. So
 * connected has to come first on a new connection, and linkUp after the descriptions were
 * received.
 */
#include "rules/conformance.h"

#include "classic/timestamps.h"
#include "hotel/hotel.h"
#include "standard/declaration.h"
#include "standard/readers.h"

#include <algorithm>

namespace vantrel::standard {

namespace {

// clang-format off
constexpr std::array<RuleInfo, RuleCount> Rules{{
    {Rule::HandshakeWithoutDescription, "handshake-without-description",
     "the interface reached LA after the bench's LS without an LD and at least one LR",
     "FIAS 2.3, handshakes (pp. 17-20): the interface answers the PMS's LS with LD, one LR per record type, then LA"},
    {Rule::HandshakeOutOfOrder, "handshake-out-of-order",
     "an LR came before any LD on the link",
     "FIAS 2.3, handshakes (pp. 17-20): a description is LD, then its LRs, then LA"},
    {Rule::AliveAnsweredWithAlive, "alive-answered-with-alive",
     "an LA came within 2 s of the bench's LA, with no LS in between",
     "FIAS 2.3, handshakes (p. 17): the interface answers the PMS's LA only when it had sent neither LS nor LA"},
    {Rule::AliveCheckTooOften, "alive-check-too-often",
     "the interface checked an up link with LS more than once in 5 minutes",
     "FIAS 2.4, alive checks (pp. 17, 91): an alive check with LS at most once every 5 minutes"},
    {Rule::RecordBeforeLink, "record-before-link",
     "a data record came before the link was up",
     "FIAS 2.3, handshakes (pp. 17-20): before the link is alive the PMS ignores data records"},
    {Rule::RecordUndeclared, "record-undeclared",
     "a record type the interface did not declare in an LR (the link records and DR need none)",
     "FIAS 2.2, link records (pp. 18-20): an interface sends only the record types it declared; LS, LA, LD, LR, LE, "
     "DR, DS and DE have fixed formats"},
    {Rule::FieldUndeclared, "field-undeclared",
     "a field the interface did not declare for its record type",
     "FIAS 2.2, link records (pp. 18-20): a record type's one LR lists the fields of both directions"},
    {Rule::FieldFormat, "field-format",
     "DA not yymmdd, TI not hhmmss, RN missing or empty, TA and its parts, MP, DU, M#, P#, BA not digits, P# not 1 "
     "to 99999999, a PR's G# not digits or MX not 1 to 9, or an XC without G# or BA; a key or locator record without "
     "a mandatory field, AS not a known status, LT not HHMM; RT of an LD not 1 to 4 digits, a VA without EN, AS, CT, RN, "
     "ES, EP or G#, or with G# not digits or GP longer than 6 characters",
     "FIAS 1.2, data types (p. 13), 5.6, P#, and 2.1, link records (p. 18): D is yymmdd, T hhmmss, N and M digits; RN "
     "is mandatory where used; RT is N 4; 3.4, 3.8 and 3.13, virtual numbers, locators and key services (pp. 39-42, "
     "52-53, 61-69): their mandatory fields"},
    {Rule::ClockSkew, "clock-skew",
     "DA/TI of a link record or DR too far from the bench's clock, or of a posting too far ahead",
     "FIAS 2.1, link records (p. 17), and 3.11, simple posting: DA/TI are the sender's clock, a posting's the start of what it charges"},
    {Rule::PostingWithoutSequence, "posting-without-sequence",
     "a PS without P# where the interface declared P# for PS or PA, so its answer cannot be matched",
     "FIAS 5.6, P# (pp. 70-73): optional in PS, but it ties each PA to its PS"},
    {Rule::PostingTypeUnknown, "posting-type-unknown",
     "PT missing or not one of C, M, T",
     "FIAS 4.4, PT (pp. 103-109): C direct charge, M minibar, T telephone; PT is mandatory in PS"},
    {Rule::PostingFieldsMissing, "posting-fields-missing",
     "PT C without TA; PT M without MA or M#; PT T with neither MP nor DU; a PR without P#, WS or PM; a posting PR "
     "without TA, or charged to a room without RN or G#",
     "FIAS 3.11, simple posting (pp. 70-73): PT C needs TA, PT M needs MA and M#, PT T needs MP or DU; 3.12 (pp. "
     "74-76): P#, WS and PM are mandatory in PR, RN, G# and TA in a posting"},
    {Rule::PostingDuplicateSequence, "posting-duplicate-sequence",
     "a P# among the last 1,000 of this link",
     "FIAS 5.6, P# (pp. 70-73): incremented after every transmission, so each PS has one of its own"},
    {Rule::PostingNotAwaited, "posting-not-awaited",
     "a PS before the bench answered the previous one (an answer held back by answer delay or none is not given)",
     "FIAS 3.11, simple posting (pp. 70-73): one PS at a time, the next only after the PA of the last"},
    {Rule::PostingNoGuest, "posting-no-guest",
     "a posting for a room where the bench has no guest checked in",
     "FIAS 3.11, simple posting (pp. 70-73): such systems learn from GI and GO which rooms are occupied"},
    {Rule::WakeupAnswerUnmatched, "wakeup-answer-unmatched",
     "a WA for a room, date and time the bench never asked for, or has cancelled",
     "FIAS 3.10, wake-ups (pp. 59-60): one WA per wake-up, with the DA/TI of the WR"},
    {Rule::MessageUnmatched, "message-unmatched",
     "an XM or XD for a message the bench has not left for that guest, or has deleted",
     "FIAS 3.5, messages (pp. 43-51): an MI is the PMS's own message ID, of a message for that reservation"},
    {Rule::RecordDuringResync, "record-during-resync",
     "a record other than LS, LA or LE between the bench's DS and DE",
     "FIAS 3.1, database swap (pp. 28-29): the interface sends nothing between DS and DE"},
    {Rule::ResyncRepeated, "resync-repeated",
     "a DR less than 10 minutes after the previous one on this link, whichever connection it came on",
     "FIAS 3.1, database swap (pp. 28-29): a resync is asked for after a real loss of data, not at every start"},
    {Rule::LinkDroppedWithoutEnd, "link-dropped-without-end",
     "the interface closed the connection without LE",
     "FIAS 2.6, link end (pp. 17, 27): the side that stops sends LE"},
    {Rule::LinkEndUnanswered, "link-end-unanswered",
     "the interface did not answer the bench's LE with LE within 2 s",
     "FIAS 2.6, link end (pp. 17, 27): each side answers the other's LE with LE; a PMS waits 2 s for it"},
    {Rule::InterfaceSilent, "interface-silent",
     "an up link heard nothing from the interface for the silence limit (--silence-limit)",
     "FIAS 2.4, alive checks (p. 17): the interface may check a quiet link with LS; the limit is the operator's, the standard sets none"},
    {Rule::AuthenticationFailed, "authentication-failed",
     "with a key set (--auth-key-file), the LD lacked RT or CG, or its CG did not decrypt to the DA and TI of the bench's last LS",
     "FIAS 2.9, connection authentication (pp. 22-26): the interface encrypts the DA and TI of the last LS with its AES-128 key; a PMS with the key refuses an interface that cannot"},
    {Rule::PostingWithoutInquiry, "posting-without-inquiry",
     "a posting PR charged to a room (PM ROOM) for an RN and G# that no inquiry on this link returned",
     "FIAS 3.12, posting inquiry and posting request (pp. 74-76): a posting follows a successful inquiry, with the RN "
     "and G# it returned; otherwise the PMS ignores it"},
    {Rule::PostingSumMismatch, "posting-sum-mismatch",
     "a posting PR whose S1-S9, T1-T9, D1-D9, TP and SC do not add up to its TA",
     "FIAS 3.12, posting inquiry and posting request (pp. 79-82): TA = S1...S9 + T1...T9 + D1...D9 + TP + SC, "
     "otherwise AS DM"},
    {Rule::PostingAfterLateAnswer, "posting-after-late-answer",
     "a posting PR for a guest whose inquiry was answered more than 60 s after it (answer delay), when the interface "
     "had given it up",
     "FIAS 5.1, answers and time-outs (p. 16): the interface waits 60 s for the answer to a PR, then stops waiting"},
    {Rule::KeyAnswerUnasked, "key-answer-unasked",
     "a KA from an encoder and workstation (KC, WS) that no KR, KD or KM of the bench's waits for",
     "FIAS 3.13, key services (pp. 61-69): the encoder answers each KR, KD and KM with one KA naming its KC and WS"},
    {Rule::KeyAnswerMissing, "key-answer-missing",
     "no KA within 30 s of the bench's KR, KD or KM",
     "FIAS 3.13, key services (pp. 61-69): every KR, KD and KM is answered with KA; 5.1, answers and time-outs "
     "(p. 16): an answer is awaited 30 s where the standard names no other time"},
    {Rule::DeclarationIncomplete, "declaration-incomplete",
     "an LR of GI, GO, GC, NS, NE, RE, WR, WC, WA, PS, PA, XL, XM, XT, XD, XR, XI, XB or VA without a field the standard makes mandatory in it; an LR of GI, GO or GC with one of EN, ES, EP without the others, G# and GS (and in GC with RO, EO, ET, EI)",
     "FIAS 2.2, link records (pp. 11, 18-20), and 3.4, virtual numbers (pp. 39-42): every mandatory field of a record must appear in that record's FL; virtual numbers need guest-based records"},
    {Rule::RecordNotAcknowledged, "record-not-acknowledged",
     "a record the bench sent on a serial line got neither ACK nor NAK within 3 s",
     "FIAS 1.6, serial, full duplex (pp. 83-88): every complete record is answered ACK or NAK within 3 s"},
    {Rule::ChecksumWrong, "checksum-wrong",
     "a record on a serial line whose LRC does not match its bytes",
     "FIAS 1.6, serial, full duplex (pp. 83-88): the LRC after ETX is the XOR of every byte after STX up to ETX"},
    {Rule::RecordRepeated, "record-repeated",
     "a record sent again on a serial line after the bench had ACKed it",
     "FIAS 1.6, serial, full duplex (pp. 83-88): a sender that has no answer asks with ENQ before it sends again"},
}};
// clang-format on

bool isLinkRecord(FieldId type)
{
    // LR belongs here for the handshake and declaration rules although its clock is not judged;
    // checkClock takes it out again itself.
    return type == u"LS" || type == u"LA" || type == u"LD" || type == u"LR" || type == u"LE";
}

// Records of a fixed format, which need no LR: the link's and the database swap's.
bool needsNoDeclaration(FieldId type)
{
    // This lifts only the duty to be declared. If the interface does declare DR in an LR, received
    // still finds that declaration and checkFields holds the record's fields against it.
    return isLinkRecord(type) || type == u"DR" || type == u"DS" || type == u"DE";
}

// The interface's records that are about one room.
bool needsRoom(FieldId type)
{
    // PR is left out because its room is needed only in a posting charged to one, which
    // checkPostingRequest judges. VA is left out because checkFields names its RN among the other
    // fields it lacks.
    return type == u"PS" || type == u"RE" || type == u"WR" || type == u"WC" || type == u"WA" || type == u"XC";
}

// The key of a guest in m_inquired, used both when a PL is recorded and when a posting is looked
// up, so both must build it here. The bar keeps the two parts apart: room 1 with G# 23 and room 12
// with G# 3 would otherwise both give 123.
QString inquiredKey(QStringView room, QStringView reservation)
{
    return room.toString() + u'|' + reservation.toString();
}

// A DA or TI value as the timestamp readers take it: exactly six ASCII
// characters, held without an allocation, as the checker sees every record.
struct SixBytes
{
    // Not null-terminated, so it must be read through view, which gives the length.
    char bytes[6];
    // The view points into this object and must not outlive it, which is why isDate and isTime
    // hold the value in a local while the reader runs.
    QByteArrayView view() const { return QByteArrayView(bytes, 6); }
};

std::optional<SixBytes> sixBytesOf(QStringView text)
{
    // Counts UTF-16 units; a shorter or longer value is turned down here, before the loop indexes
    // six of them.
    if (text.size() != 6)
        return std::nullopt;
    SixBytes six;
    for (qsizetype i = 0; i < 6; ++i) {
        // The cast below keeps just the low byte, so without this test U+0131 would become 0x31
        // and pass as the digit 1.
        if (text[i].unicode() > 0x7f)
            return std::nullopt;
        six.bytes[i] = char(text[i].unicode());
    }
    return six;
}

bool isDate(QStringView text)
{
    // A wrong length or a non-ASCII character ends as no date here, without the reader being
    // asked.
    const auto six = sixBytesOf(text);
    return six && timestamps::readDateField(six->view());
}

bool isTime(QStringView text)
{
    const auto six = sixBytesOf(text);
    return six && timestamps::readTimeField(six->view());
}

// The record's timestamp as the readers take it, when DA and TI are exactly
// six characters each, as the checker wants them.
std::optional<QDateTime> timestampOf(const RecordFields &record)
{
    const auto date = record.view(u"DA");
    const auto time = record.view(u"TI");
    // Both halves are needed. Without a result the clock check and the match of a WA are skipped,
    // and a badly formed value is left to checkFields to report.
    if (!date || !time || date->size() != 6 || time->size() != 6)
        return std::nullopt;
    return record.timestamp();
}

// The bench's local time as the calendar value a peer's DA/TI reads as.
QDateTime calendarOf(const QDateTime &now)
{
    // Relabels the local time as UTC instead of converting it. At 14:00 in a UTC+2 zone a peer's
    // TI of 140000 then differs by 0 s, where a real conversion would give 12:00 and report it two
    // hours ahead.
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

// P# is optional in a PS: its absence is a fault only where the interface
// said it numbers its postings, in PS's or PA's LR.
bool declaresPostingNumber(const Declaration &declaration)
{
    // A type without an LR gives null and counts as not numbered, so an interface that declared
    // neither PS nor PA may leave P# out.
    const auto numbered = [&](const QString &type) {
        const RecordDeclaration *declared = declaration.find(type);
        return declared && declared->fieldIds.contains(QStringLiteral("P#"));
    };
    return numbered(QStringLiteral("PS")) || numbered(QStringLiteral("PA"));
}

} // namespace

// The table has static storage, so callers may keep the reference and the strings in it.
const std::array<RuleInfo, RuleCount> &rules()
{
    return Rules;
}

const char *ruleId(Rule rule)
{
    // Indexes by the enum's value, so the rows of the table must stand in the order of the
    // enumerators; a row out of place would give its neighbour's id.
    return Rules[std::size_t(rule)].id;
}

std::optional<Rule> ruleOfId(QStringView id)
{
    // Searches by text instead of by position. The match is exact and case-sensitive, and an
    // unknown id gives nothing, which the caller has to handle.
    for (const RuleInfo &info : Rules) {
        if (id == QLatin1StringView(info.id))
            return info.rule;
    }
    return std::nullopt;
}

// The slot where a search for the number starts. The mask works as a remainder because the size is
// a power of two. With 2048 slots, number 1 starts at 1913 and number 2 at 1779. The shift leaves
// 24 bits, so slots beyond 2^24 could not be a home.
std::size_t RecentNumbers::home(qint64 number) const
{
    // Fibonacci hashing: the top bits of the product, so that counting numbers spread.
    return std::size_t((quint64(number) * 0x9E3779B97F4A7C15ull) >> 40) & (m_slots.size() - 1);
}

// Walks on from the number's home, round the end of the table, and returns the slot that holds it
// or the first free one; the caller compares to learn which. It ends because seenBefore keeps at
// least half of the slots free. The table must have been allocated, since an empty one has no slot
// to start from.
qsizetype RecentNumbers::place(qint64 number) const
{
    std::size_t slot = home(number);
    while (m_slots[slot] != Empty && m_slots[slot] != number)
        slot = (slot + 1) & (m_slots.size() - 1);
    return qsizetype(slot);
}

// Empties the number's slot and moves up those after it that could not have
// their own, so that every number stays reachable from its home.
void RecentNumbers::forget(qint64 number)
{
    // Simply emptying the slot would cut the run: a search stops at the first free slot, so a
    // number pushed past this one by a collision would look unseen.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = std::size_t(place(number));
    // The number is not in the table, and place returned the free slot where it would go.
    if (m_slots[hole] == Empty)
        return;
    m_slots[hole] = Empty;
    for (std::size_t next = (hole + 1) & mask; m_slots[next] != Empty; next = (next + 1) & mask) {
        // A number may move back into the hole only if its search passes the hole, that is, if its
        // home is not between the hole and its present slot. With the hole at 5 and the number at
        // 6, home 6 stays and home 5 moves. Across the end of 8 slots, hole 7 and number at 0,
        // home 0 stays and home 7 moves.
        const std::size_t wanted = home(m_slots[next]);
        // Stays when its home lies cyclically after the hole, up to where it is.
        const bool stays = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (stays)
            continue;
        // The number fills the hole and leaves a new one where it was, so the walk goes on from
        // there until a free slot ends the run.
        m_slots[hole] = std::exchange(m_slots[next], Empty);
        hole = next;
    }
}

// Tells whether the number is among the last m_capacity different ones, and remembers it if not.
// m_slots answers the question quickly, while m_order keeps the order of arrival so that the
// oldest can be dropped; both must hold the same numbers.
bool RecentNumbers::seenBefore(qint64 number)
{
    // The table is made at the first number, so a link that sends no postings needs none.
    if (m_slots.empty()) {
        std::size_t size = 1;
        // The smallest power of two that is at least twice the capacity: 1000 numbers give 2048
        // slots. The power of two serves the mask in home, the spare half keeps searches short and
        // lets them end.
        while (size < std::size_t(2 * m_capacity))
            size *= 2;
        m_slots.assign(size, Empty);
    }
    // Empty marks a free slot and so cannot be stored; it is reported as unseen each time. A
    // repeated number returns here without being moved up, so its age still counts from its first
    // arrival.
    if (number == Empty || m_slots[std::size_t(place(number))] == number)
        return number != Empty;
    // Until the capacity is reached m_order just grows, and m_oldest stays at 0, the first to be
    // replaced.
    if (qsizetype(m_order.size()) < m_capacity) {
        m_order.push_back(number);
    } else {
        // The new number takes the oldest one's place in the ring, and the oldest leaves the
        // table. With a capacity of 3, after 1, 2, 3 the number 4 replaces 1, so a later 1 counts
        // as new and replaces 2.
        forget(std::exchange(m_order[std::size_t(m_oldest)], number));
        m_oldest = (m_oldest + 1) % m_capacity;
    }
    // The slot is looked up again here, because forget may have moved numbers since the search
    // above.
    m_slots[std::size_t(place(number))] = number;
    return false;
}

// The three go together: an order without its slots would have seenBefore forget numbers that are
// no longer in the table. The next number sets the table up again.
void RecentNumbers::clear()
{
    m_order = {};
    m_oldest = 0;
    m_slots = {};
}

// Starts the state that belongs to one connection. The totals in m_counts, the time of the last DR
// and the inquiries with the guests they returned are left as they are, so a DR soon after a
// reconnection is still reported and a posting may follow an inquiry made before it.
void Conformance::connected()
{
    m_countsOnLink = {};
    m_sawLd = false;
    m_ourLastLa = {};
    m_lsSinceOurLa = false;
    m_lastAliveCheck = {};
    m_postingNumbers.clear();
    m_postingUnanswered = false;
}

// The one way to a warning, so that both counts stay in step with what was reported.
void Conformance::warn(Warnings &warnings, Rule rule, QString detail, const QString &record)
{
    ++m_counts[std::size_t(rule)];
    // Counted before it is stored, so the first breach of a rule on a connection carries 1.
    const qsizetype onLink = ++m_countsOnLink[std::size_t(rule)];
    warnings.push_back(Warning{rule, std::move(detail), record, onLink});
}

void Conformance::received(const RecordFields &record, const QString &text, const LinkState &link, const QDateTime &now,
                           Warnings &warnings)
{
    const QString &type = record.type;
    const FieldId kind(type);
    const Declaration &declaration = link.declaration;
    // The type's declaration, looked up once; link records have none.
    const RecordDeclaration *declared = isLinkRecord(kind) ? nullptr : declaration.find(type);
    // Comes before the test of the link's state, so the times of the records in the handshake are
    // judged as well.
    checkClock(record, text, now, warnings);
    if (!link.up) {
        // Remembered for the LRs that follow and for linkUp. An LD on a link that is already up
        // does not come this way and leaves the flag alone.
        if (kind == u"LD")
            m_sawLd = true;
        else if (kind == u"LR" && !m_sawLd)
            warn(warnings, Rule::HandshakeOutOfOrder, QStringLiteral("LR before any LD"), text);
        else if (!isLinkRecord(type) && !type.isEmpty())
            warn(warnings, Rule::RecordBeforeLink, QStringLiteral("%1 before the link is up").arg(type), text);
        // Leaves before the checks by type, so a posting sent too early does not use up its P#: a
        // PS with P# 7 sent again once the link is up is no duplicate.
        checkFields(record, text, declared, warnings);
        return;
    }

    if (kind == u"LA") {
        // An LS since the bench's LA makes this LA a proper answer or a new handshake. Otherwise,
        // with the bench's LA at 12:00:00, one coming at 12:00:01 is reported and one at 12:00:05
        // is not. Before the bench has sent an LA on this connection the time is invalid and
        // nothing is compared.
        if (m_ourLastLa.isValid() && !m_lsSinceOurLa && m_ourLastLa.secsTo(now) <= AliveAnswerSeconds)
            warn(warnings, Rule::AliveAnsweredWithAlive,
                 QStringLiteral("LA %1 s after the bench's LA, which needs no answer").arg(m_ourLastLa.secsTo(now)),
                 text);
    } else if (kind == u"LS") {
        // Set whether or not the LS came too soon, since the LA that follows it is legitimate
        // either way; sent clears it with the bench's next LA.
        m_lsSinceOurLa = true;
        warnIfAgain(m_lastAliveCheck, AliveCheckSeconds, Rule::AliveCheckTooOften,
                    QStringLiteral("the last link check"), text, now, warnings);
    } else if (link.resyncGoingOut && kind != u"LE") {
        // LS and LA were taken by the branches above and LE is excepted, so whatever else comes
        // during the resync is reported, a second DR included.
        warn(warnings, Rule::RecordDuringResync, QStringLiteral("%1 between the bench's DS and DE").arg(type), text);
    }

    // An interface whose declaration sets no limits may send what it likes. For an undeclared type
    // declared is null, so checkFields adds no list of undeclared fields to this warning.
    if (!needsNoDeclaration(kind) && declaration.limitsRecords()) {
        if (!declared)
            warn(warnings, Rule::RecordUndeclared, QStringLiteral("%1 was not declared in an LR").arg(type), text);
    }
    checkFields(record, text, declared, warnings);

    if (kind == u"DR") {
        // The DR is remembered even when it is reported.
        warnIfAgain(m_lastResyncAsked, ResyncSeconds, Rule::ResyncRepeated, QStringLiteral("the last one"), text, now,
                    warnings);
    } else if (kind == u"PS") {
        checkPosting(record, text, declaration, link.hotel, warnings);
        // The flag still speaks of the previous PS here and is set for this one just after. Two PS
        // in a row report the second, unless sent was told of a PA in between; a PS that gets no
        // answer for want of a P# or a declared PA leaves nothing to wait for.
        if (m_postingUnanswered)
            warn(warnings, Rule::PostingNotAwaited, QStringLiteral("PS before the PA of the previous one"), text);
        // The bench answers a posting with a P# where the interface declared PA.
        m_postingUnanswered = record.has(u"P#") && declaration.find(QStringLiteral("PA"));
    } else if (kind == u"PR") {
        checkPostingRequest(record, text, now, warnings);
    } else if (kind == u"WA") {
        // Compared with the hotel as it stands now, so a wake-up already taken out counts as one
        // not asked for.
        const auto at = timestampOf(record);
        const QString room = record.text(u"RN");
        // Without a readable room, date and time the answer cannot be judged here.
        if (at && !room.isEmpty() && !link.hotel.hasWakeup(room, *at))
            warn(warnings, Rule::WakeupAnswerUnmatched,
                 QStringLiteral("no wake-up is pending for room %1 at %2")
                     .arg(room, at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                 text);
    } else if ((kind == u"XM" || kind == u"XD") && record.has(u"MI")) {
        const QString room = record.text(u"RN");
        // Negative when the hotel finds no guest for the room and G#; the test below has to come
        // before the index.
        const qsizetype guest = link.hotel.guestFor(room, record.text(u"G#"));
        const QString id = record.text(u"MI");
        // An MI that is not a number cannot name a message of the bench and ends in the same
        // warning.
        const Reading number = readDigits(id, Sign::Unsigned);
        // The message must belong to this one guest: an ID left for somebody else in the hotel is
        // unmatched too.
        const bool left = guest >= 0 && number.status == Reading::Read
            && std::any_of(link.hotel.guests[guest].messages.begin(), link.hotel.guests[guest].messages.end(),
                           [&](const Message &m) { return m.id == number.value; });
        if (!left)
            warn(warnings, Rule::MessageUnmatched,
                 QStringLiteral("no message %1 was left for the guest in room %2").arg(id, room), text);
    }
}

// A record that may come once in a while: warns when it comes again sooner,
// and remembers when it came.
void Conformance::warnIfAgain(QDateTime &last, qint64 seconds, Rule rule, const QString &lastOne, const QString &text,
                              const QDateTime &now, Warnings &warnings)
{
    // Exactly the limit is allowed: with 300 s, a check 299 s after the last is reported and one
    // after 300 s is not. The first one has nothing to compare with.
    if (last.isValid() && last.secsTo(now) < seconds)
        warn(warnings, rule,
             QStringLiteral("%1 %2 s after %3 (at most one in %4 s)")
                 .arg(text.left(2))
                 .arg(last.secsTo(now))
                 .arg(lastOne)
                 .arg(seconds),
             text);
    // Moved on even after a warning, so each is measured from the one just before it. With 300 s,
    // records at 0, 200 and 400 s give two warnings of 200 s each.
    last = now;
}

// Judges the form of the fields, whatever the link's state. All faults of form found here are
// joined in one warning and all undeclared fields in a second, so a bad record does not flood the
// list. A null declared skips the second part.
void Conformance::checkFields(const RecordFields &record, const QString &text, const RecordDeclaration *declared,
                              Warnings &warnings)
{
    QStringList problems;
    const bool untimed = cancelsEveryWakeup(record); // allowed: every wake-up of the room
    for (const auto &[id, value] : record) {
        const FieldId field(id);
        // Such a record cancels by room alone, so what its DA and TI hold is not judged.
        if (untimed && (field == u"DA" || field == u"TI"))
            continue;
        // The branches exclude each other, so a field gives at most one problem. In the last one
        // only NotDigits counts; other outcomes of the reader pass here. A P# of 0 is digits and
        // passes too, and checkPostingNumber reports its range.
        if (field == u"DA" && !isDate(value))
            problems.append(QStringLiteral("DA \"%1\" is no date (yymmdd)").arg(value));
        else if (field == u"TI" && !isTime(value))
            problems.append(QStringLiteral("TI \"%1\" is no time (hhmmss)").arg(value));
        else if (const auto sign = postingNumberSign(field);
                 sign && readDigits(value, *sign).status == Reading::NotDigits)
            problems.append(QStringLiteral("%1 \"%2\" is not digits").arg(id, value));
    }
    // Judged only where an LD brings an RT; whether one is needed at all is not decided here.
    if (FieldId(record.type) == u"LD" && record.has(u"RT")) {
        const QString bits = record.text(u"RT");
        // The length needs its own test, as the reader would take 12345 for a good number.
        if (bits.size() > 4 || readDigits(bits, Sign::Unsigned).status != Reading::Read)
            problems.append(QStringLiteral("RT \"%1\" is not 1 to 4 digits").arg(bits));
    }
    if (FieldId(record.type) == u"VA") {
        // Asks only whether each field is there; an empty one passes. The missing ones are named
        // together in a single problem.
        QStringList missing;
        for (const QStringView id : {u"EN", u"AS", u"CT", u"RN", u"ES", u"EP", u"G#"}) {
            if (!record.has(id))
                missing.append(id.toString());
        }
        if (!missing.isEmpty())
            problems.append(QStringLiteral("VA without %1").arg(missing.join(QStringLiteral(", "))));
        // A missing G# is already in the list above, so its form is judged only when it is there.
        if (record.has(u"G#") && readDigits(record.text(u"G#"), Sign::Unsigned).status != Reading::Read)
            problems.append(QStringLiteral("G# \"%1\" is not digits").arg(record.text(u"G#")));
        // Counts characters and needs no test for presence: without a GP the text is empty and
        // within the limit.
        if (record.text(u"GP").size() > 6)
            problems.append(QStringLiteral("GP \"%1\" is longer than 6 characters").arg(record.text(u"GP")));
    }
    if (needsRoom(record.type)) {
        // Absence is tested first, since the branch after it reads the view without asking again.
        if (!record.has(u"RN"))
            problems.append(QStringLiteral("RN is missing"));
        else if (record.view(u"RN")->isEmpty())
            problems.append(QStringLiteral("RN is empty"));
    }
    if (FieldId(record.type) == u"XC") {
        // Each of the two is mandatory, so a record without both gives two problems.
        for (const FieldId id : {FieldId(u"G#"), FieldId(u"BA")}) {
            if (!record.has(id))
                problems.append(QStringLiteral("%1 is missing").arg(QString(QChar(id.first)) + QChar(id.second)));
        }
        // An empty G# is let through here, in contrast to VA, where whatever cannot be read is
        // reported.
        if (const auto reservation = record.view(u"G#");
            reservation && !reservation->isEmpty() && readDigits(*reservation, Sign::Unsigned).status != Reading::Read)
            problems.append(QStringLiteral("G# \"%1\" is not digits").arg(*reservation));
    }
    // The checks for postings may add another warning of this rule for the same record, as they
    // judge ranges that the form alone does not show.
    if (!problems.isEmpty())
        warn(warnings, Rule::FieldFormat, problems.join(QStringLiteral("; ")), text);

    if (declared) {
        // A field that occurs several times in the record is listed once. No field is exempt, so
        // DA and TI must be in the LR as well if the record carries them.
        QStringList undeclared;
        for (const RecordFields::Field &field : record) {
            const auto isField = [&](const QString &declaredId) { return FieldId(declaredId) == FieldId(field.id); };
            if (std::none_of(declared->fieldIds.begin(), declared->fieldIds.end(), isField)
                && !undeclared.contains(field.id))
                undeclared.append(field.id.toString());
        }
        if (!undeclared.isEmpty())
            warn(warnings, Rule::FieldUndeclared,
                 QStringLiteral("%1 not declared for %2").arg(undeclared.join(QStringLiteral(", ")), record.type),
                 text);
    }
}

// A record whose DA or TI is missing or malformed is not compared at all.
void Conformance::checkClock(const RecordFields &record, const QString &text, const QDateTime &now, Warnings &warnings)
{
    const FieldId type(record.type);
    // LR describes a record type and gives no time of sending to compare.
    const bool linkClock = isLinkRecord(type) && type != u"LR";
    if (!linkClock && type != u"DR" && type != u"PS")
        return;
    const auto at = timestampOf(record);
    if (!at)
        return;
    // Positive when the record's time lies after the bench's, negative when before. Exactly the
    // tolerance is still accepted on both sides.
    const qint64 ahead = calendarOf(now).secsTo(*at);
    // Rounds to the nearest minute, halves up: 89 s give 1, 90 s give 2. It is handed positive
    // values, the time behind being negated first.
    const auto minutes = [](qint64 seconds) { return (seconds + 30) / 60; };
    // A posting is judged only in this direction. Its time is the start of what it charges, so a
    // call that began 40 minutes ago is in order, while one that begins in the future is not.
    if (ahead > m_toleranceSeconds)
        warn(warnings, Rule::ClockSkew, QStringLiteral("DA/TI %1 min ahead of the bench").arg(minutes(ahead)), text);
    else if (type != u"PS" && -ahead > m_toleranceSeconds)
        warn(warnings, Rule::ClockSkew, QStringLiteral("DA/TI %1 min behind the bench").arg(minutes(-ahead)), text);
}

// The checks are independent of each other, so a single PS may bring several warnings.
void Conformance::checkPosting(const RecordFields &record, const QString &text, const Declaration &declaration,
                               const Hotel &hotel, Warnings &warnings)
{
    // Tests presence alone; a P# that is there but empty is not counted as missing.
    if (!record.has(u"P#")) {
        if (declaresPostingNumber(declaration))
            warn(warnings, Rule::PostingWithoutSequence, QStringLiteral("PS without P#: its answer cannot be matched"),
                 text);
    }
    checkPostingNumber(record, text, warnings);

    // The empty view stands for a missing PT just so that it can be compared; has tells missing
    // from empty, which reads as a type that is not C, M or T.
    const QStringView kind = record.view(u"PT").value_or(QStringView());
    if (!record.has(u"PT")) {
        warn(warnings, Rule::PostingTypeUnknown, QStringLiteral("PT is missing"), text);
    } else if (kind != u"C" && kind != u"M" && kind != u"T") {
        warn(warnings, Rule::PostingTypeUnknown, QStringLiteral("PT \"%1\" is not C, M or T").arg(kind), text);
    } else {
        // What must be there depends on the type, so this is reached only with a known one. M
        // without both fields is reported as "MA and M#"; for T either MP or DU is enough, and the
        // pair is named as one entry.
        QStringList missing;
        if (kind == u"C" && !record.has(u"TA"))
            missing.append(QStringLiteral("TA"));
        if (kind == u"M" && !record.has(u"MA"))
            missing.append(QStringLiteral("MA"));
        if (kind == u"M" && !record.has(u"M#"))
            missing.append(QStringLiteral("M#"));
        if (kind == u"T" && !record.has(u"MP") && !record.has(u"DU"))
            missing.append(QStringLiteral("MP or DU"));
        if (!missing.isEmpty())
            warn(warnings, Rule::PostingFieldsMissing,
                 QStringLiteral("PT %1 without %2").arg(kind, missing.join(QStringLiteral(" and "))), text);
    }

    const QStringView room = record.view(u"RN").value_or(QStringView());
    // A missing or empty RN is skipped because checkFields has reported it already.
    if (!room.isEmpty() && !hotel.hasGuestIn(room))
        warn(warnings, Rule::PostingNoGuest, QStringLiteral("no guest is checked in to room %1").arg(room), text);
}

// Inquiries and postings of a PR share the P#s of PS: each record has one of its own.
void Conformance::checkPostingNumber(const RecordFields &record, const QString &text, Warnings &warnings)
{
    // Having none is not reported here: checkPosting and checkPostingRequest each decide whether
    // it was needed.
    const auto numberText = record.view(u"P#");
    if (!numberText)
        return;
    // A P# that is no number is a field-format matter only.
    const Reading number = readDigits(*numberText, Sign::Unsigned);
    if (number.status != Reading::Read)
        return;
    // A number out of range is reported but still remembered below, so 100000000 sent twice gives
    // two warnings about its range and one about the repeat.
    if (number.value < 1 || number.value > MaxPostingNumber)
        warn(warnings, Rule::FieldFormat,
             QStringLiteral("P# %1 is not from 1 to %2").arg(number.value).arg(MaxPostingNumber), text);
    // seenBefore also stores the number, so it must be asked once per record; a second call would
    // make each posting a duplicate of itself.
    if (m_postingNumbers.seenBefore(number.value))
        warn(warnings, Rule::PostingDuplicateSequence,
             QStringLiteral("P#%1 was used before on this link").arg(number.value), text);
}

void Conformance::checkPostingRequest(const RecordFields &record, const QString &text, const QDateTime &now,
                                      Warnings &warnings)
{
    // Done before the two kinds part, so an inquiry uses up a number just as a posting does.
    checkPostingNumber(record, text, warnings);
    const bool inquiry = isInquiry(record);
    const bool roomCharge = isRoomCharge(record);
    QStringList missing;
    // Needed in an inquiry and a posting alike.
    for (const FieldId id : {FieldId(u"P#"), FieldId(u"WS"), FieldId(u"PM")}) {
        if (!record.has(id))
            missing.append(QString(QChar(id.first)) + QChar(id.second));
    }
    if (!inquiry && !record.has(u"TA"))
        missing.append(QStringLiteral("TA"));
    if (!inquiry && roomCharge) {
        for (const FieldId id : {FieldId(u"RN"), FieldId(u"G#")}) {
            // Stricter than the test above: a room or G# that is there but empty counts as
            // missing, because without its value nobody can be charged.
            if (record.text(id).isEmpty())
                missing.append(QString(QChar(id.first)) + QChar(id.second));
        }
    }
    QStringList unreadable;
    // An empty G# is no fault of form; where one is needed it is already among the missing.
    if (const auto reservation = record.view(u"G#");
        reservation && !reservation->isEmpty() && readDigits(*reservation, Sign::Unsigned).status != Reading::Read)
        unreadable.append(QStringLiteral("G# \"%1\" is not digits").arg(*reservation));
    if (const auto most = record.view(u"MX")) {
        const Reading read = readDigits(*most, Sign::Unsigned);
        // The range has to be tested as well, since 0 and 12 are good digits but no valid MX.
        if (read.status != Reading::Read || read.value < 1 || read.value > 9)
            unreadable.append(QStringLiteral("MX \"%1\" is not 1 to 9").arg(*most));
    }
    if (!unreadable.isEmpty())
        warn(warnings, Rule::FieldFormat, unreadable.join(QStringLiteral("; ")), text);
    if (!missing.isEmpty())
        warn(warnings, Rule::PostingFieldsMissing,
             QStringLiteral("%1 without %2")
                 .arg(QLatin1StringView(inquiry ? "inquiry" : "posting request"), missing.join(QStringLiteral(", "))),
             text);

    if (inquiry) {
        // Keeps the list bounded when inquiries go unanswered. If the one dropped is answered
        // after all, inquiryAnswered no longer knows when it was asked and does not count it as
        // late.
        if (m_inquiries.size() >= InquiriesAwaited)
            m_inquiries.removeFirst();
        // Workstation and P# together identify the inquiry when its answer is sent; the time tells
        // whether that answer was late. The checks of guest and sum below do not concern an
        // inquiry, so it ends here.
        m_inquiries.append({record.text(u"WS"), record.text(u"P#"), now});
        return;
    }
    // A G# that is no number is a field-format matter only.
    if (roomCharge && !record.text(u"RN").isEmpty()
        && readDigits(record.text(u"G#"), Sign::Unsigned).status == Reading::Read) {
        // Safe to read without a test: the condition above found text in RN and a number in G#.
        const QStringView room = *record.view(u"RN");
        const QStringView reservation = *record.view(u"G#");
        // Compares the room and G# as text, so they must be written as in the PL. Only whether the
        // answer was late is kept, not by how much, so the warning below names the limit instead
        // of the actual delay.
        const Inquired before = inquired(room, reservation);
        if (before == Inquired::No)
            warn(warnings, Rule::PostingWithoutInquiry,
                 QStringLiteral("no inquiry on this link returned G# %1 in room %2").arg(reservation, room), text);
        else if (before == Inquired::Late)
            warn(warnings, Rule::PostingAfterLateAnswer,
                 QStringLiteral("the inquiry that returned G# %1 in room %2 was answered after %3 s, when the "
                                "interface had given it up")
                     .arg(reservation, room)
                     .arg(PostingRequestSeconds),
                 text);
    }
    const auto amounts = requestAmounts(record);
    // Compared only when the amounts could be read and the record has parts; a TA on its own has
    // nothing to add up to. Parts of 1000 and 100 agree with a TA of 1100, while 1150 is reported.
    // There is no tolerance.
    if (const auto *read = std::get_if<RequestAmounts>(&amounts); read && read->parts && *read->parts != read->total)
        warn(warnings, Rule::PostingSumMismatch,
             QStringLiteral("the parts add up to %1, TA is %2").arg(*read->parts).arg(read->total), text);
}

Conformance::Inquired Conformance::inquired(QStringView room, QStringView reservation) const
{
    const auto found = m_inquired.constFind(inquiredKey(room, reservation));
    if (found == m_inquired.cend())
        return Inquired::No;
    // The stored value is the lateness of the latest answer that returned this guest.
    return *found ? Inquired::Late : Inquired::InTime;
}

// The answer to an inquiry left: a PL names the guests it returned, which
// postings may charge from now on; a PA, that none were found.
void Conformance::inquiryAnswered(const RecordFields &record, const QDateTime &now)
{
    const QStringView workstation = record.view(u"WS").value_or(QStringView());
    const QStringView number = record.view(u"P#").value_or(QStringView());
    // Inquiries are appended as they come, so if two shared workstation and P# the older one would
    // be taken.
    const auto asked = std::find_if(m_inquiries.begin(), m_inquiries.end(), [&](const Inquiry &inquiry) {
        return inquiry.workstation == workstation && inquiry.number == number;
    });
    // One no longer awaited (past the bound) is taken as answered in time.
    bool late = false;
    if (asked != m_inquiries.end()) {
        // Exactly the limit still counts as in time.
        late = asked->at.secsTo(now) > PostingRequestSeconds;
        // Removed for a PA as for a PL, since either one settles the inquiry.
        m_inquiries.erase(asked);
    }
    if (record.type != u"PL")
        return;
    // The room holds for the G#s after it, so the order of the fields matters. RN 101, G# 5, G# 6,
    // RN 102, G# 7 gives the keys 101|5, 101|6 and 102|7.
    QStringView room;
    for (const RecordFields::Field &field : record) {
        if (FieldId(field.id) == u"RN") {
            room = field.value;
        } else if (FieldId(field.id) == u"G#") {
            const QString key = inquiredKey(room, field.value);
            // A guest already known keeps its place in the order. Appending it again would leave
            // the key there twice, and dropping the older one would remove a guest still in use.
            if (!m_inquired.contains(key)) {
                // The guest first returned longest ago makes room; a posting for it is then
                // reported as having no inquiry.
                if (m_inquiredOrder.size() >= InquiredGuestsKept)
                    m_inquired.remove(m_inquiredOrder.takeFirst());
                m_inquiredOrder.append(key);
            }
            // Replaces an earlier value, so a guest returned late and then asked for again in time
            // may be charged without a warning.
            m_inquired.insert(key, late);
        }
    }
}
namespace {

// The fields the standard makes mandatory in each record type of the
// families the bench has, in either direction (one LR covers both); the
// conditional ones (G# and GS of guest-oriented systems, TA of PT C, ...)
// are left to the records themselves.
struct MandatoryFields
{
    // The type and the field names are read with fromUtf16 without a length, so they must be
    // null-terminated, as these literals are.
    const char16_t *type;
    std::initializer_list<const char16_t *> fields;
};
// A type without a row here, such as PR, is not judged for completeness. A new row needs no other
// change, as linkUp walks the whole table.
const MandatoryFields Mandatory[] = {
    {u"GI", {u"RN"}},
    {u"GO", {u"RN"}},
    {u"GC", {u"RN"}},
    {u"NS", {u"DA", u"TI"}},
    {u"NE", {u"DA", u"TI"}},
    {u"RE", {u"RN"}},
    {u"WR", {u"RN", u"DA", u"TI"}},
    {u"WC", {u"RN", u"DA", u"TI"}},
    {u"WA", {u"RN", u"DA", u"TI", u"AS"}},
    {u"PS", {u"RN", u"PT", u"DA", u"TI"}},
    {u"PA", {u"AS", u"RN", u"DA", u"TI"}},
    {u"XL", {u"G#", u"MI", u"MT", u"RN"}},
    {u"XM", {u"G#", u"RN"}},
    {u"XT", {u"G#", u"MI", u"MT", u"RN"}},
    {u"XD", {u"G#", u"MI", u"RN"}},
    {u"XR", {u"G#", u"RN"}},
    {u"XI", {u"BD", u"BI", u"DC", u"G#", u"RN", u"F#", u"FD"}},
    {u"XB", {u"BA", u"G#", u"RN"}},
    {u"VA", {u"EN", u"AS", u"CT", u"RN", u"ES", u"EP", u"G#"}},
};

} // namespace

// Judges the description once it is complete. The LDs and LRs of this connection must have gone
// through received before, since m_sawLd is set there.
void Conformance::linkUp(const Declaration &declaration, Warnings &warnings)
{
    for (const MandatoryFields &type : Mandatory) {
        const RecordDeclaration *declared = declaration.find(QString::fromUtf16(type.type));
        // A type the interface left out is no fault here; sending it anyway is what received
        // reports.
        if (!declared)
            continue;
        QStringList lacking;
        // Adds to one list, so the basic fields and those of virtual numbers end up in the same
        // warning.
        const auto need = [&](std::initializer_list<const char16_t *> fields) {
            for (const char16_t *field : fields) {
                if (!declared->fieldIds.contains(QString::fromUtf16(field)))
                    lacking.append(QString::fromUtf16(field));
            }
        };
        need(type.fields);
        // Virtual numbers ride on guest-based records, each number with its
        // status and pool, and a move's with the source room's.
        const FieldId kind(QString::fromUtf16(type.type));
        const auto declares
            = [&](const char16_t *field) { return declared->fieldIds.contains(QString::fromUtf16(field)); };
        // One of the three is enough to ask for the whole group. A GI declared with RN and EN
        // lacks ES, EP, G# and GS; a GC that also declares RO needs EO, ET and EI besides.
        if ((kind == u"GI" || kind == u"GO" || kind == u"GC")
            && (declares(u"EN") || declares(u"ES") || declares(u"EP"))) {
            need({u"EN", u"ES", u"EP", u"G#", u"GS"});
            if (kind == u"GC" && declares(u"RO"))
                need({u"EO", u"ET", u"EI"});
        }
        // One warning per record type, with no record text, since the fault is in the description
        // as a whole.
        if (!lacking.isEmpty())
            warn(warnings, Rule::DeclarationIncomplete,
                 QStringLiteral("the LR of %1 lacks %2")
                     .arg(QString::fromUtf16(type.type), lacking.join(QStringLiteral(", "))));
    }

    QStringList missing;
    // The two are tested apart but reported together: a link that skipped the description is
    // warned about once, "without LD or LR".
    if (!m_sawLd)
        missing.append(QStringLiteral("LD"));
    if (declaration.records().isEmpty())
        missing.append(QStringLiteral("LR"));
    if (!missing.isEmpty())
        warn(warnings, Rule::HandshakeWithoutDescription,
             QStringLiteral("the link came up without %1").arg(missing.join(QStringLiteral(" or "))));
}

// To be told of records that really leave. An answer held back must not be passed in, or the next
// PS would seem to have waited for it and a late answer to an inquiry would count as in time.
void Conformance::sent(const RecordFields &record, const QDateTime &now)
{
    if (record.type == u"LA") {
        m_ourLastLa = now;
        // An LS before this LA has been answered by it, so only a new one can justify an LA that
        // follows.
        m_lsSinceOurLa = false;
    } else if (record.type == u"PA") {
        // A PA answers a posting, and also an inquiry that found no guest, so it serves both;
        // where no inquiry matches, inquiryAnswered leaves its lists alone.
        m_postingUnanswered = false;
        inquiryAnswered(record, now);
    } else if (record.type == u"PL") {
        inquiryAnswered(record, now);
    }
}

// The caller measures the silence and decides when the limit is reached; each call here is one
// more warning, so it should come once per silence.
void Conformance::silent(qint64 seconds, Warnings &warnings)
{
    warn(warnings, Rule::InterfaceSilent, QStringLiteral("nothing from the interface for %1 s").arg(seconds));
}

// Whether an LE was exchanged is the caller's knowledge. Nothing is reset here: that waits for
// connected, so the counts of the closed link can still be read.
void Conformance::disconnected(bool endedProperly, Warnings &warnings)
{
    if (!endedProperly)
        warn(warnings, Rule::LinkDroppedWithoutEnd, QStringLiteral("the connection closed without LE"));
}

void Conformance::endUnanswered(const QString &detail, Warnings &warnings)
{
    // The wait for the LE is timed by the caller, which also words the detail.
    warn(warnings, Rule::LinkEndUnanswered, detail);
}

} // namespace vantrel::standard
