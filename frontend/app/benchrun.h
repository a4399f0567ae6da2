#pragma once

#include "api/apiserver.h"
#include "commands/commands.h"
#include "link/linkset.h"
#include "link/linksetup.h"
#include "record/recorder.h"
#include "record/recording.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What a run of the window and a run of the headless host have alike: the
// ports of several links tried before any listens, each link and command
// recorded, and the interface judged at the end.
namespace pmsbench {

// Whether each port of several links is free, before any of them listens:
// empty, or why not.
// A serial link's device is opened and closed again.
QString portsInUse(const QList<NamedLink> &links, const QString &address, bool hotels = false);
// Whether the device of a serial link's port opens: empty, or why not.
QString serialDeviceProblem(const QString &port);

// The standard mode ends by telling what the interface did wrong, on
// standard error, for each link of a bench, named where it has several; with
// --strict any warning makes the status at least 1.
int judgedStatus(const LinkSet &links, int status, bool strict, const std::function<void(const QString &)> &tell);

// --api: the journal follows the links from now on, before they listen, and
// the control listens on the endpoint, carrying commands out through run;
// empty, or why it cannot listen. The host then hands it each line it logs.
QString serveApi(std::unique_ptr<api::Server> &control, Journal &journal, const api::Endpoint &endpoint,
                 const LinkSet &links, const decltype(api::Bench::run) &run);

// Records each link under its name, and the operator's commands under the
// link they went to; with several links, a command for every link under none.
// The window and the headless host alike.
template <class Host>
void recordHost(Recorder &recorder, Host &host)
{
    const LinkSet &links = host.links();
    for (const LinkSet::Link &link : links)
        recorder.attach(*link.control, recording::recordedName(link.name));
    QObject::connect(&host, &Host::commandGiven, &recorder,
                     [&recorder, &links](const Command &command, const QString &link) {
                         const QString name = link.isEmpty() && links.several()
                             ? QString()
                             : recording::recordedName(link.isEmpty() ? links.at(0).name : link);
                         recorder.recordCommand(name, commandLine(command));
                     });
}

} // namespace pmsbench
