/*
 * Shows an account listing in a list widget: show() clears everything, keeps the listing, gives
 * each album an empty entry and a row with its title; clear() also advances m_serial, so each
 * listing shown gets a new serial.
 */
#include "AlbumModel.h"

#include <QListWidget>

AlbumModel::AlbumModel(QListWidget *list) : m_list(list) {}

void AlbumModel::clear()
{
    ++m_serial;
    m_list->clear();
    m_listing = {};
    m_entries.clear();
}

void AlbumModel::show(const AccountListing::Listing &listing)
{
    clear();
    m_listing = listing;
    m_entries = QList<Entry>(listing.albums.size());
    for (const AccountListing::Album &album : listing.albums)
        m_list->addItem(album.title);
}

QList<int> AlbumModel::selected() const
{
    QList<int> chosen;
    // Stops at the shorter of the rows and the entries.
    for (int i = 0; i < m_list->count() && i < count(); ++i) {
        if (m_list->item(i)->isSelected())
            chosen.append(i);
    }
    return chosen;
}

QList<QString> AlbumModel::passwords() const
{
    QList<QString> typed;
    for (const Entry &entry : m_entries)
        typed.append(entry.password);
    return typed;
}
