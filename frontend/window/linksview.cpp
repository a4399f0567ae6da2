#include "window/linksview.h"

#include "window/formnames.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace pmsbench {

namespace {

const QString SetUpNote = QStringLiteral("Start starts these links, each on its own port. With none, Start starts the "
                                         "one link of the port field.");

} // namespace

LinksView::LinksView(const LinkSetup &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
    , m_table(new QTableWidget(0, 2, this))
    , m_name(new QLineEdit(this))
    , m_value(new QLineEdit(this))
    , m_add(new QPushButton(QStringLiteral("Add"), this))
    , m_change(new QPushButton(QStringLiteral("Change"), this))
    , m_remove(new QPushButton(QStringLiteral("Remove"), this))
    , m_problem(new QLabel(this))
    , m_note(new QLabel(SetUpNote, this))
{
    using namespace names::links;
    setObjectName(QLatin1String(View));
    setWindowTitle(QStringLiteral("Links"));
    m_table->setObjectName(QLatin1String(Table));
    m_name->setObjectName(QLatin1String(Name));
    m_value->setObjectName(QLatin1String(Value));
    m_add->setObjectName(QLatin1String(Add));
    m_change->setObjectName(QLatin1String(Change));
    m_remove->setObjectName(QLatin1String(Remove));
    m_problem->setObjectName(QLatin1String(Problem));
    m_note->setObjectName(QLatin1String(Note));

    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Link")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_name->setPlaceholderText(QStringLiteral("name, e.g. pbx"));
    m_value->setPlaceholderText(QStringLiteral("PORT[,classic|standard][,ENCODING], e.g. 5011,standard,CP850"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_note->setWordWrap(true);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_table, 0, 0, 1, 5);
    layout->addWidget(m_name, 1, 0);
    layout->addWidget(m_value, 1, 1);
    layout->addWidget(m_add, 1, 2);
    layout->addWidget(m_change, 1, 3);
    layout->addWidget(m_remove, 1, 4);
    layout->addWidget(m_problem, 2, 0, 1, 5);
    layout->addWidget(m_note, 3, 0, 1, 5);
    layout->setColumnStretch(1, 1);
    resize(620, 280);

    connect(m_add, &QPushButton::clicked, this, [this] {
        QList<Row> rows = m_rows;
        rows.append({m_name->text().trimmed(), m_value->text().trimmed()});
        offer(std::move(rows));
    });
    connect(m_change, &QPushButton::clicked, this, [this] {
        QList<Row> rows = m_rows;
        if (const int row = chosenRow(); row >= 0) {
            rows[row] = {m_name->text().trimmed(), m_value->text().trimmed()};
            offer(std::move(rows));
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        QList<Row> rows = m_rows;
        if (const int row = chosenRow(); row >= 0) {
            rows.removeAt(row);
            offer(std::move(rows));
        }
    });
    // Return in the fields adds the link.
    connect(m_name, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_value, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &LinksView::rowChosen);
    rowChosen();
}

void LinksView::fix(const QList<NamedLink> &links, const QString &why)
{
    m_rows.clear();
    for (const NamedLink &link : links)
        m_rows.append({link.name, linkValue(link)});
    m_links = links;
    showRows();
    for (QWidget *control : std::initializer_list<QWidget *>{m_name, m_value, m_add, m_change, m_remove})
        control->setEnabled(false);
    m_problem->clear();
    m_note->setText(why);
}

void LinksView::offer(QList<Row> rows)
{
    // The one link of the port field has taken the file already.
    if (!m_defaults.hotelFile.isEmpty() && !rows.isEmpty()) {
        m_problem->setText(QStringLiteral("--hotel %1 keeps the hotel of the port field's link: to hold several "
                                          "links with it, give them with --link on the command line")
                               .arg(m_defaults.hotelFile));
        return;
    }
    QStringList values;
    for (const Row &row : std::as_const(rows))
        values.append(row.name + u'=' + row.value);
    auto read = linksOf(values, m_defaults);
    if (const auto *problem = std::get_if<QString>(&read)) {
        m_problem->setText(*problem);
        return;
    }
    m_problem->clear();
    m_rows = std::move(rows);
    m_links = std::get<QList<NamedLink>>(std::move(read));
    showRows();
    emit linksSetUp(m_links);
}

void LinksView::showRows()
{
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        m_table->setItem(r, 0, new QTableWidgetItem(m_rows[r].name));
        m_table->setItem(r, 1, new QTableWidgetItem(m_rows[r].value));
    }
    rowChosen();
}

int LinksView::chosenRow() const
{
    const QList<QTableWidgetItem *> chosen = m_table->selectedItems();
    return chosen.isEmpty() ? -1 : chosen.first()->row();
}

void LinksView::rowChosen()
{
    const int row = chosenRow();
    const bool open = m_add->isEnabled();
    m_change->setEnabled(open && row >= 0);
    m_remove->setEnabled(open && row >= 0);
    if (row >= 0) {
        m_name->setText(m_rows[row].name);
        m_value->setText(m_rows[row].value);
    }
}

} // namespace pmsbench
