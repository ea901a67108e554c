#pragma once

#include <QString>
#include <QStringList>

// An ordered list of texts used as one of the main window's hidden lists: entry i of
// one belongs to entry i of another. Reading past the end gives an empty text, and
// replacing past the end does nothing.
class TextList {
public:
    void Append(const QString &text) { m_items.append(text); }
    QString Item(qsizetype i) const
    {
        return i >= 0 && i < m_items.size() ? m_items[i] : QString();
    }
    void Replace(qsizetype i, const QString &text)
    {
        if (i >= 0 && i < m_items.size())
            m_items[i] = text;
    }
    void Clear() { m_items.clear(); }
    qsizetype Count() const { return m_items.size(); }
    const QStringList &Items() const { return m_items; }

private:
    QStringList m_items;
};
