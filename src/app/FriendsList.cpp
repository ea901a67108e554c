#include "FriendsList.h"

#include "Form1.h"

namespace FriendsList {

void Run(Form1 &form)
{
    Q_UNUSED(form);
}

} // namespace FriendsList
