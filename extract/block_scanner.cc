/*
 * Maps a parameter kind to the marker opening its lines; other kinds select none.
 */
#include "extract/block_scanner.h"

namespace photo2eo {

std::optional<std::string_view> parameter_prefix(ParameterKind kind) {
  switch (kind) {
    case k_eo_kind:
      return k_eo_marker;
    case k_given_kind:
      return k_given_marker;
    default:
      return std::nullopt;
  }
}

}  // namespace photo2eo
