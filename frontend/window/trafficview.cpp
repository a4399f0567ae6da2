#include "window/trafficview.h"

#include "commands/kinds.h"
#include "link/linkset.h"
#include "window/formnames.h"

#include "wire/wire.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace pmsbench {

namespace {

enum Column { Time, Link, Direction, Type, Record, Note, ColumnCount };
const char *const Headers[ColumnCount] = {"Time", "Link", "Direction", "Type", "Record", "Dropped or warned"};

// The choices of the direction filter, in the order the box lists them.
enum class Shown { Every, Received, Sent, Dropped, Warned };
const char *const ShownCaptions[] = {"every direction", "received", "sent", "dropped", "with warnings"};

// A drop or a warning is about a record the link has just received or sent:
// it is looked for among this many entries before it.
constexpr qsizetype NoteReach = 64;

QString directionText(Journal::Kind kind)
{
    switch (kind) {
    case Journal::Kind::Received:
        return QStringLiteral("received");
    case Journal::Kind::Sent:
        return QStringLiteral("sent");
    case Journal::Kind::Dropped:
        return QStringLiteral("dropped");
    case Journal::Kind::Warning:
        break;
    }
    return QStringLiteral("warning");
}

// The text's start, "..." in one character after it when it is longer.
QString cut(QString text, qsizetype most)
{
    if (text.size() > most) {
        text.truncate(most);
        text.append(u'\u2026');
    }
    return text;
}

QString warningText(const Journal::Entry &e)
{
    return e.rule + QStringLiteral(": ") + e.reason;
}

} // namespace

struct TrafficFilter
{
    QString link; // empty: every link
    Shown shown = Shown::Every;
    QStringList types; // empty: every type
    QString room; // empty: every room
};

// The journal's entries as rows, filtered: a row is an entry's place in the
// journal counted from its first entry ever, so that rows stay put while
// the oldest entries are let go. A drop of or a warning about a record
// shown in a row is that row's note rather than a row of its own.
class TrafficModel : public QAbstractTableModel
{
public:
    // flushed: told after each batch has been taken in.
    TrafficModel(std::function<void()> flushed, QObject *parent)
        : QAbstractTableModel(parent)
        , m_flushed(std::move(flushed))
    {
        m_batch.setSingleShot(true);
        m_batch.setInterval(TrafficView::BatchMs);
        connect(&m_batch, &QTimer::timeout, this, [this] { flush(); });
    }

    void setJournal(const Journal *journal)
    {
        beginResetModel();
        m_journal = journal;
        m_rows.clear();
        m_notes.clear();
        m_attached.clear();
        m_seen = 0;
        endResetModel();
        if (journal)
            connect(journal, &Journal::appended, this, [this] {
                if (!m_batch.isActive())
                    m_batch.start();
            });
    }

    void setFilter(TrafficFilter filter)
    {
        flush();
        beginResetModel();
        m_filter = std::move(filter);
        m_rows.clear();
        for (quint64 at = firstKept(); at < m_seen; ++at) {
            if (!m_attached.count(at) && passes(entry(at), at))
                m_rows.push_back(at);
        }
        endResetModel();
    }

    // Takes in what the journal added since the last time, and lets go of
    // the rows whose entries it let go.
    void flush()
    {
        m_batch.stop();
        if (!m_journal)
            return;
        const quint64 end = firstKept() + quint64(m_journal->entries().size());
        std::vector<quint64> added;
        bool refilter = false;
        for (quint64 at = std::max(m_seen, firstKept()); at < end; ++at) {
            const Journal::Entry &e = entry(at);
            if ((e.kind == Journal::Kind::Warning || e.kind == Journal::Kind::Dropped) && attach(at, e, refilter))
                continue;
            if (passes(e, at))
                added.push_back(at);
        }
        m_seen = end;
        const auto gone = std::find_if(m_rows.begin(), m_rows.end(), [&](quint64 at) { return at >= firstKept(); });
        if (gone != m_rows.begin()) {
            beginRemoveRows({}, 0, int(gone - m_rows.begin()) - 1);
            m_rows.erase(m_rows.begin(), gone);
            endRemoveRows();
        }
        m_notes.erase(m_notes.begin(), m_notes.lower_bound(firstKept()));
        m_attached.erase(m_attached.begin(), m_attached.lower_bound(firstKept()));
        if (!added.empty()) {
            beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
            m_rows.insert(m_rows.end(), added.begin(), added.end());
            endInsertRows();
        }
        if (refilter)
            setFilter(m_filter);
        m_flushed();
    }

