#include "control/hotelsaver.h"

#include <algorithm>

namespace vantrel {

std::unique_ptr<HotelSaver> HotelSaver::open(const QString &path, QString *problem, const Progress &progress)
{
    std::unique_ptr<HotelSaver> saver(new HotelSaver);
    saver->m_path = path;
    saver->m_thread.setObjectName(QStringLiteral("hotel saver"));
    saver->m_worker = new QObject;
    saver->m_worker->moveToThread(&saver->m_thread);
    saver->m_thread.start();
    // The caller waits: the store is opened and read where it will be used.
    HotelSaver *s = saver.get();
    QMetaObject::invokeMethod(
        s->m_worker,
        [s, &path, problem, &progress] {
            s->m_store = HotelStore::open(path, problem, progress);
            if (s->m_store)
                s->m_loaded = s->m_store->load();
        },
        Qt::BlockingQueuedConnection);
    if (!saver->m_store)
        return nullptr;
    return saver;
}

HotelSaver::~HotelSaver()
{
    // The connection closes on its own thread, after the save under way.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_store.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 HotelSaver::changed()
{
    m_wanted = m_started + 1;
    if (!m_running && m_problem.isEmpty())
        start();
    return m_wanted;
}

void HotelSaver::start()
{
    m_running = true;
    const quint64 save = ++m_started;
    QMetaObject::invokeMethod(
        m_worker,
        [this, save, hotel = m_source()] {
            const QString problem = saveOnThread(hotel);
            const qint64 rows = m_rowsSaved;
            QMetaObject::invokeMethod(
                &m_home, [this, save, problem, rows] { finished(save, problem, rows); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool HotelSaver::saveNow()
{
    if (!m_problem.isEmpty())
        return false;
    const quint64 save = ++m_started;
    m_wanted = std::max(m_wanted, save);
    QString problem;
    // Queued behind the save under way, whose report comes later.
    QMetaObject::invokeMethod(
        m_worker, [this, &problem, hotel = m_source()] { problem = saveOnThread(hotel); },
        Qt::BlockingQueuedConnection);
    m_rowsWritten = m_rowsSaved;
    if (problem.isEmpty())
        m_committed = std::max(m_committed, save);
    else
        m_problem = problem;
    QMetaObject::invokeMethod(
        &m_home, [this] { tell(); }, Qt::QueuedConnection);
    return m_problem.isEmpty();
}

QString HotelSaver::saveOnThread(const standard::Hotel &hotel)
{
    // A store that failed once writes nothing more.
    if (!m_store)
        return m_storeProblem;
    if (m_store->save(hotel)) {
        m_rowsSaved = m_store->rowsWritten();
        return {};
    }
    m_storeProblem = m_store->problem();
    m_store.reset();
    return m_storeProblem;
}

void HotelSaver::finished(quint64 save, const QString &problem, qint64 rows)
{
    m_running = false;
    m_rowsWritten = std::max(m_rowsWritten, rows);
    if (!problem.isEmpty()) {
        if (m_problem.isEmpty())
            m_problem = problem;
    } else if (m_problem.isEmpty()) {
        m_committed = std::max(m_committed, save);
        // What changed meanwhile goes now, together.
        if (m_wanted > m_started)
            start();
    }
    tell();
}

void HotelSaver::listen(QObject *context, std::function<void()> told)
{
    m_listeners.push_back({context, std::move(told)});
}

void HotelSaver::tell()
{
    std::erase_if(m_listeners, [](const Listener &l) { return l.context.isNull(); });
    // A listener may add another meanwhile.
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener &l : listeners) {
        if (l.context)
            l.told();
    }
}

} // namespace vantrel
