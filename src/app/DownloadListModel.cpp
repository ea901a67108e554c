#include "DownloadListModel.h"

#include "run/CopyRun.h"

DownloadListModel::DownloadListModel(QObject *parent) : QAbstractListModel(parent) {}

void DownloadListModel::Show(const CopyRun *run)
{
    beginResetModel();
    m_run = run;
    m_rows = run ? int(run->entries().size()) : 0;
    endResetModel();
}

void DownloadListModel::AddRows(int count)
{
    if (count <= 0)
        return;
    beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
    m_rows += count;
    endInsertRows();
}

void DownloadListModel::Refresh(int first, int last)
{
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last), {Qt::CheckStateRole});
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
    default:
        return {};
    }
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
