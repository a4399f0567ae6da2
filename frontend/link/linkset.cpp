#include "link/linkset.h"

#include "commands/route.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace pmsbench {

namespace {

QString noSuchLink(const QString &name)
{
    return QStringLiteral("no link is named \"%1\"; nothing sent").arg(name);
}

} // namespace

LinkSet::LinkSet(QObject *owner)
    : m_owner(owner)
{
    auto *first = new vantrel::VANTREL2(owner);
    first->setObjectName(QStringLiteral("VANTREL1"));
    m_links.push_back({QString(), first, QString()});
}

vantrel::VANTREL2 &LinkSet::add(const QString &name, const QString &port)
{
    if (m_links.front().port.isEmpty()) {
        m_links.front().name = name;
        m_links.front().port = port;
        return first();
    }
    auto *link = new vantrel::VANTREL2(m_owner);
    m_links.push_back({name, link, port});
    return *link;
}

std::optional<qsizetype> LinkSet::find(const QString &name) const
{
    const auto found = std::find_if(m_links.begin(), m_links.end(), [&](const Link &l) { return l.name == name; });
    if (found == m_links.end() || name.isEmpty())
        return std::nullopt;
    return found - m_links.begin();
}

void LinkSet::start(const Writer &write, std::optional<qsizetype> only, const std::optional<QString> &port)
{
    if (m_hotels == Hotels::Shared && !std::exchange(m_hotelsJoined, true)) {
        vantrel::VANTREL2 *hotel = nullptr;
        for (const Link &link : m_links) {
            if (link.control->linkMode() != vantrel::LinkMode::Standard)
                continue;
            if (!hotel)
                hotel = link.control;
            else
                link.control->shareHotelWith(*hotel);
        }
    }
    // A link that cannot listen keeps none of the others from listening.
    QStringList failed;
    for (qsizetype i = 0; i < size(); ++i) {
        if (only && *only != i)
            continue;
        try {
            pmsbench::run(*at(i).control, command::Start{only && port ? *port : at(i).port},
                          [&write, i](const LogLine &line) { write(i, line); });
        } catch (const vantrel::LinkError &error) {
            failed.append(several() ? QStringLiteral("%1: %2").arg(at(i).name, error.message()) : error.message());
        }
    }
    if (!failed.isEmpty())
        throw vantrel::LinkError(failed.join(QStringLiteral("; ")));
}

std::variant<LinkSet::Addressed, QString> LinkSet::address(const QString &line) const
{
    if (!line.startsWith(u'@'))
        return Addressed{std::nullopt, line};
    const QString name = line.section(u' ', 0, 0).mid(1);
    const std::optional<qsizetype> link = find(name);
    if (!link)
        return noSuchLink(name);
    return Addressed{link, line.section(u' ', 1)};
}

void LinkSet::runOn(qsizetype index, const Command &command, const Writer &write) const
{
    const QString &name = at(index).name;
    pmsbench::run(
        *at(index).control, command, [&write, index](const LogLine &line) { write(index, line); },
        name.isEmpty() ? QLatin1String(DefaultLinkName) : name);
}

std::variant<std::vector<qsizetype>, QString> LinkSet::carriers(const Command &command,
                                                                std::optional<qsizetype> only) const
{
    if (only || !several())
        return std::vector<qsizetype>{only.value_or(0)};
    const Route route = routeOf(command);
    // A fault or an answer delay that names its link goes to that link alone.
    if (route.link) {
        const std::optional<qsizetype> link = find(*route.link);
        if (!link)
            return noSuchLink(*route.link);
        return std::vector<qsizetype>{*link};
    }
    std::vector<qsizetype> links;
    for (qsizetype i = 0; i < size(); ++i)
        if (route.links == Route::EveryLink || at(i).control->linkMode() == vantrel::LinkMode::Standard)
            links.push_back(i);
    return links;
}

QString LinkSet::run(const Command &command, const Writer &write, std::optional<qsizetype> only) const
{
    const auto carried = carriers(command, only);
    if (const auto *problem = std::get_if<QString>(&carried))
        return *problem;
    const std::vector<qsizetype> &links = std::get<std::vector<qsizetype>>(carried);
    const Route route = routeOf(command);
    if (only || !several() || route.link) {
        runOn(links.front(), command, write);
        return {};
    }
    // The standard links, by hotel.
    std::vector<std::vector<qsizetype>> hotels;
    for (const qsizetype i : links) {
        if (at(i).control->linkMode() != vantrel::LinkMode::Standard)
            runOn(i, command, write);
        else if (m_hotels == Hotels::Separate || hotels.empty())
            hotels.push_back({i});
        else
            hotels.front().push_back(i);
    }
    for (const std::vector<qsizetype> &hotel : hotels) {
        if (route.runs == Route::OnEachLink) {
            for (const qsizetype i : hotel)
                runOn(i, command, write);
            continue;
        }
        vantrel::VANTREL2 &teller = *at(hotel.front()).control;
        QList<vantrel::VANTREL2 *> others;
        for (auto i = hotel.begin() + 1; i != hotel.end(); ++i)
            others.append(at(*i).control);
        teller.setHotelAudience(others);
        // A shared hotel's own lines (a refusal, the guests) are the
        // hotel's, not one link's.
        const qsizetype owner = m_hotels == Hotels::Shared ? NoLink : hotel.front();
        pmsbench::run(teller, command, [&write, owner](const LogLine &line) { write(owner, line); });
        teller.setHotelAudience({});
    }
    return {};
}

namespace {

bool holdsInterface(const vantrel::VANTREL2 &link)
{
    const vantrel::LinkState state = link.linkState();
    return state == vantrel::LinkState::Up || state == vantrel::LinkState::Handshake;
}

// Each link closes on its own once its 2 s are over; this is only the bound
// of the wait, should an event loop of a host stall.
constexpr int EndWaitMs = 3000;
constexpr int EndPollMs = 20;

} // namespace

void LinkSet::endLinks() const
{
    bool ending = false;
    for (const Link &link : m_links) {
        if (link.control->linkMode() == vantrel::LinkMode::Standard && holdsInterface(*link.control)) {
            link.control->EndLink(); // or ending already
            ending = true;
        }
    }
    if (!ending)
        return;
    QEventLoop wait;
    QTimer poll;
    const QDeadlineTimer deadline(EndWaitMs);
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        const bool open = std::any_of(m_links.begin(), m_links.end(),
                                      [](const Link &link) { return holdsInterface(*link.control); });
        if (!open || deadline.hasExpired())
            wait.quit();
    });
    poll.start(EndPollMs);
    wait.exec();
}

} // namespace pmsbench
