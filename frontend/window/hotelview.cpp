#include "window/hotelview.h"

#include "log/linetext.h"
#include "log/logline.h"
#include "window/formnames.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace pmsbench {

namespace {

// The columns of the `guests` command, and the messages waiting.
enum Column {
    Room,
    Name,
    Language,
    Reservation,
    Share,
    NoPost,
    Wakeups,
    Messages,
    Balance,
    Keys,
    Locator,
    VirtualNumber,
    Data,
    ColumnCount
};

const char *const Headers[ColumnCount] = {"Room",    "Name",     "Language",         "G#",      "Share",
                                          "No-post", "Wake-ups", "Messages waiting", "Balance", "Keys",
                                          "Locator", "Virtual number", "Data"};

bool sameGuest(const vantrel::HotelGuest &a, const vantrel::HotelGuest &b)
{
    return a.room == b.room && a.name == b.name && a.language == b.language && a.reservation == b.reservation
        && a.share == b.share && a.noPost == b.noPost && a.wakeups == b.wakeups
        && a.messagesWaiting == b.messagesWaiting && a.balance == b.balance && a.folioItems == b.folioItems
        && a.keys == b.keys && a.locator == b.locator && a.locatorUntil == b.locatorUntil && a.data == b.data
        && a.virtualNumber == b.virtualNumber && a.virtualPin == b.virtualPin;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Two decimals, in the locale the bench runs in.
QString money(double value)
{
    return QLocale().toString(value, 'f', 2);
}

} // namespace

// The guests as last read; a cell's text is made when the view draws it.
class HotelModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_guests.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_guests.size())
            return {};
        const vantrel::HotelGuest &g = m_guests[index.row()];
        if (role == Qt::TextAlignmentRole) {
            const bool number = index.column() == Reservation || index.column() == Wakeups || index.column() == Messages
                || index.column() == Balance || index.column() == Keys;
            return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        if (role != Qt::DisplayRole)
            return {};
        switch (Column(index.column())) {
        case Room:
            return g.room;
        case Name:
            return g.name;
        case Language:
            return g.language;
        case Reservation:
            return QString::number(g.reservation);
        case Share:
            return yesNo(g.share);
        case NoPost:
            return yesNo(g.noPost);
        case Wakeups:
            return QString::number(g.wakeups);
        case Messages:
            return QString::number(g.messagesWaiting);
        case Balance:
            return money(g.balance);
        case Keys:
            return QString::number(g.keys);
        case Locator:
            return logline::locatorShown(g.locator, g.locatorUntil);
        case VirtualNumber:
            return logline::virtualNumberShown(g.virtualNumber, g.virtualPin);
        case Data:
            return g.data.join(u' ');
        case ColumnCount:
            break;
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return QAbstractTableModel::headerData(section, orientation, role);
        return QLatin1StringView(Headers[section]);
    }

    // Rows come and go at the end, and only the rows that differ are told
    // as changed: the view keeps its place and its selection, and a hotel
    // that did not change costs no redrawing.
    void setGuests(QList<vantrel::HotelGuest> guests)
    {
        const qsizetype before = m_guests.size();
        const qsizetype after = guests.size();
        const qsizetype common = std::min(before, after);
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < common; ++i) {
            if (!sameGuest(m_guests[i], guests[i])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (after < before) {
            beginRemoveRows({}, int(after), int(before - 1));
            m_guests = std::move(guests);
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows({}, int(before), int(after - 1));
            m_guests = std::move(guests);
            endInsertRows();
        } else {
            m_guests = std::move(guests);
        }
        if (first >= 0)
            emit dataChanged(index(int(first), 0), index(int(last), ColumnCount - 1));
    }

private:
    QList<vantrel::HotelGuest> m_guests;
};

HotelView::HotelView(Source source, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(std::move(source))
    , m_summary(new QLabel(this))
    , m_table(new QTableView(this))
    , m_model(new HotelModel(this))
    , m_refresh(new QTimer(this))
{
    setObjectName(QLatin1String(names::extra::HotelView));
    setWindowTitle(QStringLiteral("Hotel"));
    m_summary->setObjectName(QLatin1String(names::extra::HotelSummary));
    m_table->setObjectName(QLatin1String(names::extra::HotelGuests));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Rows of one height are placed without measuring each of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // A column is measured by the rows in sight only, so that a hotel of
    // thousands of guests costs no more to fit than one of ten.
    m_table->horizontalHeader()->setResizeContentsPrecision(0);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &HotelView::fitColumns);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    resize(720, 360);

    m_refresh->setSingleShot(true);
    m_refresh->setInterval(RefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &HotelView::refresh);
}

HotelView::~HotelView() = default;

void HotelView::hotelChanged()
{
    m_stale = true;
    // The first change of a quiet spell shows at the latest after RefreshMs;
    // the ones behind it ride along.
    if (isVisible() && !m_refresh->isActive())
        m_refresh->start();
}

void HotelView::refresh()
{
    m_refresh->stop();
    m_stale = false;
    vantrel::HotelState hotel = m_source();
    const QString date = hotel.businessDate.toString(Qt::ISODate);
    const qsizetype guests = hotel.guests.size();
    if (!m_noHotel.isEmpty())
        m_summary->setText(m_noHotel);
    else
        m_summary->setText(
            QStringLiteral("Business date %1, %2; %3 %4")
                .arg(date.isEmpty() ? QStringLiteral("none") : date,
                     hotel.auditRunning ? QStringLiteral("night audit running") : QStringLiteral("no night audit"))
                .arg(guests)
                .arg(guests == 1 ? QStringLiteral("guest") : QStringLiteral("guests")));
    m_model->setGuests(std::move(hotel.guests));
    fitColumns();
}

void HotelView::setNoHotel(const QString &why)
{
    m_noHotel = why;
    m_summary->setWordWrap(!why.isEmpty());
    m_stale = true;
    if (isVisible())
        refresh();
}

void HotelView::fitColumns()
{
    if (!isVisible() || m_model->rowCount() == 0)
        return;
    QHeaderView *header = m_table->horizontalHeader();
    // The last column also takes what is left.
    m_fitted.resize(std::size_t(ColumnCount), 0);
    for (int column = 0; column < ColumnCount; ++column) {
        int &fittedWidth = m_fitted[std::size_t(column)];
        const int shown = header->sectionSize(column);
        m_table->resizeColumnToContents(column);
        const int content = header->sectionSize(column);
        const bool first = fittedWidth == 0;
        if (!first && !(content > fittedWidth && content > shown))
            header->resizeSection(column, shown);
        fittedWidth = std::max(fittedWidth, content);
    }
}

void HotelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

} // namespace pmsbench
