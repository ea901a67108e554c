#include "PhotoCollection.h"

#include "Form1.h"

namespace PhotoCollection {

void Run(Form1 &form)
{
    Q_UNUSED(form);
}

} // namespace PhotoCollection