    quint64 seen() const { return m_seen; }
    quint64 letGo() const { return m_journal ? m_journal->dropped() : 0; }

    bool droppedRow(int row) const { return dropped(m_rows[size_t(row)]); }
    const Journal::Entry &entryOfRow(int row) const { return entry(m_rows[size_t(row)]); }
    QString noteOfRow(int row) const { return note(m_rows[size_t(row)]); }

    QString cellText(int row, int column) const
    {
        const Journal::Entry &e = entryOfRow(row);
        switch (Column(column)) {
        case Time:
            return e.time.toString(QStringLiteral("hh:mm:ss.zzz"));
        case Link:
            return e.link;
        case Direction:
            return dropped(m_rows[size_t(row)]) ? directionText(Journal::Kind::Dropped) : directionText(e.kind);
        case Type:
            return e.type();
        case Record:
            return vantrel::showControls(e.record);
        case Note:
            return noteOfRow(row);
        case ColumnCount:
            break;
        }
        return {};
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole)
            return cut(cellText(index.row(), index.column()), TrafficView::CellCharacters);
        // A record or note is cut in its cell: more of it on hover.
        if (role == Qt::ToolTipRole && (index.column() == Record || index.column() == Note))
            return cut(cellText(index.row(), index.column()), 10 * TrafficView::CellCharacters);
        if (role == Qt::BackgroundRole) {
            const quint64 at = m_rows[size_t(index.row())];
            if (dropped(at))
                return QColor(255, 222, 222);
            if (warned(at))
                return QColor(255, 243, 196);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
            return QAbstractTableModel::headerData(section, orientation, role);
        return QLatin1StringView(Headers[section]);
    }

private:
    quint64 firstKept() const { return m_journal ? m_journal->dropped() : 0; }
    const Journal::Entry &entry(quint64 at) const { return m_journal->entries()[size_t(at - firstKept())]; }

    QString note(quint64 at) const
    {
        const Journal::Entry &e = entry(at);
        if (e.kind == Journal::Kind::Dropped)
            return e.reason;
        if (e.kind == Journal::Kind::Warning)
            return warningText(e);
        const auto found = m_notes.find(at);
        return found == m_notes.end() ? QString() : found->second.text;
    }

    bool dropped(quint64 at) const
    {
        const auto found = m_notes.find(at);
        return entry(at).kind == Journal::Kind::Dropped || (found != m_notes.end() && found->second.dropped);
    }

    bool warned(quint64 at) const
    {
        const auto found = m_notes.find(at);
        return entry(at).kind == Journal::Kind::Warning || (found != m_notes.end() && found->second.warned);
    }

    bool passes(const Journal::Entry &e, quint64 at) const
    {
        if (!m_filter.link.isEmpty() && e.link != m_filter.link)
            return false;
        switch (m_filter.shown) {
        case Shown::Every:
            break;
        case Shown::Received:
            if (e.kind != Journal::Kind::Received || dropped(at))
                return false;
            break;
        case Shown::Sent:
            if (e.kind != Journal::Kind::Sent)
                return false;
            break;
        case Shown::Dropped:
            if (!dropped(at))
                return false;
            break;
        case Shown::Warned:
            if (!warned(at))
                return false;
            break;
        }
        if (!m_filter.types.isEmpty() && !m_filter.types.contains(e.type()))
            return false;
        return m_filter.room.isEmpty() || e.field(u"RN") == m_filter.room;
    }

