#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace photo2eo {

// The placeholder of --image-name that becomes the identifier.
inline constexpr std::string_view k_identifier_placeholder = "{id}";
inline constexpr std::string_view k_default_image_name = "{id}.tif";

// `pattern` with every {id} replaced by `identifier`, into `name`.
void expand_image_name(std::string_view pattern, std::string_view identifier,
                       std::string& name);

// A 64-bit hash of a name: equal names, equal hashes; two names with one
// hash are compared before anything is said of them.
std::uint64_t name_hash(std::string_view name);

// Whether a reader that splits its lines at spaces can take `name` whole:
// not empty, no white space, no control character.
bool fits_a_spaced_line(std::string_view name);

// Whether `text` is UTF-8, as JSON must be.
bool valid_utf8(std::string_view text);

// `text` for a message: at most `limit` bytes of it as a terminal may show
// them, "..." where it was cut.
std::string shown(std::string_view text, std::size_t limit = 60);

}  // namespace photo2eo
