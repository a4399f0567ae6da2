// Renders each window of the program on the offscreen platform to a PNG in
// the folder given, for the guide. A window to picture is one row below.
#include "window/dialogs/commanddialogs.h"
#include "window/emulatorform.h"
#include "window/hotelview.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Window
{
    const char *file;
    std::function<std::unique_ptr<QWidget>()> create;
};

// A command dialog as the operator first sees it.
template <class Dialog, class... Kind>
std::function<std::unique_ptr<QWidget>()> commandDialog(Kind... kind)
{
    return [kind...] { return std::make_unique<Dialog>(kind...); };
}

// The hotel's window over a small hotel on a day with postings.
std::unique_ptr<QWidget> hotelView()
{
    vantrel::HotelState hotel{QDate(2024, 3, 15), false, {}};
    hotel.guests = {
        {QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), 1, false, false, 1, 0, 12.5, 2},
        {QStringLiteral("102"), QStringLiteral("Anna Berg"), QStringLiteral("GE"), 2, false, false, 0, 1, 0, 0},
        {QStringLiteral("102"), QStringLiteral("Jonas Berg"), QStringLiteral("GE"), 3, true, false, 0, 0, 3.2, 1},
        {QStringLiteral("204"), QStringLiteral("Marie Lefort"), QStringLiteral("FR"), 4, false, true, 2, 0, 0, 0},
        {QStringLiteral("310"), QStringLiteral("Paolo Ricci"), QStringLiteral("IT"), 5, false, false, 0, 2, 48.75, 5},
    };
    auto view = std::make_unique<pmsbench::HotelView>([hotel] { return hotel; });
    view->setWindowTitle(QStringLiteral("Corvane PMS Simulator (standard link): hotel"));
    view->resize(616, 200);
    return view;
}

// The main window with a PBX's and a voice mail's link, before the start.
std::unique_ptr<QWidget> severalLinks()
{
    pmsbench::LinkSetup standard;
    standard.mode = vantrel::LinkMode::Standard;
    auto form = std::make_unique<EmulatorForm>();
    standard.encoding = QStringLiteral("CP850");
    pmsbench::NamedLink pbx{QStringLiteral("pbx"), QStringLiteral("5010"), standard};
    standard.encoding = QStringLiteral("UTF-8");
    pmsbench::NamedLink vm{QStringLiteral("vm"), QStringLiteral("5011"), standard};
    form->useLinks({pbx, vm}, QString());
    return form;
}

using pmsbench::CheckinDialog;
using pmsbench::CheckoutDialog;
using pmsbench::OnOffDialog;
using pmsbench::WakeupDialog;

const Window windows[] = {
    {"emulatorform.png", [] { return std::make_unique<EmulatorForm>(); }},
    {"severallinks.png", severalLinks},
    {"checkin.png", commandDialog<CheckinDialog>()},
    {"checkout.png", commandDialog<CheckoutDialog>()},
    {"wakeupcall.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Call)},
    {"wakeupcancel.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Cancel)},
    {"dnd.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::DoNotDisturb)},
    {"phonebar.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::PhoneBarring)},
    {"hotelview.png", hotelView},
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Window &window : windows) {
        const std::unique_ptr<QWidget> widget = window.create();
        widget->show();
        QApplication::processEvents();
        const QString path = folder.filePath(QLatin1String(window.file));
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