    // Makes the warning or the drop the note of the record it is about, when
    // that is one of the entries just before it; the rows are to be
    // filtered again when the record's row was left out for want of it.
    bool attach(quint64 at, const Journal::Entry &about, bool &refilter)
    {
        if (about.record.isEmpty())
            return false;
        const quint64 reach = at > quint64(NoteReach) ? at - quint64(NoteReach) : 0;
        for (quint64 before = at; before > std::max(reach, firstKept());) {
            --before;
            const Journal::Entry &e = entry(before);
            if (e.kind == Journal::Kind::Warning || e.kind == Journal::Kind::Dropped || e.link != about.link
                || e.record != about.record)
                continue;
            Notes &notes = m_notes[before];
            const QString text = about.kind == Journal::Kind::Dropped ? about.reason : warningText(about);
            notes.text = notes.text.isEmpty() ? text : notes.text + QStringLiteral("; ") + text;
            (about.kind == Journal::Kind::Dropped ? notes.dropped : notes.warned) = true;
            m_attached.insert(at);
            if (before < m_seen) {
                const auto row = std::lower_bound(m_rows.begin(), m_rows.end(), before);
                if (row != m_rows.end() && *row == before) {
                    const int r = int(row - m_rows.begin());
                    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
                }
                refilter = refilter || m_filter.shown != Shown::Every;
            }
            return true;
        }
        return false;
    }

    struct Notes
    {
        QString text; // why the record was dropped, the warnings about it
        bool dropped = false;
        bool warned = false;
    };

    const Journal *m_journal = nullptr;
    TrafficFilter m_filter;
    std::deque<quint64> m_rows; // the entries shown, in the journal's order
    std::map<quint64, Notes> m_notes; // what is wrong with a record, by its entry
    std::set<quint64> m_attached; // the drops and warnings that are a record's note
    quint64 m_seen = 0; // the entries taken in so far, counted from the first ever
    QTimer m_batch;
    std::function<void()> m_flushed;
};

TrafficView::TrafficView(const LinkSet &links, qsizetype rowLimit, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_links(links)
    , m_rowLimit(rowLimit)
    , m_link(new QComboBox(this))
    , m_direction(new QComboBox(this))
    , m_types(new QLineEdit(this))
    , m_room(new QLineEdit(this))
    , m_summary(new QLabel(this))
    , m_table(new QTableView(this))
    , m_fields(new QPlainTextEdit(this))
    , m_model(new TrafficModel([this] { showSummary(); }, this))
{
    using namespace names::traffic;
    setObjectName(QLatin1String(View));
    setWindowTitle(QStringLiteral("Traffic"));
    m_link->setObjectName(QLatin1String(LinkFilter));
    m_direction->setObjectName(QLatin1String(DirectionFilter));
    m_types->setObjectName(QLatin1String(TypeFilter));
    m_room->setObjectName(QLatin1String(RoomFilter));
    m_summary->setObjectName(QLatin1String(Summary));
    m_table->setObjectName(QLatin1String(Rows));
    m_fields->setObjectName(QLatin1String(Fields));

    for (const char *caption : ShownCaptions)
        m_direction->addItem(QLatin1String(caption));
    m_types->setPlaceholderText(QStringLiteral("types, e.g. PS PA"));
    m_types->setClearButtonEnabled(true);
    m_room->setPlaceholderText(QStringLiteral("room"));
    m_room->setClearButtonEnabled(true);

    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Rows of one height are placed without measuring each of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics = m_table->fontMetrics();
    const auto width = [&](const char *sample) { return metrics.horizontalAdvance(QLatin1String(sample)) + 16; };
    m_table->setColumnWidth(Time, width("00:00:00.000"));
    m_table->setColumnWidth(Link, width("VANTREL1"));
    m_table->setColumnWidth(Direction, width("received"));
    m_table->setColumnWidth(Type, width("Type"));
    m_table->setColumnWidth(Record, width("PS|RN101|PTC|TA1250|DA240315|TI101500|P#1|"));

    m_fields->setReadOnly(true);
    m_fields->setPlaceholderText(QStringLiteral("The fields of the selected record"));

    auto *copy = new QAction(QStringLiteral("Copy"), m_table);
    copy->setObjectName(QLatin1String(Copy));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &TrafficView::copySelection);
    m_table->addAction(copy);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_link);
    filters->addWidget(m_direction);
    filters->addWidget(m_types, 1);
    filters->addWidget(m_room);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(m_fields);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 110});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_summary);
    layout->addWidget(split, 1);
    resize(900, 480);

    // The view follows the newest row unless the operator has scrolled away.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar *bar = m_table->verticalScrollBar();
        m_following = bar->value() == bar->maximum();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_following)
            m_table->scrollToBottom();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TrafficView::showSummary);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TrafficView::showFields);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TrafficView::showFields);

    connect(m_link, &QComboBox::currentIndexChanged, this, &TrafficView::filterChanged);
    connect(m_direction, &QComboBox::currentIndexChanged, this, &TrafficView::filterChanged);
    connect(m_types, &QLineEdit::textChanged, this, &TrafficView::filterChanged);
    connect(m_room, &QLineEdit::textChanged, this, &TrafficView::filterChanged);
    linksChanged();
}

