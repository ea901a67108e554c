/*
 * Exposes the entries of a CopyRun as list rows without copying them. data() reads each row
 * straight from run->entries(), while m_rows counts only the rows announced through show() and
 * addRows(), so the run may hold more entries than the view has been told of.
 */
#include "DownloadListModel.h"

#include "run/CopyRun.h"

#include <QColor>

DownloadListModel::DownloadListModel(QObject *parent) : QAbstractListModel(parent) {}

void DownloadListModel::show(const CopyRun *run)
{
    beginResetModel();
    m_run = run;
    m_rows = run ? int(run->entries().size()) : 0;
    endResetModel();
}

void DownloadListModel::addRows(int count)
{
    if (count <= 0)
        return;
    // New rows are appended after those shown: with 10 rows and a count of 3 they are rows 10 to
    // 12.
    beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
    m_rows += count;
    endInsertRows();
}

void DownloadListModel::refresh(int first, int last)
{
    // Only the roles that follow an entry's state are named; the path shown does not change.
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last),
                           {Qt::CheckStateRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!m_run || !index.isValid() || index.row() >= m_rows)
        return {};
    const CopyEntry &entry = m_run->entries().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.targetPath;
    case Qt::CheckStateRole:
        return entry.state == CopyEntry::State::Done ? Qt::Checked : Qt::Unchecked;
    // A photo given up stands out, with the reason of its last try.
    case Qt::ForegroundRole:
        return entry.state == CopyEntry::State::GivenUp ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::ToolTipRole:
        return entry.state == CopyEntry::State::GivenUp ? QVariant(entry.failure) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex &index) const
{
    // Shown checked or not, but never checked by the user.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
