#pragma once

#include "commands/commands.h"

#include <vantrel/vantrel2.h>

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace pmsbench {

// The links of one bench and where an operator's command goes among them.
// A bench has one link, VANTREL1, unless more are added. With several, each
// has a name, and a command goes to every link that can carry it: every
// classic link, and every standard link whose interface declared its record.
// The standard links share one hotel, or each keeps its own; a command that
// changes a hotel changes it once and each of its links tells of it.
class LinkSet
{
public:
    struct Link
    {
        QString name;
        vantrel::VANTREL2 *control = nullptr;
        QString port;
    };
    enum class Hotels { Shared, Separate };
    // A line of link `link`'s, or with NoLink the hotel's own (a refusal of a
    // shared hotel), which belongs to none of them.
    using Writer = std::function<void(qsizetype link, const LogLine &line)>;
    static constexpr qsizetype NoLink = -1;

    // Makes VANTREL1 as a child of owner; further links are its children too.
    explicit LinkSet(QObject *owner);

    // The first call names VANTREL1 and gives its port; each further one
    // adds a link with a control of its own.
    vantrel::VANTREL2 &add(const QString &name, const QString &port);
    // Before start: the standard links share one hotel (the default), or
    // each keeps its own.
    void setHotels(Hotels hotels) { m_hotels = hotels; }

    qsizetype size() const { return qsizetype(m_links.size()); }
    bool several() const { return m_links.size() > 1; }
    const Link &at(qsizetype index) const { return m_links[size_t(index)]; }
    vantrel::VANTREL2 &first() const { return *m_links.front().control; }
    // The name that lines of the link carry: none while there is one link.
    QString shownName(qsizetype index) const { return several() ? at(index).name : QString(); }
    std::optional<qsizetype> find(const QString &name) const;
    std::vector<Link>::const_iterator begin() const { return m_links.begin(); }
    std::vector<Link>::const_iterator end() const { return m_links.end(); }

    // Joins the hotels (the first time) and starts every link added, or
    // `only`, on its port (or `only` on `port`). Throws vantrel::LinkError,
    // naming each link that cannot listen, once the others listen.
    void start(const Writer &write, std::optional<qsizetype> only = {}, const std::optional<QString> &port = {});

    // A line of the operator's, "@NAME command" for that link alone: which
    // link, if one, and the command's text; or why no link is meant.
    struct Addressed
    {
        std::optional<qsizetype> link;
        QString text;
    };
    std::variant<Addressed, QString> address(const QString &line) const;

    // The bench quits: every standard link whose interface is connected is
    // ended as "end" ends one (LE, the interface's LE awaited), all at once,
    // and this returns once each has closed, in about 2 s at most.
    void endLinks() const;

    // Carries out a command other than start on the links that can carry it,
    // or on `only` alone. A fault or an answer delay that names its link
    // goes to that link alone. Gives why nothing was done, or nothing.
    QString run(const Command &command, const Writer &write, std::optional<qsizetype> only = {}) const;
    // The links run() carries the command to (or `only`), in their order;
    // or why it goes to none.
    std::variant<std::vector<qsizetype>, QString> carriers(const Command &command,
                                                           std::optional<qsizetype> only = {}) const;

private:
    void runOn(qsizetype index, const Command &command, const Writer &write) const;
    QObject *m_owner;
    std::vector<Link> m_links; // VANTREL1 first
    Hotels m_hotels = Hotels::Shared;
    bool m_hotelsJoined = false; // a link joined twice would tell its hotel's news twice
};

} // namespace pmsbench
