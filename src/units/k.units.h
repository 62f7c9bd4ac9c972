// The start-up list of the library family's units, in start-up order.
#pragma once

#include "rtl/startup.h"

namespace k {

// The platform's units first, then the family's own, row by row.
const rtl::TUnitList& Units();

}  // namespace k
