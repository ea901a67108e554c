#include "Form3.h"

#include "TextFit.h"

namespace {

const char *const WindowStyle = R"(
Form3 { background-color: black; }
QListWidget { color: white; background-color: #404040; }
)";

} // namespace

Form3::Form3(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("好友名單"));
    setFixedSize(497, 366);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    setFont(owner->font());
    setStyleSheet(QLatin1String(WindowStyle));

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(6, 8, 483, 350);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setGeometry(122, 390, 137, 254);
    List2->hide();
    TextFit::shareFont(this);
    connect(List1, &QListWidget::clicked, this, &Form3::onNameClick);
    // Enter on the highlighted name picks it as a click does.
    connect(List1, &QListWidget::activated, this, &Form3::onNameClick);
}

void Form3::addFriend(const QString &shownName, const QString &accountName)
{
    List1->addItem(shownName);
    List2->addItem(accountName);
}

void Form3::onNameClick(const QModelIndex &index)
{
    // Put in by the program, the name is not cut to the 12 characters that can be typed.
    const QListWidgetItem *account = List2->item(index.row());
    if (account)
        Q_EMIT picked(account->text());
    accept();
}
