// Windows's recycle bin: always there.

#include "Trash.h"

namespace vellaro {

bool prepare_trash(std::string & /*why*/)
{
    return true;
}

} // namespace vellaro
