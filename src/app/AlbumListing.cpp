#include "AlbumListing.h"

#include "Form1.h"

namespace AlbumListing {

void Run(Form1 &form)
{
    Q_UNUSED(form);
}

} // namespace AlbumListing
