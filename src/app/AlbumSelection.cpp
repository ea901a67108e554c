#include "AlbumSelection.h"

#include "Form1.h"

namespace AlbumSelection {

void OnAlbumClick(Form1 &form)
{
    Q_UNUSED(form);
}

void OnPasswordChange(Form1 &form)
{
    Q_UNUSED(form);
}

} // namespace AlbumSelection
