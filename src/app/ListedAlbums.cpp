/*
 * Keeps the album list widget and the listing's entries in step. show empties both through clear,
 * then adds one entry and one list item per album in the same order; clear raises the serial so
 * that replies to an older listing can be told apart.
 */
#include "ListedAlbums.h"

#include <QListWidget>

ListedAlbums::ListedAlbums(QListWidget *list) : m_list(list) {}

void ListedAlbums::clear()
{
    ++m_serial;
    m_list->clear();
    m_listing = {};
    m_entries.clear();
}

void ListedAlbums::show(const AccountListing::Listing &listing)
{
    clear();
    m_listing = listing;
    m_entries = QList<Entry>(listing.albums.size());
    for (const AccountListing::Album &album : listing.albums)
        m_list->addItem(album.title);
}

QList<int> ListedAlbums::selected() const
{
    QList<int> chosen;
    // Stops at the shorter of the list and the entries, so every index returned names an entry.
    for (int i = 0; i < m_list->count() && i < count(); ++i) {
        if (m_list->item(i)->isSelected())
            chosen.append(i);
    }
    return chosen;
}

QList<QString> ListedAlbums::passwords() const
{
    QList<QString> typed;
    for (const Entry &entry : m_entries)
        typed.append(entry.password);
    return typed;
}
