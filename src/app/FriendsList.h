#pragma once

class Form1;

// Lists the friends of the typed account and lets the user pick one (the "好友" button).
namespace FriendsList {
void Run(Form1 &form);
} // namespace FriendsList