TrafficView::~TrafficView()
{
    m_model->setJournal(nullptr);
}

void TrafficView::linksChanged()
{
    const QString chosen = m_link->currentData().toString();
    {
        const QSignalBlocker quiet(m_link);
        m_link->clear();
        m_link->addItem(QStringLiteral("every link"), QString());
        for (qsizetype i = 0; i < m_links.size(); ++i)
            m_link->addItem(linkName(i), linkName(i));
        m_link->setCurrentIndex(std::max(0, m_link->findData(chosen)));
        m_link->setEnabled(m_links.several());
    }
    if (m_journal) {
        stopJournal();
        startJournal();
    }
    filterChanged();
}

QString TrafficView::linkName(qsizetype index) const
{
    // As the caption names the one link.
    const QString &name = m_links.at(index).name;
    return name.isEmpty() ? QLatin1String(DefaultLinkName) : name;
}

void TrafficView::startJournal()
{
    m_journal = std::make_unique<Journal>(m_rowLimit);
    for (qsizetype i = 0; i < m_links.size(); ++i)
        m_journal->watch(linkName(i), *m_links.at(i).control);
    m_since = QDateTime::currentDateTime();
    m_model->setJournal(m_journal.get());
}

void TrafficView::stopJournal()
{
    m_model->setJournal(nullptr);
    m_journal.reset();
}

void TrafficView::filterChanged()
{
    TrafficFilter filter;
    filter.link = m_link->currentData().toString();
    filter.shown = Shown(std::max(0, m_direction->currentIndex()));
    filter.types = m_types->text().toUpper().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    filter.room = m_room->text().trimmed();
    m_model->setFilter(std::move(filter));
    m_table->scrollToBottom();
}

void TrafficView::showSummary()
{
    if (!m_journal) {
        m_summary->setText(QStringLiteral("Not watching: the window is closed"));
        return;
    }
    const QLocale numbers;
    m_summary->setText(QStringLiteral("%1 shown of %2 since %3; %4 let go (the newest %5 are kept)")
                           .arg(numbers.toString(m_model->rowCount()), numbers.toString(qulonglong(m_model->seen())),
                                m_since.toString(QStringLiteral("hh:mm:ss")),
                                numbers.toString(qulonglong(m_model->letGo())), numbers.toString(qint64(m_rowLimit))));
}

void TrafficView::showFields()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        m_fields->clear();
        return;
    }
    const Journal::Entry &e = m_model->entryOfRow(current.row());
    // "PS|RN101|TA1250|": the type, then a field a line, its two-letter id first.
    QStringList lines;
    const QStringList pieces = e.record.split(u'|');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 0)
            lines.append(QStringLiteral("type  ") + vantrel::showControls(pieces[i]));
        else if (!pieces[i].isEmpty())
            lines.append(vantrel::showControls(pieces[i].left(2)) + QStringLiteral("    ")
                         + vantrel::showControls(pieces[i].mid(2)));
    }
    if (const QString note = m_model->noteOfRow(current.row()); !note.isEmpty())
        lines.append((m_model->droppedRow(current.row()) ? QStringLiteral("dropped: ") : QStringLiteral("warned: "))
                     + note);
    m_fields->setPlainText(lines.join(u'\n'));
}

QString TrafficView::selectedText() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &row : std::as_const(rows)) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c)
            cells.append(m_model->cellText(row.row(), c));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        lines.append(cells.join(u'\t'));
    }
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

void TrafficView::copySelection() const
{
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TrafficView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_journal)
        startJournal();
}

void TrafficView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window minimized is still open.
    if (!event->spontaneous())
        stopJournal();
    showSummary();
}

} // namespace pmsbench
