#pragma once

#include <cstdint>

namespace photo2eo {

// The user's answer at the menu: 1 extracts the EO parameters, 2 the GIVEN
// parameters, any other value extracts nothing.
using ParameterKind = std::int16_t;

}  // namespace photo2eo
